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
#include "pykov/module/Repr.h"
#include "pykov/module/TreeTies.h"

namespace py = pybind11;

namespace pykov::module {

namespace {

// The path reaches the save as a zero-terminated text: one holding a NUL
// would name another file, so it is refused. The save's passes change the
// tree; the ties of its node objects follow.
std::string save(Model& model, const std::string& path, std::uint32_t version) {
    if (path.find('\0') != std::string::npos) throw std::invalid_argument("embedded null byte in the path");
    const TreeTies ties(model.getModel()->root.get());
    return model.save(path.c_str(), version);
}

// A model that ends takes its tree apart, nodes that the script still holds
// included; the ties of their objects follow.
struct ModelDeleter {
    void operator()(Model* model) const {
        const TreeTies ties(model->getModel()->root.get());
        delete model;
    }
};

}  // namespace

void bindModel(py::module_& m) {
    // Each add keeps its argument alive as long as the model. The root node
    // stays the model's: the Python object returned for it refers to it
    // without owning it and keeps the model alive.
    py::class_<Model, std::unique_ptr<Model, ModelDeleter>>(m, "Model")
        .def(adapt::init<Model>())
        .def("getRootTransform", adapt::method(&Model::getRootTransform), py::return_value_policy::reference_internal)
        .def("setBBox", adapt::method(&Model::setBBox))
        .def("setUserBox", adapt::method(&Model::setUserBox))
        .def("setLightBox", adapt::method(&Model::setLightBox))
        .def("save", &save)
        .def("addRenderNode", adapt::method(&Model::addRenderNode), py::keep_alive<1, 2>())
        .def("addSegmentsNode", adapt::method(&Model::addSegmentsNode), py::keep_alive<1, 2>())
        .def("addShellNode", adapt::method(&Model::addShellNode), py::keep_alive<1, 2>())
        .def("addConnector", adapt::method(&Model::addConnector), py::keep_alive<1, 2>())
        .def("addLight", adapt::method(&Model::addLight), py::keep_alive<1, 2>())
        .def("getName", adapt::method(&Model::getName))
        .def("__repr__", repr<Model>("Model", [](const Model& model) { return model.getName(); }));
}

}  // namespace pykov::module
