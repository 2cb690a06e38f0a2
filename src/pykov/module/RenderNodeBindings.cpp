// Bindings of the render-node classes.

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "pykov/ColorNode.h"
#include "pykov/DeckNode.h"
#include "pykov/IRenderNode.h"
#include "pykov/MirrorNode.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Numpy.h"
#include "pykov/module/Repr.h"
#include "pykov/module/Pybind11Internals.h"

namespace py = pybind11;

namespace pykov::module {

namespace {

// The entries of an array along its first axis, each taken as one float: a
// zero-dimensional array raises TypeError, and entries that are not single
// values (rows of more than one value) RuntimeError. Nothing is returned
// then, so the caller's data stays as it was.
ko::vector<float> entriesAsFloats(FloatArray array) {
    // A zero-dimensional array is rejected first, since it has no first axis whose shape could be
    // read.
    if (array.ndim() == 0) throw py::type_error("iteration over a 0-d array");
    py::ssize_t perEntry = 1;
    // perEntry is the product of every axis after the first: shape (4, 3) gives 3 and throws,
    // while shapes (4,) and (4, 1) give 1 and pass.
    for (py::ssize_t axis = 1; axis < array.ndim(); ++axis) perEntry *= array.shape(axis);
    // An empty first axis skips the check, so shape (0, 3) reaches the conversion without error.
    if (array.shape(0) != 0 && perEntry != 1)
        throw py::cast_error(fmt::format("Unable to cast an array entry of {} values to C++ type 'float'", perEntry));
    // The array reaches the conversion only after both checks pass, so a rejected array never
    // reaches the node's setter.
    return numpyToFloats(std::move(array));
}

// A script list as a float list.
ko::vector<float> toFloats(const std::vector<float>& list) {
    // Copies the script list element by element into the module's own vector type.
    return ko::vector<float>(list.begin(), list.end());
}

}  // namespace

// Registers IRenderNode, which the render-node classes bound below name as their base.
void bindIRenderNode(py::module_& m) {
    // A bare interface: no methods and no __repr__ of its own.
    BoundClass<IRenderNode>(m, "IRenderNode").def(adapt::init<IRenderNode>());
}

// Only positions go through entriesAsFloats; normals and texture coordinates are handed straight
// to numpyToFloats and skip that per-entry check.
void bindMirrorNode(py::module_& m) {
    BoundClass<MirrorNode, IRenderNode>(m, "MirrorNode")
        .def(adapt::init<MirrorNode, const char*, const char*>())
        .def("setPositions", [](MirrorNode& self, FloatArray a) { self.setPositions(entriesAsFloats(std::move(a))); })
        .def("setNormals", [](MirrorNode& self, FloatArray a) { self.setNormals(numpyToFloats(std::move(a))); })
        .def("setIndices", adapt::method(&MirrorNode::setIndices))
        .def("setTexture", adapt::method(&MirrorNode::setTexture))
        .def("setTextureCoordinates",
             [](MirrorNode& self, FloatArray a) { self.setTextureCoordinates(numpyToFloats(std::move(a))); })
        .def("setControlNode", adapt::method(&MirrorNode::setControlNode), TieArgument())
        .def("__repr__", renderNodeRepr<MirrorNode>("MirrorNode"));
}

// Unlike MirrorNode, ColorNode takes its indices as an IndexArray converted by numpyToIndices
// rather than adapting setIndices directly.
void bindColorNode(py::module_& m) {
    BoundClass<ColorNode, IRenderNode>(m, "ColorNode")
        .def(adapt::init<ColorNode, const char*, const char*>())
        .def("setPositions", [](ColorNode& self, FloatArray a) { self.setPositions(entriesAsFloats(std::move(a))); })
        .def("setNormals", [](ColorNode& self, FloatArray a) { self.setNormals(numpyToFloats(std::move(a))); })
        .def("setIndices", [](ColorNode& self, IndexArray a) { self.setIndices(numpyToIndices(std::move(a))); })
        .def("setColor", adapt::method(&ColorNode::setColor))
        .def("setControlNode", adapt::method(&ColorNode::setControlNode), TieArgument())
        .def("__repr__", renderNodeRepr<ColorNode>("ColorNode"));
}

// DeckNode takes positions and normals as script sequences, which pybind11's stl caster turns into
// std::vector<float> before toFloats copies them, so they skip the array checks.
void bindDeckNode(py::module_& m) {
    BoundClass<DeckNode, IRenderNode>(m, "DeckNode")
        .def(adapt::init<DeckNode, const char*, const char*>())
        .def("setPositions", [](DeckNode& self, const std::vector<float>& p) { self.setPositions(toFloats(p)); })
        .def("setNormals", [](DeckNode& self, const std::vector<float>& n) { self.setNormals(toFloats(n)); })
        .def("setBaseTiledMap", adapt::method(&DeckNode::setBaseTiledMap))
        .def("setNormalTiledMap", adapt::method(&DeckNode::setNormalTiledMap))
        .def("setAormsTiledMap", adapt::method(&DeckNode::setAormsTiledMap))
        .def("setBaseMap", adapt::method(&DeckNode::setBaseMap))
        .def("setAormsMap", adapt::method(&DeckNode::setAormsMap))
        .def("setDamageMap", adapt::method(&DeckNode::setDamageMap))
        .def("setDamageMask", adapt::method(&DeckNode::setDamageMask))
        .def("setDamageMaskRGBA", adapt::method(&DeckNode::setDamageMaskRGBA))
        .def("setTiledUV", adapt::method(&DeckNode::setTiledUV))
        .def("setRegularUV", adapt::method(&DeckNode::setRegularUV))
        .def("setRainMask", adapt::method(&DeckNode::setRainMask))
        .def("setIndices", adapt::method(&DeckNode::setIndices))
        .def("setTransparentMode", adapt::method(&DeckNode::setTransparentMode))
        .def("setDecalId", adapt::method(&DeckNode::setDecalId))
        .def("setArgument", adapt::method(&DeckNode::setArgument))
        .def("setControlNode", adapt::method(&DeckNode::setControlNode), TieArgument())
        .def("__repr__", renderNodeRepr<DeckNode>("DeckNode"));
}

}  // namespace pykov::module
