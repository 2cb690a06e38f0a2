"""The fake-light records and sets from Python."""
import gc
import math
import weakref

import pytest

import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")

ANIMATED = [pykov.AnimatedFakeOmniLight, pykov.AnimatedFakeSpotLight]


@pytest.mark.parametrize("cls, base, prefix", [
    (pykov.FakeOmniLights, pykov.IRenderNode, "pykov::FakeOmniLights("),
    (pykov.AnimatedFakeOmniLight, pykov.FakeOmniLights, "pykov::AnimatedFakeOmniLights("),
    (pykov.FakeSpotLights, pykov.IRenderNode, "pykov::FakeSpotLights("),
    (pykov.AnimatedFakeSpotLight, pykov.FakeSpotLights, "pykov::AnimatedFakeSpotLights("),
])
def test_sets_bases_and_reprs(cls, base, prefix):
    assert cls.__bases__ == (base,)
    lights = cls("beacons")
    assert isinstance(lights, pykov.IRenderNode)
    assert repr(lights) == prefix + "beacons)"
    assert repr(cls(b"b\xc3\xa9")) == prefix + "b\u00e9)"   # bytes taken as UTF-8
    assert repr(cls("")) == prefix + ")"
    with pytest.raises(TypeError):
        cls(None)


def test_records_have_no_repr_of_their_own():
    for cls in (pykov.FakeOmniLight, pykov.FakeSpotLight):
        assert cls.__bases__ == pykov.Node.__bases__    # no Python base of the module
        assert repr(cls()).startswith(f"<pykov.{cls.__name__} object at ")
        assert "__repr__" not in cls.__dict__


@pytest.mark.parametrize("cls, methods", [
    (pykov.FakeOmniLight, {"setPos", "setUV", "setSize"}),
    (pykov.FakeSpotLight, {"setPos", "setUV", "setSize", "setBackUV", "setBackSide"}),
    (pykov.FakeOmniLights, {"set", "setTexture", "setMinSizeInPixels", "setMaxDistance", "setLuminance",
                            "setShiftToCamera", "setControlNode"}),
    (pykov.AnimatedFakeOmniLight, {"setAnimationArg", "setLightsAnimation", "setControlNode"}),
    (pykov.FakeSpotLights, {"set", "setTexture", "setMinSizeInPixels", "setMaxDistance", "setLuminance",
                            "setShiftToCamera", "setConeSetup", "setDirection", "setControlNode"}),
    (pykov.AnimatedFakeSpotLight, {"setAnimationArg", "setLightsAnimation", "setControlNode"}),
])
def test_own_methods(cls, methods):
    own = {name for name in cls.__dict__ if not name.startswith("_")}
    assert own == methods


@pytest.mark.parametrize("call", [
    lambda: pykov.FakeOmniLight().setPos([1, 2, 3]),            # a list of ints fits the tuple
    lambda: pykov.FakeOmniLight().setPos((1.5, 2, 3.0)),
    lambda: pykov.FakeOmniLight().setUV([0, 1], (0.5, 0.25)),
    lambda: pykov.FakeOmniLight().setSize(2),                   # an int converts to float
    lambda: pykov.FakeSpotLight().setSize(2.5),
    lambda: pykov.FakeSpotLight().setBackUV((0, 0), (1, 1)),
    lambda: pykov.FakeSpotLight().setBackSide(True),
    lambda: pykov.FakeSpotLight().setBackSide(1),               # a number by its truth value
    lambda: pykov.FakeSpotLights("s").setConeSetup([1, 0.5, 0]),
    lambda: pykov.FakeSpotLights("s").setDirection((0, 0, 0)),
    lambda: pykov.AnimatedFakeOmniLight("a").setLightsAnimation([]),
    lambda: pykov.AnimatedFakeOmniLight("a").setLightsAnimation([(0, [(0, 1), (1, 2)]), (1, [])]),
    lambda: pykov.AnimatedFakeSpotLight("a").setLightsAnimation([(1, [(0, 1)])]),   # index 1 first: no samples
    lambda: pykov.FakeOmniLights("o").setTexture(b"sprite.dds"),
])
def test_accepted_arguments(call):
    assert call() is None


@pytest.mark.parametrize("call", [
    lambda: pykov.FakeOmniLight().setPos((1, 2)),
    lambda: pykov.FakeOmniLight().setPos((1, 2, 3, 4)),
    lambda: pykov.FakeOmniLight().setPos("abc"),
    lambda: pykov.FakeOmniLight().setUV((0, 1), (0, 1, 2)),
    lambda: pykov.FakeOmniLight().setSize("2"),
    lambda: pykov.FakeSpotLight().setBackSide("yes"),
    lambda: pykov.FakeSpotLight().setBackSide([1]),
    lambda: pykov.FakeOmniLights("o").set([pykov.FakeSpotLight()]),    # a record of the other kind
    lambda: pykov.FakeSpotLights("s").set([pykov.FakeOmniLight()]),
    lambda: pykov.FakeOmniLights("o").set([pykov.FakeOmniLight(), None]),
    lambda: pykov.FakeOmniLights("o").set(pykov.FakeOmniLight()),
    lambda: pykov.FakeOmniLights("o").setTexture(None),
    lambda: pykov.FakeOmniLights("o").setLuminance(None),
    lambda: pykov.FakeOmniLights("o").setLuminance(pykov.PropertyFloat2()),
    lambda: pykov.FakeOmniLights("o").setControlNode(None),
    lambda: pykov.AnimatedFakeSpotLight("a").setControlNode(None),
    lambda: pykov.AnimatedFakeOmniLight("a").setLightsAnimation([(-1, [])]),
    lambda: pykov.AnimatedFakeOmniLight("a").setLightsAnimation([(0, [(0, 1, 2)])]),
    lambda: pykov.AnimatedFakeOmniLight("a").setAnimationArg("1"),
    lambda: pykov.FakeOmniLights.setTexture(pykov.FakeSpotLights("s"), "t"),
    lambda: pykov.AnimatedFakeOmniLight.setAnimationArg(pykov.FakeOmniLights("o"), 1),
])
def test_refused_arguments(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("cls", ANIMATED)
@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, -2.0, -1e9, 2147483648.0, 1e20])
def test_animation_argument_out_of_range(cls, value):
    lights = cls("a")
    with pytest.raises(ValueError, match="^Animation argument .* is out of range.$"):
        lights.setAnimationArg(value)


@pytest.mark.parametrize("cls", ANIMATED)
@pytest.mark.parametrize("value", [2.9, -1.0, -1.5, 0, 7, 2147483520.0])
def test_animation_argument_accepted(cls, value):
    assert cls("a").setAnimationArg(value) is None


@pytest.mark.parametrize("time", [math.nan, math.inf])
def test_non_finite_key_times_refused(time):
    with pytest.raises(ValueError):
        pykov.AnimatedFakeSpotLight("a").setLightsAnimation([(0, [(time, 1.0)])])


@pytest.mark.parametrize("cls", [pykov.FakeOmniLights, pykov.AnimatedFakeSpotLight])
def test_luminance_and_records_not_kept(cls):
    lights = cls("lights")
    luminance = pykov.PropertyFloat(2.0)
    record = pykov.FakeSpotLight() if "Spot" in cls.__name__ else pykov.FakeOmniLight()
    seen = [weakref.ref(luminance), weakref.ref(record)]
    lights.setLuminance(luminance)
    lights.set([record, record])
    del luminance, record
    gc.collect()
    assert [ref() for ref in seen] == [None, None]


def test_python_subclass_is_a_set():
    class Beacons(pykov.AnimatedFakeOmniLight):
        pass

    beacons = Beacons("sub")
    beacons.setAnimationArg(3)
    beacons.setTexture("t.dds")
    assert repr(beacons) == "pykov::AnimatedFakeOmniLights(sub)"
    assert isinstance(beacons, pykov.FakeOmniLights)
