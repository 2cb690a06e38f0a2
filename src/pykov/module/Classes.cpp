#include "pykov/module/Classes.h"

namespace pykov::module {

// Each class is registered here, methods right after their class, in the
// order the module exposes them.
void registerClasses(pybind11::module_&) {}

}  // namespace pykov::module
