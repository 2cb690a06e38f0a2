#pragma once
// The registration of every class of the module: pybind11's class
// registration with the module's one type setup (TypeSetup.h). Registered
// the same way otherwise, with the same arguments.
//
//   BoundClass<Transform, Node>(m, "Transform")
//       .def(adapt::init<Transform, const char*>())

#include <pybind11/pybind11.h>

#include "pykov/module/TypeSetup.h"

namespace pykov::module {

template <class T, class... Options>
class BoundClass : public pybind11::class_<T, Options...> {
public:
    BoundClass(pybind11::handle scope, const char* name)
        : pybind11::class_<T, Options...>(scope, name, pybind11::custom_type_setup(&setUpType)) {}
};

}  // namespace pykov::module
