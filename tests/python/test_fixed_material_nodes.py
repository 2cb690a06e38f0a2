"""The colour, mirror and deck render nodes from Python."""

import numpy as np
import pytest

import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")

CLASSES = [pykov.MirrorNode, pykov.ColorNode, pykov.DeckNode]
ARRAY_CLASSES = [pykov.MirrorNode, pykov.ColorNode]


@pytest.mark.parametrize("cls, methods", [
    (pykov.MirrorNode, {"setPositions", "setNormals", "setIndices", "setTexture", "setTextureCoordinates",
                        "setControlNode"}),
    (pykov.ColorNode, {"setPositions", "setNormals", "setIndices", "setColor", "setControlNode"}),
    (pykov.DeckNode, {"setPositions", "setNormals", "setBaseTiledMap", "setNormalTiledMap", "setAormsTiledMap",
                      "setBaseMap", "setAormsMap", "setDamageMap", "setDamageMask", "setDamageMaskRGBA",
                      "setTiledUV", "setRegularUV", "setRainMask", "setIndices", "setTransparentMode",
                      "setDecalId", "setArgument", "setControlNode"}),
])
def test_own_methods(cls, methods):
    assert cls.__bases__ == (pykov.IRenderNode,)
    assert {name for name in cls.__dict__ if not name.startswith("_")} == methods


@pytest.mark.parametrize("cls", CLASSES)
def test_reprs_name_the_model_node(cls):
    assert repr(cls("deck plate", "material")) == f"pykov::{cls.__name__}(deck plate)"
    assert repr(cls(b"\xc3\xa9", "")) == f"pykov::{cls.__name__}(\u00e9)"
    assert repr(cls("", "")) == f"pykov::{cls.__name__}()"
    with pytest.raises(TypeError):
        cls(None, "material")
    with pytest.raises(TypeError):
        cls("name")


@pytest.mark.parametrize("cls", ARRAY_CLASSES)
@pytest.mark.parametrize("positions", [
    [0, 0, 0, 1, 0, 0],                                  # a list becomes a float32 array
    np.array([0, 0, 0, 1, 0, 0], dtype=np.float64),
    np.arange(12, dtype=np.float32)[::2],                # strided
    np.zeros((6, 1), dtype=np.float32),                  # one value per entry
    np.zeros((0, 3)),
    [],
])
def test_positions_accepted(cls, positions):
    assert cls("n", "m").setPositions(positions) is None


@pytest.mark.parametrize("cls", ARRAY_CLASSES)
@pytest.mark.parametrize("positions, error", [
    (np.zeros((2, 3), dtype=np.float32), RuntimeError),  # an entry is a row of three values
    (np.zeros((2, 0)), RuntimeError),
    (np.float32(1), TypeError),                          # no first axis
    ("abc", TypeError),
    ([1, "a"], TypeError),
])
def test_positions_refused(cls, positions, error):
    with pytest.raises(error):
        cls("n", "m").setPositions(positions)


@pytest.mark.parametrize("call, error", [
    (lambda: pykov.ColorNode("c", "m").setNormals(np.zeros((2, 3))), IndexError),
    (lambda: pykov.ColorNode("c", "m").setNormals(np.float32(1)), IndexError),
    (lambda: pykov.ColorNode("c", "m").setIndices(np.zeros((2, 3), dtype=np.uint32)), IndexError),
    (lambda: pykov.ColorNode("c", "m").setIndices("abc"), TypeError),
    (lambda: pykov.ColorNode("c", "m").setColor("1", 0, 0), TypeError),
    (lambda: pykov.ColorNode("c", "m").setColor(1, 0), TypeError),
    (lambda: pykov.ColorNode("c", "m").setControlNode(None), TypeError),
    (lambda: pykov.MirrorNode("m", "m").setIndices([0, -1, 2]), TypeError),
    (lambda: pykov.MirrorNode("m", "m").setIndices([0, 1.5, 2]), TypeError),
    (lambda: pykov.MirrorNode("m", "m").setIndices([0, 2 ** 32, 2]), TypeError),
    (lambda: pykov.MirrorNode("m", "m").setIndices("012"), TypeError),
    (lambda: pykov.MirrorNode("m", "m").setTexture(None), TypeError),
    (lambda: pykov.MirrorNode("m", "m").setTextureCoordinates(np.zeros((3, 2))), IndexError),
    (lambda: pykov.MirrorNode("m", "m").setControlNode(pykov.Connector("c")), TypeError),
    (lambda: pykov.MirrorNode.setTexture(pykov.ColorNode("c", "m"), "t"), TypeError),
    (lambda: pykov.DeckNode("d", "m").setDecalId(256), TypeError),
    (lambda: pykov.DeckNode("d", "m").setDecalId(-1), TypeError),
    (lambda: pykov.DeckNode("d", "m").setDecalId(1.0), TypeError),
    (lambda: pykov.DeckNode("d", "m").setTransparentMode(2.0), TypeError),
    (lambda: pykov.DeckNode("d", "m").setArgument(2 ** 31), TypeError),
    (lambda: pykov.DeckNode("d", "m").setPositions([1, "a", 3]), TypeError),
    (lambda: pykov.DeckNode("d", "m").setPositions("123"), TypeError),
    (lambda: pykov.DeckNode("d", "m").setNormals(None), TypeError),
    (lambda: pykov.DeckNode("d", "m").setIndices([0, -1, 2]), TypeError),
    (lambda: pykov.DeckNode("d", "m").setBaseMap(None), TypeError),
    (lambda: pykov.DeckNode("d", "m").setControlNode(None), TypeError),
])
def test_refused_arguments(call, error):
    with pytest.raises(error):
        call()


@pytest.mark.parametrize("call", [
    lambda: pykov.ColorNode("c", "m").setColor(0, 1, 0),              # ints converted to float
    lambda: pykov.ColorNode("c", "m").setIndices([0, 1, 2]),          # a list converted to uint32
    lambda: pykov.ColorNode("c", "m").setIndices(np.array([0.7, 1.2])),
    lambda: pykov.ColorNode("c", "m").setNormals([0, 0, 1]),
    lambda: pykov.MirrorNode("m", "m").setIndices((0, 1, 4294967295)),
    lambda: pykov.MirrorNode("m", "m").setIndices(np.array([0, 1, 2], dtype=np.uint32)),
    lambda: pykov.MirrorNode("m", "m").setTexture(bytearray(b"mirror.dds")),
    lambda: pykov.MirrorNode("m", "m").setTextureCoordinates([0.5, 0.5]),
    lambda: pykov.DeckNode("d", "m").setDecalId(255),
    lambda: pykov.DeckNode("d", "m").setDecalId(0),
    lambda: pykov.DeckNode("d", "m").setTransparentMode(-2147483648),
    lambda: pykov.DeckNode("d", "m").setArgument(-1),
    lambda: pykov.DeckNode("d", "m").setPositions([]),
    lambda: pykov.DeckNode("d", "m").setPositions(np.arange(6, dtype=np.float32)),   # a sequence of numbers
    lambda: pykov.DeckNode("d", "m").setPositions((1, 2, 3)),
    lambda: pykov.DeckNode("d", "m").setTiledUV(np.zeros(4)),
    lambda: pykov.DeckNode("d", "m").setIndices(range(3)),
    lambda: pykov.DeckNode("d", "m").setDamageMaskRGBA(b"mask.dds"),
])
def test_accepted_arguments(call):
    assert call() is None
