"""The PBR render node from Python: blocks, argument rules, the order of its
methods and the lifetime of the blocks and control node it is given."""
import gc
import weakref

import numpy as np
import pytest

import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")


def test_new_node():
    node = pykov.PBRNode("mesh", "mat")
    assert isinstance(node, pykov.IRenderNode)
    assert node.getName() == "EMPTY PBRNode"
    assert repr(node) == "pykov::PBRNode(EMPTY PBRNode)"
    assert not node.hasBlock("BT_Base")
    assert node.getBlock("BT_Base") is None
    with pytest.raises(AttributeError):
        node.extra = 1
    with pytest.raises(TypeError):
        pykov.PBRNode("mesh", None)
    with pytest.raises(TypeError):
        pykov.PBRNode.__repr__(None)


def test_blocks():
    node = pykov.PBRNode("mesh", "mat")
    node.addBlock(None)
    assert not node.hasBlock("BT_Base")
    color = pykov.ColorBaseBlock()
    node.addBlock(color)
    assert node.hasBlock("BT_Base")
    assert node.getBlock("BT_Base") is color
    base = pykov.BaseBlock()
    node.addBlock(base)
    assert node.getBlock("BT_Base") is base
    first, second = pykov.AoBlock(), pykov.AoBlock()
    node.addBlock(first)
    node.addBlock(second)
    block = node.getBlock("BT_Ao")
    assert block is second and type(block) is pykov.AoBlock
    for name in ("BT_Glass", "bt_ao", "BT_Ao ", "UNKNOWN", ""):
        assert node.getBlock(name) is None
        assert not node.hasBlock(name)
    with pytest.raises(TypeError):
        node.hasBlock(None)
    with pytest.raises(TypeError):
        node.addBlock(pykov.Node("not a block"))


def test_bare_block_has_no_type():
    node = pykov.PBRNode("mesh", "mat")
    node.addBlock(pykov.BaseBlock())
    with pytest.raises(RuntimeError, match="^Calling pure virtual function.$"):
        node.addBlock(pykov.IBlock())


def test_blocks_and_control_node_live_as_long_as_the_node():
    node = pykov.PBRNode("mesh", "mat")
    replaced, kept, control = pykov.AoBlock(), pykov.AoBlock(), pykov.Node("control")
    refs = [weakref.ref(o) for o in (replaced, kept, control)]
    node.addBlock(replaced)
    node.addBlock(kept)
    node.setControlNode(control)
    del replaced, kept, control
    gc.collect()
    assert all(r() is not None for r in refs)
    assert node.getBlock("BT_Ao") is refs[1]()
    del node
    gc.collect()
    assert all(r() is None for r in refs)


def test_opacity_property_is_not_tied():
    node = pykov.PBRNode("mesh", "mat")
    opacity = pykov.PropertyFloat(0.5)
    ref = weakref.ref(opacity)
    node.setOpacityValue(opacity)
    del opacity
    gc.collect()
    assert ref() is None


def test_argument_rules():
    node = pykov.PBRNode("mesh", "mat")
    node.setIndices([0, 1, 2])
    node.setIndices(np.array([0.7, 1.2, 2.0]))
    node.setShadowCaster(-2 ** 31)
    node.setTransparentMode(2 ** 31 - 1)
    node.setDecalId(255)
    node.setDecalId(0)
    node.setTwoSided(None)
    node.setTwoSided(1)
    for method, value in [("setShadowCaster", 2.0), ("setTransparentMode", 2 ** 31), ("setDecalId", 256),
                          ("setDecalId", -1), ("setTwoSided", "yes"), ("setControlNode", None),
                          ("setOpacityValue", None), ("setOpacityValue", pykov.PropertyFloat2()),
                          ("setIndices", "text")]:
        with pytest.raises(TypeError):
            getattr(node, method)(value)
    with pytest.raises(IndexError):
        node.setIndices(np.zeros((2, 3), dtype=np.uint32))


def test_own_methods_in_order():
    own = [name for name in vars(pykov.PBRNode) if not name.startswith("_")]
    assert own == ["getName", "setIndices", "setShadowCaster", "setTransparentMode", "setOpacityValue",
                   "setDecalId", "addBlock", "setTwoSided", "setControlNode", "hasBlock", "getBlock"]
