"""The material-block classes from Python: types, texts, argument rules,
the order of their methods and the lifetime of what the blocks are given."""
import gc
import weakref

import numpy as np
import pytest

import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")

BLOCKS = [
    (pykov.BaseBlock, "BT_Base"),
    (pykov.ColorBaseBlock, "BT_Base"),
    (pykov.FlirBlock, "BT_Flir"),
    (pykov.DamageBlock, "BT_Damage"),
    (pykov.BoneBlock, "BT_Bone"),
    (pykov.EmissiveBlock, "BT_Emissive"),
    (pykov.EmissiveColorBlock, "BT_Emissive"),
    (pykov.AoBlock, "BT_Ao"),
    (pykov.DecalBlock, "BT_Decal"),
    (pykov.NormalBlock, "BT_Normal"),
    (pykov.AormsBlock, "BT_Aorms"),
    (pykov.GlassBlock, "BT_Glass"),
]


@pytest.mark.parametrize("cls, type_name", BLOCKS, ids=lambda v: getattr(v, "__name__", v))
def test_type_name_and_repr(cls, type_name):
    block = cls()
    assert isinstance(block, pykov.IBlock)
    assert block.getTypeName() == type_name
    expected = f"pykov::{cls.__name__}({type_name}; )" if cls is pykov.BoneBlock else \
        f"pykov::{cls.__name__}({type_name})"
    assert repr(block) == expected
    with pytest.raises(AttributeError):
        block.extra = 1


def test_bare_block():
    bare = pykov.IBlock()
    with pytest.raises(RuntimeError, match="^Calling pure virtual function.$"):
        bare.getTypeName()
    assert repr(bare).startswith("<pykov.IBlock object at ")


def test_subclass_in_python():
    class MyAo(pykov.AoBlock):
        pass

    block = MyAo()
    assert block.getTypeName() == "BT_Ao"
    assert repr(block) == "pykov::AoBlock(BT_Ao)"


def test_bone_block_names():
    block = pykov.BoneBlock()
    assert block.getBoneNames() == []
    block.setBoneNames(["a", "b"])
    names = block.getBoneNames()
    assert names == ["a", "b"]
    names.append("c")
    assert block.getBoneNames() == ["a", "b"]
    assert repr(block) == "pykov::BoneBlock(BT_Bone; a,b,)"
    block.setBoneNames(("x", b"y"))
    assert block.getBoneNames() == ["x", "y"]
    with pytest.raises(TypeError):
        block.setBoneNames("ab")
    with pytest.raises(TypeError):
        block.setBoneNames([None])
    assert block.getBoneNames() == ["x", "y"]


# (block, method, a value of the wrong kind): every one raises TypeError.
REFUSED = [
    (pykov.BaseBlock, "setAlbedoMap", None),
    (pykov.BaseBlock, "setAlbedoMapUVShift", None),
    (pykov.BaseBlock, "setAlbedoMapUVShift", pykov.PropertyFloat3),
    (pykov.BaseBlock, "setPositions", "text"),
    (pykov.ColorBaseBlock, "setColor", pykov.PropertyFloat2),
    (pykov.FlirBlock, "setFlirMap", 3),
    (pykov.DamageBlock, "setArgument", 1.0),
    (pykov.DamageBlock, "setArgument", 2 ** 31),
    (pykov.DamageBlock, "setMask", None),
    (pykov.BoneBlock, "setBones", None),
    (pykov.BoneBlock, "setBones", (pykov.Bone,)),
    (pykov.EmissiveBlock, "setEmissiveType", "2"),
    (pykov.EmissiveBlock, "setAmount", None),
    (pykov.EmissiveColorBlock, "setAmount", pykov.PropertyFloat3),
    (pykov.AoBlock, "setAoShift", None),
    (pykov.DecalBlock, "setDecalShift", pykov.PropertyFloat),
    (pykov.GlassBlock, "setInstrumental", "yes"),
    (pykov.GlassBlock, "setInstrumental", [1]),
]


@pytest.mark.parametrize("cls, method, value", REFUSED, ids=lambda v: getattr(v, "__name__", repr(v)))
def test_wrong_arguments_raise_type_error(cls, method, value):
    if isinstance(value, type):
        value = value()
    elif isinstance(value, tuple):
        value = tuple(v("b") for v in value)
    with pytest.raises(TypeError):
        getattr(cls(), method)(value)


def test_accepted_arguments():
    base = pykov.BaseBlock()
    base.setPositions([1, 2, 3])
    base.setPositions(np.arange(6, dtype=np.float64))
    base.setNormals(np.zeros((3, 1)))
    base.setAlbedoMap(b"albedo")
    base.setAlbedoMap(bytearray(b"albedo"))
    with pytest.raises(IndexError):
        base.setAlbedoMapUV(np.zeros((2, 2), dtype=np.float32))
    with pytest.raises(IndexError):
        base.setAlbedoMapUV(np.float32(1))
    bones = pykov.BoneBlock()
    bones.setBoneIndices([0.7, 1.2])
    bones.setBoneIndices(np.arange(4, dtype=np.uint32))
    glass = pykov.GlassBlock()
    glass.setInstrumental(None)
    glass.setInstrumental(np.bool_(True))
    glass.setInstrumental(2)
    damage = pykov.DamageBlock()
    damage.setArgument(-2 ** 31)
    damage.setArgument(2 ** 31 - 1)


def test_set_bones():
    block = pykov.BoneBlock()
    block.setBones([])
    first, second = pykov.Bone("first"), pykov.Bone("second")
    block.setBones([first, second])

    class MyList(list):
        pass

    block.setBones(MyList([first]))
    with pytest.raises(RuntimeError, match="'pykov.Node'.*'pykov::Bone'"):
        block.setBones([first, pykov.Node("plain")])
    with pytest.raises(RuntimeError, match="'NoneType'.*'pykov::Bone'"):
        block.setBones([second, None])


def test_set_bones_keeps_the_bones_alive():
    block = pykov.BoneBlock()
    bones = [pykov.Bone("a"), pykov.Bone("b")]
    refs = [weakref.ref(b) for b in bones]
    listed = list(bones)
    block.setBones(listed)
    listed.clear()
    del bones
    gc.collect()
    assert all(r() is not None for r in refs)
    # Also the bones taken before an element that is not a bone.
    taken = pykov.Bone("taken")
    taken_ref = weakref.ref(taken)
    with pytest.raises(RuntimeError):
        block.setBones([taken, "no bone"])
    del taken
    gc.collect()
    assert taken_ref() is not None
    del block
    gc.collect()
    assert all(r() is None for r in refs)
    assert taken_ref() is None


# Only the AO and decal shifts tie the property object to the block; the
# other property setters share the model value alone.
TIES = [
    (pykov.AoBlock, "setAoShift", pykov.PropertyFloat2, True),
    (pykov.DecalBlock, "setDecalShift", pykov.PropertyFloat2, True),
    (pykov.BaseBlock, "setAlbedoMapUVShift", pykov.PropertyFloat2, False),
    (pykov.ColorBaseBlock, "setColor", pykov.PropertyFloat3, False),
    (pykov.EmissiveBlock, "setAmount", pykov.PropertyFloat, False),
    (pykov.EmissiveBlock, "setColor", pykov.PropertyFloat3, False),
    (pykov.EmissiveColorBlock, "setColor", pykov.PropertyFloat3, False),
    (pykov.EmissiveColorBlock, "setAmount", pykov.PropertyFloat, False),
]


@pytest.mark.parametrize("cls, method, prop_cls, tied", TIES, ids=lambda v: getattr(v, "__name__", v))
def test_property_ties(cls, method, prop_cls, tied):
    block = cls()
    prop = prop_cls()
    ref = weakref.ref(prop)
    getattr(block, method)(prop)
    del prop
    gc.collect()
    assert (ref() is not None) == tied
    del block
    gc.collect()
    assert ref() is None


# Each class's own methods, in the order they are defined.
METHODS = {
    pykov.IBlock: ["getTypeName"],
    pykov.BaseBlock: ["setPositions", "setNormals", "setAlbedoMapUV", "setAlbedoMap", "setAlbedoMapUVShift"],
    pykov.ColorBaseBlock: ["setPositions", "setNormals", "setColor"],
    pykov.FlirBlock: ["setFlirMap"],
    pykov.DamageBlock: ["setAlbedoMapUV", "setNormalMapUV", "setPerVertexArguments", "setAlbedoMap",
                        "setNormalMap", "setMask", "setMaskRGBA", "setArgument"],
    pykov.BoneBlock: ["setBoneWeights", "setBoneIndices", "setBones", "getBoneNames", "setBoneNames"],
    pykov.EmissiveBlock: ["setEmissiveMap", "setEmissiveMapUV", "setAmount", "setColor", "setEmissiveType"],
    pykov.EmissiveColorBlock: ["setColor", "setAmount"],
    pykov.AoBlock: ["setAoMap", "setAoMapUV", "setAoShift"],
    pykov.DecalBlock: ["setDecalMap", "setDecalMapUV", "setDecalShift"],
    pykov.NormalBlock: ["setNormalMap", "setNormalMapUV"],
    pykov.AormsBlock: ["setAormsMap", "setAormsMapUV"],
    pykov.GlassBlock: ["setColorMap", "setInstrumental"],
}


@pytest.mark.parametrize("cls", list(METHODS), ids=lambda v: v.__name__)
def test_own_methods(cls):
    own = [name for name in vars(cls) if not name.startswith("_")]
    assert own == METHODS[cls]
