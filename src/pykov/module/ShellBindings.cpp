// Bindings of the leaves a model takes beside render nodes and lights: the
// segments node, the shell node and the connector.

#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "pykov/Connector.h"
#include "pykov/SegmentsNode.h"
#include "pykov/ShellNode.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Pybind11Internals.h"
#include "pykov/module/Repr.h"

namespace py = pybind11;

namespace pykov::module {

void bindSegmentsNode(py::module_& m) {
    BoundClass<SegmentsNode>(m, "SegmentsNode")
        .def(adapt::init<SegmentsNode, const char*>())
        .def("set", adapt::method(&SegmentsNode::set))
        .def("setControlNode", adapt::method(&SegmentsNode::setControlNode), TieArgument())
        .def("__repr__", repr<SegmentsNode>("SegmentsNode", [](const SegmentsNode& s) { return s.getNodeName(); }));
}

void bindShellNode(py::module_& m) {
    // No Python base: the shell builders' interface is not a Python class.
    BoundClass<ShellNode>(m, "ShellNode")
        .def(adapt::init<ShellNode, const char*>())
        .def("setIndices", adapt::method(&ShellNode::setIndices))
        .def("setPositions", adapt::method(&ShellNode::setPositions))
        .def("setControlNode", adapt::method(&ShellNode::setControlNode), TieArgument())
        .def("__repr__", repr<ShellNode>("ShellNode", [](const ShellNode& s) { return s.getNodeName(); }));
}

void bindConnector(py::module_& m) {
    BoundClass<Connector>(m, "Connector")
        .def(adapt::init<Connector, const char*>())
        .def("setControlNode", adapt::method(&Connector::setControlNode), TieArgument())
        .def("setPropertyFloat", adapt::method(&Connector::setPropertyFloat))
        .def("setPropertyString", adapt::method(&Connector::setPropertyString))
        .def("__repr__", repr<Connector>("Connector", [](const Connector& c) { return c.getNodeName(); }));
}

}  // namespace pykov::module
