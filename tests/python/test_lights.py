"""The light classes from Python."""
import gc
import weakref

import pytest

import kov10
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


def test_light_records_of_generation_10(tmp_path):
    model = pykov.Model()
    root = model.getRootTransform()
    spot = pykov.SpotLight("spot")
    spot.setControlNode(root)
    spot.setColor(pykov.PropertyFloat3((1, 0.5, 0.25)))
    brightness = pykov.PropertyFloat(5)
    spot.setBrightness(brightness)
    brightness.set(7)  # after the call: the light keeps 5
    spot.setDistance(pykov.PropertyFloat(1, [(0, 2), (1, 4)]))
    spot.setAngles(pykov.PropertyFloat(1.0), pykov.PropertyFloat(0.25))
    omni = pykov.OmniLight("omni")
    omni.setControlNode(root)
    model.addLight(spot)
    model.addLight(omni)
    path = tmp_path / "lights.kov"
    assert model.save(str(path), 10) == ""

    written = kov10.read(path.read_bytes())
    spot_record, omni_record = written.categories["LIGHT_NODES"]
    assert (spot_record.name, spot_record.light_type) == ("spot", 1)
    assert (omni_record.name, omni_record.light_type) == ("omni", 0)
    assert written.tree[spot_record.control].name == written.tree[omni_record.control].name == "root"
    # The seven slots in order; a slot the script filled holds its object's
    # property, theta the fraction 1 - 0.25 of phi.
    assert spot_record.parameters == [
        ("_DUMMY_NAME_", (1.0, 0.5, 0.25)),
        ("_DUMMY_NAME_", 5.0),
        ("_DUMMY_NAME_", 1.0),
        ("EMPTY_NAME", 0.75),
        ("_DUMMY_NAME_", (1, [(0.0, (2.0,)), (1.0, (4.0,))])),
        ("specularAmount", 1.0),
        ("softness", 0.0),
    ]
    assert [name for name, _ in omni_record.parameters] == [
        "color", "brightness", "phi", "theta", "distance", "specularAmount", "softness"]
    assert spot_record.texture is None and omni_record.texture is None
