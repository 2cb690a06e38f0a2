// Bindings of the render-node classes.

#include <pybind11/pybind11.h>

#include "pykov/IRenderNode.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"

namespace py = pybind11;

namespace pykov::module {

void bindIRenderNode(py::module_& m) {
    // A bare interface: no methods and no __repr__ of its own.
    py::class_<IRenderNode>(m, "IRenderNode").def(adapt::init<IRenderNode>());
}

}  // namespace pykov::module
