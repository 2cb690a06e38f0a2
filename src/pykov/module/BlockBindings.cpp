// Bindings of the material-block classes.

#include <string>
#include <utility>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "pykov/AoBlock.h"
#include "pykov/AormsBlock.h"
#include "pykov/BaseBlock.h"
#include "pykov/BoneBlock.h"
#include "pykov/ColorBaseBlock.h"
#include "pykov/DamageBlock.h"
#include "pykov/DecalBlock.h"
#include "pykov/EmissiveBlock.h"
#include "pykov/EmissiveColorBlock.h"
#include "pykov/FlirBlock.h"
#include "pykov/GlassBlock.h"
#include "pykov/IBlock.h"
#include "pykov/NormalBlock.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Numpy.h"
#include "pykov/module/Pybind11Internals.h"
#include "pykov/module/Repr.h"

namespace py = pybind11;

namespace pykov::module {

namespace {

// A setter of a float list, bound with a float32 array argument.
template <class T, class Declaring>
auto floats(void (Declaring::*set)(ko::vector<float>)) {
    // T is the bound class and Declaring the class that declares the setter, so a setter inherited
    // from a base binds with self typed as the derived class. The array is moved into
    // numpyToFloats, and the ko::vector<float> it returns is handed to the setter by value.
    return [set](T& self, FloatArray values) { (self.*set)(numpyToFloats(std::move(values))); };
}

// The __repr__ of a block class: its type name.
template <class T>
auto blockRepr(const char* className) {
    // The lambda takes any IBlock, so the same text function serves every block class; the text
    // handed to repr<T> is getTypeName converted to std::string.
    return repr<T>(className, [](const IBlock& block) { return std::string(block.getTypeName()); });
}

// BoneBlock.setBones: the block's bones become the elements of the list, each
// taken as a Bone in turn; an element that is not a Bone (None included)
// raises RuntimeError, and the bones taken before it stay. Every bone taken
// lives at least as long as the block, and so does the list once every
// element is taken.
void setBones(BoneBlock& self, const py::list& bones) {
    // A Python object for self, cast with the reference policy so that this cast takes no
    // ownership of the block; each bone's element is tied to it below.
    const py::object block = py::cast(&self, py::return_value_policy::reference);
    // The old bones go first, so the block ends up with the list's elements rather than those
    // added to its earlier bones; an empty list leaves it with none.
    self.clearBones();
    // Elements are taken in list order, so addBone receives them in that order.
    for (const py::handle element : bones) {
        // A failed cast raises RuntimeError; None casts to null, refused alike.
        Bone* bone = py::cast<Bone*>(element);
        // The message names the element's type by its str, e.g. "<class 'NoneType'>" for None,
        // after the pattern of pybind11's own cast errors.
        if (!bone)
            throw py::cast_error("Unable to cast Python instance of type " + std::string(py::str(element.get_type())) +
                                 " to C++ type 'pykov::Bone'");
        // The element is tied to the block before addBone runs, so the block never holds a bone
        // whose Python object it does not keep alive.
        internals::tie(block, element);
        // bone is non-null here, checked above, so dereferencing it is defined.
        self.addBone(*bone);
    }
}

}  // namespace

// Every other block class names IBlock as its base, and pybind11 needs a base registered before
// its subclasses; kClasses lists bindIBlock ahead of all of them.
void bindIBlock(py::module_& m) {
    // A bare interface: its type query throws, and so does getTypeName.
    BoundClass<IBlock>(m, "IBlock")
        .def(adapt::init<IBlock>())
        .def("getTypeName", adapt::method(&IBlock::getTypeName));
}

void bindBaseBlock(py::module_& m) {
    // IBlock as the second template argument makes it the Python base, so getTypeName is reachable
    // from a BaseBlock and isinstance(block, IBlock) holds.
    BoundClass<BaseBlock, IBlock>(m, "BaseBlock")
        .def(adapt::init<BaseBlock>())
        .def("setPositions", floats<BaseBlock>(&BaseBlock::setPositions))
        .def("setNormals", floats<BaseBlock>(&BaseBlock::setNormals))
        .def("setAlbedoMapUV", floats<BaseBlock>(&BaseBlock::setAlbedoMapUV))
        .def("setAlbedoMap", adapt::method(&BaseBlock::setAlbedoMap))
        .def("setAlbedoMapUVShift", adapt::method(&BaseBlock::setAlbedoMapUVShift))
        .def("__repr__", blockRepr<BaseBlock>("BaseBlock"));
}

void bindColorBaseBlock(py::module_& m) {
    // Only positions and normals are float arrays here; setColor goes through adapt::method like
    // the other non-array setters.
    BoundClass<ColorBaseBlock, IBlock>(m, "ColorBaseBlock")
        .def(adapt::init<ColorBaseBlock>())
        .def("setPositions", floats<ColorBaseBlock>(&ColorBaseBlock::setPositions))
        .def("setNormals", floats<ColorBaseBlock>(&ColorBaseBlock::setNormals))
        .def("setColor", adapt::method(&ColorBaseBlock::setColor))
        .def("__repr__", blockRepr<ColorBaseBlock>("ColorBaseBlock"));
}

void bindFlirBlock(py::module_& m) {
    // The only setter takes no array, so no floats wrapper is used.
    BoundClass<FlirBlock, IBlock>(m, "FlirBlock")
        .def(adapt::init<FlirBlock>())
        .def("setFlirMap", adapt::method(&FlirBlock::setFlirMap))
        .def("__repr__", blockRepr<FlirBlock>("FlirBlock"));
}

void bindDamageBlock(py::module_& m) {
    // Three float-array setters, one per per-vertex stream, all through floats; the map, mask and
    // argument setters take their arguments through adapt::method.
    BoundClass<DamageBlock, IBlock>(m, "DamageBlock")
        .def(adapt::init<DamageBlock>())
        .def("setAlbedoMapUV", floats<DamageBlock>(&DamageBlock::setAlbedoMapUV))
        .def("setNormalMapUV", floats<DamageBlock>(&DamageBlock::setNormalMapUV))
        .def("setPerVertexArguments", floats<DamageBlock>(&DamageBlock::setPerVertexArguments))
        .def("setAlbedoMap", adapt::method(&DamageBlock::setAlbedoMap))
        .def("setNormalMap", adapt::method(&DamageBlock::setNormalMap))
        .def("setMask", adapt::method(&DamageBlock::setMask))
        .def("setMaskRGBA", adapt::method(&DamageBlock::setMaskRGBA))
        .def("setArgument", adapt::method(&DamageBlock::setArgument))
        .def("__repr__", blockRepr<DamageBlock>("DamageBlock"));
}

void bindBoneBlock(py::module_& m) {
    BoundClass<BoneBlock, IBlock>(m, "BoneBlock")
        .def(adapt::init<BoneBlock>())
        .def("setBoneWeights", floats<BoneBlock>(&BoneBlock::setBoneWeights))
        .def("setBoneIndices",
             [](BoneBlock& self, IndexArray indices) { self.setBoneIndices(numpyToIndices(std::move(indices))); })
        .def("setBones", &setBones, TieArgument())
        .def("getBoneNames", adapt::method(&BoneBlock::getBoneNames))
        .def("setBoneNames", adapt::method(&BoneBlock::setBoneNames))
        .def("__repr__", repr<BoneBlock>("BoneBlock", [](const BoneBlock& block) {
                 // The text is the type name, "; ", then each bone name followed by a comma: names
                 // "a" and "b" give "<type>; a,b,", and no names give "<type>; ".
                 std::string text = block.getTypeName();
                 text += "; ";
                 for (const std::string& name : block.getBoneNames()) text += name + ",";
                 return text;
             }));
}

void bindEmissiveBlock(py::module_& m) {
    // Only the emissive map's UVs come as an array; amount, colour and type are plain values.
    BoundClass<EmissiveBlock, IBlock>(m, "EmissiveBlock")
        .def(adapt::init<EmissiveBlock>())
        .def("setEmissiveMap", adapt::method(&EmissiveBlock::setEmissiveMap))
        .def("setEmissiveMapUV", floats<EmissiveBlock>(&EmissiveBlock::setEmissiveMapUV))
        .def("setAmount", adapt::method(&EmissiveBlock::setAmount))
        .def("setColor", adapt::method(&EmissiveBlock::setColor))
        .def("setEmissiveType", adapt::method(&EmissiveBlock::setEmissiveType))
        .def("__repr__", blockRepr<EmissiveBlock>("EmissiveBlock"));
}

void bindEmissiveColorBlock(py::module_& m) {
    // No array setters at all: colour and amount only.
    BoundClass<EmissiveColorBlock, IBlock>(m, "EmissiveColorBlock")
        .def(adapt::init<EmissiveColorBlock>())
        .def("setColor", adapt::method(&EmissiveColorBlock::setColor))
        .def("setAmount", adapt::method(&EmissiveColorBlock::setAmount))
        .def("__repr__", blockRepr<EmissiveColorBlock>("EmissiveColorBlock"));
}

void bindAoBlock(py::module_& m) {
    // TieArgument() is given to setAoShift's def alone, so only that method's argument gets it
    // among this class's methods.
    BoundClass<AoBlock, IBlock>(m, "AoBlock")
        .def(adapt::init<AoBlock>())
        .def("setAoMap", adapt::method(&AoBlock::setAoMap))
        .def("setAoMapUV", floats<AoBlock>(&AoBlock::setAoMapUV))
        .def("setAoShift", adapt::method(&AoBlock::setAoShift), TieArgument())
        .def("__repr__", blockRepr<AoBlock>("AoBlock"));
}

void bindDecalBlock(py::module_& m) {
    // Laid out as AoBlock is: map, UV array, and a shift setter bound with TieArgument().
    BoundClass<DecalBlock, IBlock>(m, "DecalBlock")
        .def(adapt::init<DecalBlock>())
        .def("setDecalMap", adapt::method(&DecalBlock::setDecalMap))
        .def("setDecalMapUV", floats<DecalBlock>(&DecalBlock::setDecalMapUV))
        .def("setDecalShift", adapt::method(&DecalBlock::setDecalShift), TieArgument())
        .def("__repr__", blockRepr<DecalBlock>("DecalBlock"));
}

void bindNormalBlock(py::module_& m) {
    // A map and its UV array, as AormsBlock below.
    BoundClass<NormalBlock, IBlock>(m, "NormalBlock")
        .def(adapt::init<NormalBlock>())
        .def("setNormalMap", adapt::method(&NormalBlock::setNormalMap))
        .def("setNormalMapUV", floats<NormalBlock>(&NormalBlock::setNormalMapUV))
        .def("__repr__", blockRepr<NormalBlock>("NormalBlock"));
}

void bindAormsBlock(py::module_& m) {
    // A map and its UV array.
    BoundClass<AormsBlock, IBlock>(m, "AormsBlock")
        .def(adapt::init<AormsBlock>())
        .def("setAormsMap", adapt::method(&AormsBlock::setAormsMap))
        .def("setAormsMapUV", floats<AormsBlock>(&AormsBlock::setAormsMapUV))
        .def("__repr__", blockRepr<AormsBlock>("AormsBlock"));
}

void bindGlassBlock(py::module_& m) {
    // Neither setter takes an array.
    BoundClass<GlassBlock, IBlock>(m, "GlassBlock")
        .def(adapt::init<GlassBlock>())
        .def("setColorMap", adapt::method(&GlassBlock::setColorMap))
        .def("setInstrumental", adapt::method(&GlassBlock::setInstrumental))
        .def("__repr__", blockRepr<GlassBlock>("GlassBlock"));
}

}  // namespace pykov::module
