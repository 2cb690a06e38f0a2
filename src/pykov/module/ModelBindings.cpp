// Binding of the model class.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "pykov/Model.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Pybind11Internals.h"
#include "pykov/module/Repr.h"

namespace py = pybind11;

namespace pykov::module {

namespace {

// The path reaches the save as a zero-terminated text: one holding a NUL
// would name another file, so it is refused.
std::string save(Model& model, const std::string& path, std::uint32_t version) {
    if (path.find('\0') != std::string::npos) throw std::invalid_argument("embedded null byte in the path");
    return model.save(path.c_str(), version);
}

// A render node whose build reports a problem is not added, and not tied.
std::string addRenderNode(Model& model, IRenderNode& node) {
    std::string problem = model.addRenderNode(&node);
    if (problem.empty())
        internals::tie(py::cast(&model, py::return_value_policy::reference),
                       py::cast(&node, py::return_value_policy::reference));
    return problem;
}

}  // namespace

void bindModel(py::module_& m) {
    // Each add that takes its argument keeps it alive as long as the model.
    // The root node stays the model's: the Python object returned for it
    // refers to it without owning it and keeps the model alive.
    BoundClass<Model>(m, "Model")
        .def(adapt::init<Model>())
        .def("getRootTransform", adapt::method(&Model::getRootTransform), py::return_value_policy::reference_internal)
        .def("setBBox", adapt::method(&Model::setBBox))
        .def("setUserBox", adapt::method(&Model::setUserBox))
        .def("setLightBox", adapt::method(&Model::setLightBox))
        .def("save", &save)
        .def("addRenderNode", &addRenderNode)
        .def("addSegmentsNode", adapt::method(&Model::addSegmentsNode), TieArgument())
        .def("addShellNode", adapt::method(&Model::addShellNode), TieArgument())
        .def("addConnector", adapt::method(&Model::addConnector), TieArgument())
        .def("addLight", adapt::method(&Model::addLight), TieArgument())
        .def("getName", adapt::method(&Model::getName))
        .def("__repr__", repr<Model>("Model", [](const Model& model) { return model.getName(); }));
}

}  // namespace pykov::module
