// Bindings of the PBR render node.

#include <string>
#include <utility>

#include <pybind11/pybind11.h>

#include "pykov/PBRNode.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Numpy.h"
#include "pykov/module/Repr.h"
#include "pykov/module/Pybind11Internals.h"

namespace py = pybind11;

namespace pykov::module {

// setIndices takes anything NumPy can force-cast to uint32 and hands the node a copied list; an
// array holding more than one element per entry of its first axis raises IndexError, and
// setIndices is then never called.
void bindPBRNode(py::module_& m) {
    // IRenderNode is named as the base, so a PBRNode passes wherever a bound method takes an
    // IRenderNode, as Model's addRenderNode does; addBlock given None ties nothing, since a tie to
    // None holds nothing.
    BoundClass<PBRNode, IRenderNode>(m, "PBRNode")
        .def(adapt::init<PBRNode, const char*, const char*>())
        .def("getName", adapt::method(&PBRNode::getName))
        .def("setIndices",
             [](PBRNode& self, IndexArray indices) { self.setIndices(numpyToIndices(std::move(indices))); })
        .def("setShadowCaster", adapt::method(&PBRNode::setShadowCaster))
        .def("setTransparentMode", adapt::method(&PBRNode::setTransparentMode))
        .def("setOpacityValue", adapt::method(&PBRNode::setOpacityValue))
        .def("setDecalId", adapt::method(&PBRNode::setDecalId))
        // The one class argument that takes None (and then adds nothing).
        .def("addBlock", adapt::methodTakingNone(&PBRNode::addBlock), TieArgument())
        .def("setTwoSided", adapt::method(&PBRNode::setTwoSided))
        .def("setControlNode", adapt::method(&PBRNode::setControlNode), TieArgument())
        .def("hasBlock", adapt::method(&PBRNode::hasBlock))
        // The block object the script added, kept alive by the node.
        .def("getBlock", adapt::method(&PBRNode::getBlock), py::return_value_policy::reference, py::keep_alive<1, 0>())
        .def("__repr__", repr<PBRNode>("PBRNode", [](const PBRNode& node) { return std::string(node.getName()); }));
}

}  // namespace pykov::module
