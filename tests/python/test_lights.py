"""The light classes from Python."""
import gc
import weakref

import pytest

import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")

SETTERS = ["setColor", "setBrightness", "setDistance", "setSpecularAmount", "setSoftness"]


def prop_for(setter):
    return pykov.PropertyFloat3((1, 2, 3)) if setter == "setColor" else pykov.PropertyFloat(2)


def test_classes_and_reprs():
    omni, spot = pykov.OmniLight("a"), pykov.SpotLight("b")
    assert isinstance(omni, pykov.ILight) and isinstance(spot, pykov.ILight)
    assert repr(omni) == "pykov::OmniLight(a)"
    assert repr(spot) == "pykov::SpotLight(b)"
    assert repr(pykov.OmniLight(b"c")) == "pykov::OmniLight(c)"
    assert repr(pykov.SpotLight("")) == "pykov::SpotLight()"
    # The bare interface has the interpreter's own representation.
    assert repr(pykov.ILight()).startswith("<pykov.ILight object at ")
    assert not hasattr(pykov.ILight, "setColor")


@pytest.mark.parametrize("setter", SETTERS)
def test_omni_setters_keep_the_property_object_alive(setter):
    light = pykov.OmniLight("l")
    prop = prop_for(setter)
    seen = weakref.ref(prop)
    getattr(light, setter)(prop)
    del prop
    gc.collect()
    assert seen() is not None
    del light
    gc.collect()
    assert seen() is None


@pytest.mark.parametrize("setter", SETTERS + ["setPhi", "setTheta"])
def test_spot_setters_tie_nothing(setter):
    light = pykov.SpotLight("l")
    prop = prop_for(setter)
    seen = weakref.ref(prop)
    getattr(light, setter)(prop)
    del prop
    gc.collect()
    assert seen() is None


def test_spot_set_angles_ties_nothing():
    light = pykov.SpotLight("l")
    phi, theta = pykov.PropertyFloat(1), pykov.PropertyFloat(0.25)
    seen = weakref.ref(phi), weakref.ref(theta)
    light.setAngles(phi, theta)
    del phi, theta
    gc.collect()
    assert seen[0]() is None and seen[1]() is None


@pytest.mark.parametrize("cls", [pykov.OmniLight, pykov.SpotLight])
def test_control_node_is_kept_alive(cls):
    light = cls("l")
    node = pykov.Transform("t")
    seen = weakref.ref(node)
    light.setControlNode(node)
    del node
    gc.collect()
    assert seen() is not None


@pytest.mark.parametrize("call", [
    lambda: pykov.OmniLight("l").setColor(pykov.PropertyFloat(1)),     # a colour is a PropertyFloat3
    lambda: pykov.OmniLight("l").setBrightness(pykov.PropertyFloat3()),
    lambda: pykov.OmniLight("l").setBrightness(1.0),
    lambda: pykov.OmniLight("l").setDistance(None),
    lambda: pykov.SpotLight("l").setPhi(pykov.PropertyFloat2()),
    lambda: pykov.SpotLight("l").setAngles(pykov.PropertyFloat(1), None),
    lambda: pykov.SpotLight("l").setControlNode(None),
    lambda: pykov.OmniLight("l").setControlNode(pykov.OmniLight("other")),
    lambda: pykov.OmniLight(None),
    lambda: pykov.SpotLight(),
    lambda: pykov.OmniLight.setColor(pykov.SpotLight("l"), pykov.PropertyFloat3()),
])
def test_arguments_that_fit_no_signature(call):
    with pytest.raises(TypeError):
        call()


def test_lights_are_written(tmp_path):
    # The written light record differs with the values the setters gave.
    def save(configure):
        model = pykov.Model()
        light = pykov.SpotLight("lamp")
        light.setControlNode(model.getRootTransform())
        configure(light)
        model.addLight(light)
        path = tmp_path / "m.kov"
        assert model.save(str(path), 10) == ""
        return path.read_bytes()

    zero = save(lambda light: light.setBrightness(pykov.PropertyFloat(0)))
    assert save(lambda light: light.setBrightness(pykov.PropertyFloat(5))) != zero

    # A property changed after it was given leaves the light as it was.
    def set_then_change(light):
        p = pykov.PropertyFloat(0)
        light.setBrightness(p)
        p.set(5)
    assert save(set_then_change) == zero


LIGHT_SIGNATURES = [
    (pykov.ILight, "__init__", "(self: pykov.ILight) -> None"),
    (pykov.OmniLight, "__init__", "(self: pykov.OmniLight, arg0: str) -> None"),
    (pykov.OmniLight, "setColor", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat3) -> None"),
    (pykov.OmniLight, "setBrightness", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.OmniLight, "setDistance", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.OmniLight, "setSpecularAmount", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.OmniLight, "setSoftness", "(self: pykov.OmniLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.OmniLight, "setControlNode", "(self: pykov.OmniLight, arg0: pykov.Node) -> None"),
    (pykov.OmniLight, "__repr__", "(self: pykov.OmniLight) -> str"),
    (pykov.SpotLight, "__init__", "(self: pykov.SpotLight, arg0: str) -> None"),
    (pykov.SpotLight, "setColor", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat3) -> None"),
    (pykov.SpotLight, "setBrightness", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setDistance", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setPhi", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setTheta", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setAngles",
     "(self: pykov.SpotLight, arg0: pykov::PropertyFloat, arg1: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setSpecularAmount", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setSoftness", "(self: pykov.SpotLight, arg0: pykov::PropertyFloat) -> None"),
    (pykov.SpotLight, "setControlNode", "(self: pykov.SpotLight, arg0: pykov.Node) -> None"),
    (pykov.SpotLight, "__repr__", "(self: pykov.SpotLight) -> str"),
]


@pytest.mark.parametrize("cls, name, signature", LIGHT_SIGNATURES, ids=lambda v: getattr(v, "__name__", v))
def test_light_signatures(cls, name, signature):
    assert getattr(cls, name).__doc__ == f"{name}{signature}\n"
