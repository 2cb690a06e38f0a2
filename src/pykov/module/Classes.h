#pragma once
// Registration of the module's classes, run by the module body after the
// module functions.

#include <pybind11/pybind11.h>

namespace pykov::module {

void registerClasses(pybind11::module_& m);

}  // namespace pykov::module
