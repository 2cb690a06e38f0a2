"""Instances made with __new__ alone, whose __init__ never ran, hold no object:
every call that would hand one to an operation is refused before it runs."""
import pytest

import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")


def bare(cls):
    return cls.__new__(cls)


@pytest.mark.parametrize("call", [
    lambda: bare(pykov.Model).save("unused.kov", 10),
    lambda: bare(pykov.Model).getRootTransform(),
    lambda: repr(bare(pykov.Model)),
    lambda: bare(pykov.Node).getName(),
    lambda: pykov.Node.addChild(bare(pykov.Transform), pykov.Node("child")),
    lambda: pykov.Node("parent").addChild(bare(pykov.Bone)),
    lambda: repr(bare(pykov.PBRNode)),
    lambda: pykov.PBRNode("mesh", "material").addBlock(bare(pykov.BaseBlock)),
    lambda: bare(pykov.BaseBlock).setPositions([0, 0, 0]),
    lambda: pykov.Model().addRenderNode(bare(pykov.ColorNode)),
    lambda: pykov.Model().addLight(bare(pykov.OmniLight)),
    lambda: pykov.OmniLight("lamp").setBrightness(bare(pykov.PropertyFloat)),
    lambda: pykov.FakeOmniLights("lights").set([bare(pykov.FakeOmniLight)]),
    lambda: pykov.Connector("hub").setControlNode(bare(pykov.Node)),
    lambda: bare(pykov.PropertyFloat3).set((1, 2, 3)),
])
def test_refused_as_an_argument_that_does_not_fit(call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call()


def test_a_bone_list_element_is_refused_as_any_other_object():
    block = pykov.BoneBlock()
    with pytest.raises(RuntimeError):
        block.setBones([pykov.Bone("b0"), bare(pykov.Bone)])


def test_usable_once_initialised():
    node = bare(pykov.Node)
    node.__init__("late")
    assert node.getName() == "late"
    assert pykov.Node("parent").addChild(node) is node
