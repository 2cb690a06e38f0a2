"""The property classes and the connector from Python."""
import pytest

import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")


@pytest.mark.parametrize("make, text", [
    (lambda: pykov.PropertyFloat(), "_DUMMY_NAME_ = 0.000000;"),
    (lambda: pykov.PropertyFloat(2.5), "_DUMMY_NAME_ = 2.500000;"),
    (lambda: pykov.PropertyFloat(2), "_DUMMY_NAME_ = 2.000000;"),   # the int converts to the value
    (lambda: pykov.PropertyFloat2(), "_DUMMY_NAME_ = vec2(0.000000,0.000000);"),
    (lambda: pykov.PropertyFloat2((1, 2.5)), "_DUMMY_NAME_ = vec2(1.000000,2.500000);"),
    (lambda: pykov.PropertyFloat2([1, 2]), "_DUMMY_NAME_ = vec2(1.000000,2.000000);"),
    (lambda: pykov.PropertyFloat3(), "_DUMMY_NAME_ = vec3(0.000000,0.000000,0.000000);"),
    (lambda: pykov.PropertyFloat3((1, 2, 3)), "_DUMMY_NAME_ = vec3(1.000000,2.000000,3.000000);"),
    # Keys sorted by time and reduced with 0.001: the middle key lies on the line.
    (lambda: pykov.PropertyFloat(3, [(1, 2), (0, 0), (0.5, 1.0005)]),
     "_DUMMY_NAME_ = animation(3, 0.000000,0.000000,1.000000,2.000000);"),
    (lambda: pykov.PropertyFloat(3, [(1, 2), (0, 0), (0.5, 1.002)]),
     "_DUMMY_NAME_ = animation(3, 0.000000,0.000000,0.500000,1.002000,1.000000,2.000000);"),
    (lambda: pykov.PropertyFloat2(0xFFFFFFFF, [(0, (1, 1)), (1, (1, 1))]),
     "_DUMMY_NAME_ = animation(4294967295, 0.000000,vec2(1.000000,1.000000));"),
    (lambda: pykov.PropertyFloat3(1, [(0.25, (1, 2, 3))]),
     "_DUMMY_NAME_ = animation(1, 0.250000,vec3(1.000000,2.000000,3.000000));"),
    (lambda: pykov.PropertyFloat(1, []), "_DUMMY_NAME_ = animation(1,);"),
])
def test_values_and_reprs(make, text):
    prop = make()
    assert repr(prop) == f"pykov::{type(prop).__name__}({text})"


def test_set_and_set_anim_replace_the_value():
    prop = pykov.PropertyFloat3((1, 1, 1))
    prop.set([4, 5, 6])
    assert repr(prop) == "pykov::PropertyFloat3(_DUMMY_NAME_ = vec3(4.000000,5.000000,6.000000);)"
    prop.setAnim(7, [(0, (1, 1, 1))])
    assert repr(prop) == ("pykov::PropertyFloat3(_DUMMY_NAME_ = animation(7, 0.000000,"
                          "vec3(1.000000,1.000000,1.000000));)")
    scalar = pykov.PropertyFloat()
    scalar.setAnim(2, [(0, 1)])
    scalar.set(3)
    assert repr(scalar) == "pykov::PropertyFloat(_DUMMY_NAME_ = 3.000000;)"


@pytest.mark.parametrize("call", [
    lambda: pykov.PropertyFloat2((1, 2, 3)),        # a triple fits no overload
    lambda: pykov.PropertyFloat3((1, 2)),
    lambda: pykov.PropertyFloat("1"),
    lambda: pykov.PropertyFloat(-1, []),             # the argument is unsigned 32-bit
    lambda: pykov.PropertyFloat(2 ** 32, []),
    lambda: pykov.PropertyFloat(1.5, []),
    lambda: pykov.PropertyFloat(None),
    lambda: pykov.PropertyFloat().set(None),
    lambda: pykov.PropertyFloat().setAnim(1, [(0, 1, 2)]),
    lambda: pykov.PropertyFloat2().setAnim(1, [(0, 1)]),
    lambda: pykov.PropertyFloat2().set((1,)),
    lambda: pykov.PropertyFloat3().setAnim(1, "abc"),
    lambda: pykov.PropertyFloat.__repr__(None),
])
def test_arguments_that_fit_no_signature(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("call", [
    lambda: pykov.PropertyFloat(1, [(float("nan"), 1)]),
    lambda: pykov.PropertyFloat().setAnim(1, [(0, 1), (float("inf"), 2)]),
    lambda: pykov.PropertyFloat2().setAnim(1, [(float("-inf"), (1, 2))]),
    lambda: pykov.PropertyFloat3(1, [(float("nan"), (1, 2, 3))]),
])
def test_non_finite_key_times_raise_value_error(call):
    with pytest.raises(ValueError, match="^Non-finite value in key times.$"):
        call()


def test_refused_key_list_keeps_the_value():
    prop = pykov.PropertyFloat(4)
    with pytest.raises(ValueError):
        prop.setAnim(1, [(float("nan"), 0)])
    assert repr(prop) == "pykov::PropertyFloat(_DUMMY_NAME_ = 4.000000;)"


def test_connector():
    connector = pykov.Connector("hook")
    assert repr(connector) == "pykov::Connector(hook)"
    assert repr(pykov.Connector(b"")) == "pykov::Connector()"
    connector.setControlNode(pykov.Bone("bone"))     # any node class; kept alive by the connector
    connector.setControlNode(pykov.Transform("t"))
    connector.setPropertyFloat("size", 2)
    connector.setPropertyString(b"kind", "door")
    connector.setPropertyString("size", "big")
    for call in (lambda: connector.setControlNode(None),
                 lambda: connector.setPropertyFloat(None, 1.0),
                 lambda: connector.setPropertyFloat("size", "1"),
                 lambda: connector.setPropertyString("kind", None),
                 lambda: pykov.Connector(None),
                 lambda: pykov.Connector.setControlNode(None, pykov.Node("n"))):
        with pytest.raises(TypeError):
            call()


def test_bare_render_node_interface():
    node = pykov.IRenderNode()
    assert repr(node).startswith("<pykov.IRenderNode object at ")
