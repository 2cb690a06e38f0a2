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


# The omni light's setters keep the property object alive as long as the
# light; the spot light's tie nothing (the light holds the value either way).
@pytest.mark.parametrize("cls, setter, kept", [(pykov.OmniLight, s, True) for s in SETTERS] +
                         [(pykov.SpotLight, s, False) for s in SETTERS + ["setPhi", "setTheta"]])
def test_property_setter_ties(cls, setter, kept):
    light = cls("l")
    prop = prop_for(setter)
    seen = weakref.ref(prop)
    getattr(light, setter)(prop)
    del prop
    gc.collect()
    assert (seen() is not None) == kept
    del light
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
