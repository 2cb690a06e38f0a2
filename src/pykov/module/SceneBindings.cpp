// Bindings of the transform-tree node classes.

#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "pykov/AnimationNode.h"
#include "pykov/Bone.h"
#include "pykov/Lod.h"
#include "pykov/Node.h"
#include "pykov/NumberRoot.h"
#include "pykov/Transform.h"
#include "pykov/VisibilityNode.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Pybind11Internals.h"
#include "pykov/module/Repr.h"

namespace py = pybind11;

namespace pykov::module {

namespace {

// The __repr__ of a node class: its model node's name.
template <class T>
auto nodeRepr(const char* className) {
    // The content lambda takes const Node&, so one lambda serves every T derived from Node. A
    // Transform named "hull" shows as "pykov::Transform(hull)".
    return repr<T>(className, [](const Node& node) { return std::string(node.getName()); });
}

}  // namespace

// Node is the Python base that every other class in this file names.
void bindNode(py::module_& m) {
    // With the reference policy, Python takes no ownership of the returned pointer, and since the
    // argument already has a Python object, that same object is returned.
    BoundClass<Node>(m, "Node")
        .def(adapt::init<Node, const char*>())
        .def("getName", adapt::method(&Node::getName))
        // Returns the argument itself.
        .def("addChild", adapt::method(&Node::addChild), py::return_value_policy::reference, TieArgument())
        .def("__repr__", nodeRepr<Node>("Node"));
}

// Two constructors are registered, name alone or name with MatrixRows, and pybind11 tries them in
// that order.
void bindTransform(py::module_& m) {
    BoundClass<Transform, Node>(m, "Transform")
        .def(adapt::init<Transform, const char*>())
        .def(adapt::init<Transform, const char*, const MatrixRows&>())
        .def("setMatrix", adapt::method(&Transform::setMatrix))
        .def("__repr__", nodeRepr<Transform>("Transform"));
}

// The distance list is converted from a script sequence to std::vector<float> by the stl caster.
void bindLod(py::module_& m) {
    BoundClass<Lod, Node>(m, "Lod")
        .def(adapt::init<Lod, const char*, const std::vector<float>&>())
        .def("__repr__", nodeRepr<Lod>("Lod"));
}

void bindNumberRoot(py::module_& m) {
    BoundClass<NumberRoot, Node>(m, "NumberRoot")
        .def(adapt::init<NumberRoot, const char*>())
        .def("setControls", adapt::method(&NumberRoot::setControls))
        .def("__repr__", nodeRepr<NumberRoot>("NumberRoot"));
}

void bindVisibilityNode(py::module_& m) {
    BoundClass<VisibilityNode, Node>(m, "VisibilityNode")
        .def(adapt::init<VisibilityNode, const char*>())
        .def("setArguments", adapt::method(&VisibilityNode::setArguments))
        .def("__repr__", nodeRepr<VisibilityNode>("VisibilityNode"));
}

void bindAnimationNode(py::module_& m) {
    BoundClass<AnimationNode, Node>(m, "AnimationNode")
        .def(adapt::init<AnimationNode, const char*>())
        .def("setBaseMatrix", adapt::method(&AnimationNode::setBaseMatrix))
        .def("setPositionAnimation", adapt::method(&AnimationNode::setPositionAnimation))
        .def("setRotationAnimation", adapt::method(&AnimationNode::setRotationAnimation))
        .def("setScaleAnimation", adapt::method(&AnimationNode::setScaleAnimation))
        .def("__repr__", nodeRepr<AnimationNode>("AnimationNode"));
}

// Bone binds Node::getName again, beside its own matrix setters.
void bindBone(py::module_& m) {
    BoundClass<Bone, Node>(m, "Bone")
        .def(adapt::init<Bone, const char*>())
        .def(adapt::init<Bone, const char*, const MatrixRows&>())
        .def("setMatrix", adapt::method(&Bone::setMatrix))
        .def("getName", adapt::method(&Node::getName))
        .def("setInvertedBaseBoneMatrix", adapt::method(&Bone::setInvertedBaseBoneMatrix))
        .def("__repr__", nodeRepr<Bone>("Bone"));
}

}  // namespace pykov::module
