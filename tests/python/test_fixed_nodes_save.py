"""Colour, mirror and deck nodes and fake-light sets, static and animated,
added to a model and saved in both generations; the generation-10 file is
read back record by record."""
import struct

import numpy as np
import pytest

import kov10
import pykov
# The unit quad of the PBR save tests (in the plane z = 0, facing +z, its
# coordinates equal to x and y), the task system and the save.
from test_pbr_save import QUAD_INDICES, QUAD_NORMALS, QUAD_POSITIONS, QUAD_UV, corners, save, tasks  # noqa: F401

pytestmark = pytest.mark.usefixtures("no_leaks")

NONE = kov10.NO_LINK


def by_name(saved):
    """The render-node records by name (the merge pass reorders the list)."""
    nodes = {node.name: node for node in saved.categories.get("RENDER_NODES", [])}
    assert len(nodes) == len(saved.categories.get("RENDER_NODES", []))
    return nodes


def colour_node(control):
    node = pykov.ColorNode("paint", "paint_material")
    node.setPositions(np.array(QUAD_POSITIONS, dtype=np.float32))
    node.setNormals(QUAD_NORMALS)
    node.setIndices(QUAD_INDICES)
    node.setColor(0, 1, 0)
    node.setControlNode(control)
    return node


def mirror_node(control):
    node = pykov.MirrorNode("glass", "glass_material")
    node.setPositions(QUAD_POSITIONS)
    node.setNormals(QUAD_NORMALS)
    node.setTextureCoordinates(QUAD_UV)
    node.setIndices(QUAD_INDICES)
    node.setTexture("Mirror.dds")
    node.setControlNode(control)
    return node


DECK_TEXTURES = {"setBaseTiledMap": "base_tiled.dds", "setNormalTiledMap": "normal_tiled.dds",
                 "setAormsTiledMap": "aorms_tiled.dds", "setBaseMap": "base.dds", "setAormsMap": "aorms.dds",
                 "setRainMask": "Rain.dds"}


def deck_node(control):
    node = pykov.DeckNode("deck", "deck_material")
    node.setPositions(QUAD_POSITIONS)
    node.setNormals(QUAD_NORMALS)
    node.setTiledUV(QUAD_UV)
    node.setRegularUV([u / 2 for u in QUAD_UV])
    node.setIndices(QUAD_INDICES)
    for setter, name in DECK_TEXTURES.items():
        getattr(node, setter)(name)
    node.setTransparentMode(2)
    node.setDecalId(3)
    node.setArgument(1)
    node.setControlNode(control)
    return node


def omni_records():
    first, second = pykov.FakeOmniLight(), pykov.FakeOmniLight()
    first.setPos((1, 2, 3))
    first.setUV((0.25, 0.25), (0.5, 0.75))
    first.setSize(0.5)
    second.setPos((4, 5, 6))
    second.setSize(2)
    return [first, second]


def spot_record():
    record = pykov.FakeSpotLight()
    record.setPos((0, 0, 1))
    record.setUV((0, 0), (0.5, 0.5))
    record.setBackUV((0.5, 0), (1, 0.5))
    record.setBackSide(True)
    record.setSize(1)
    return record


def fake_lights(control):
    omni = pykov.FakeOmniLights("omni")
    omni.set(omni_records())
    omni.setTexture("Sprite.dds")
    omni.setMinSizeInPixels(5)
    omni.setMaxDistance(300)
    omni.setControlNode(control)

    animated_omni = pykov.AnimatedFakeOmniLight("animated omni")
    animated_omni.set(omni_records())
    animated_omni.setAnimationArg(2.9)
    animated_omni.setLightsAnimation([(0, [(1, 127), (0, 0)]), (1, [(0.5, 3)])])
    animated_omni.setLuminance(pykov.PropertyFloat(4, [(0, 1), (1, 2)]))
    animated_omni.setControlNode(control)

    spot = pykov.FakeSpotLights("spot")
    spot.set([spot_record()])
    spot.setDirection((0, 0, 2))
    spot.setConeSetup((1, 0.5, 0.25))
    spot.setShiftToCamera(0.5)
    spot.setControlNode(control)

    animated_spot = pykov.AnimatedFakeSpotLight("animated spot")
    animated_spot.set([spot_record()])
    animated_spot.setAnimationArg(3)
    animated_spot.setLightsAnimation([(0, [(0, 2)])])
    animated_spot.setControlNode(control)
    return [omni, animated_omni, spot, animated_spot]


def test_nodes_and_fake_lights_in_both_generations(tmp_path, tasks):
    model = pykov.Model()
    root = model.getRootTransform()
    nodes = [colour_node(root), mirror_node(root), deck_node(root)] + fake_lights(root)
    for node in nodes:
        assert model.addRenderNode(node) == ""
    assert [repr(node) for node in nodes[:3]] == \
        ["pykov::ColorNode(paint)", "pykov::MirrorNode(glass)", "pykov::DeckNode(deck)"]

    saved = kov10.read(save(model, tmp_path / "fixed10.kov", 10))
    [tree_root] = saved.tree
    records = by_name(saved)
    assert set(records) == {"paint", "glass", "deck", "omni", "animated omni", "spot", "animated spot"}
    materials = saved.root.materials
    assert len(materials) == 7                       # no two of them are equal
    material = {name: materials[record.material] for name, record in records.items()}

    # Colour node: positions with link 0 and normals; its colour uniform.
    paint = records["paint"]
    assert (paint.cls, paint.links, paint.primitive) == ("model::RenderNode", [(0, -1)], 5)
    assert corners(paint) == [(*QUAD_POSITIONS[3 * i:3 * i + 3], 0, 0, 0, 1) for i in QUAD_INDICES]
    assert (material["paint"].name, material["paint"].material_name) == ("paint_material", "color_material")
    assert material["paint"].uniforms == {"color": (0, 1, 0)}
    assert material["paint"].vertex_format[:3] == [4, 3, 0]

    # Mirror node: its coordinates in set 0, its texture in slot 0.
    glass = records["glass"]
    assert corners(glass) == [(*QUAD_POSITIONS[3 * i:3 * i + 3], 0, 0, 0, 1, *QUAD_UV[2 * i:2 * i + 2])
                              for i in QUAD_INDICES]
    assert material["glass"].material_name == "mirror_material"
    assert {slot: t.name for slot, t in material["glass"].textures.items()} == {0: "mirror.dds"}
    assert material["glass"].channels == (0,) + (NONE,) * 12
    assert material["glass"].uniforms == {"color": (1, 0, 0)}

    # Deck node: the link value is its argument; per corner the position,
    # the normal, the tangent along +u and the binormal along +v of the
    # tiled coordinates, then the tiled and the regular coordinates.
    deck = records["deck"]
    assert deck.links == [(0, 1)]

    def deck_vertex(i):
        x, y = QUAD_POSITIONS[3 * i:3 * i + 2]
        return (x, y, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, x, y, x / 2, y / 2)

    assert corners(deck) == [pytest.approx(deck_vertex(i), abs=1e-6) for i in QUAD_INDICES]
    deck_material = material["deck"]
    assert (deck_material.name, deck_material.material_name) == ("deck_material", "deck_material")
    assert (deck_material.blending, deck_material.decal) == (2, 3)
    assert deck_material.vertex_format[:7] == [4, 3, 3, 3, 2, 2, 0]
    assert deck_material.channels == (0, 0, 0, 1, 1, NONE, NONE, 1) + (NONE,) * 5
    # Names are written in lower case; the optional damage textures are absent.
    assert {slot: t.name for slot, t in deck_material.textures.items()} == {
        0: "base_tiled.dds", 1: "normal_tiled.dds", 2: "aorms_tiled.dds", 3: "base.dds", 4: "aorms.dds",
        5: "rain.dds"}

    # Fake omni lights: the records with v flipped, on link 0 of the root.
    for name in ("omni", "animated omni"):
        omni = records[name]
        assert omni.links == [0]
        assert [(light.position, light.uv0, light.uv1, light.size, light.link) for light in omni.lights] == [
            ((1, 2, 3), (0.25, 0.75), (0.5, 0.25), 0.5, 0), ((4, 5, 6), (0, 0), (0, 0), 2, 0)]
    assert records["omni"].cls == "model::FakeOmniLightsNode"
    assert material["omni"].material_name == "fake_omni_lights2"
    assert list(material["omni"].uniforms.items()) == [
        ("shiftToCamera", 0), ("sizeFactors", (5, 300, 0)), ("luminance", 1)]
    assert {slot: t.name for slot, t in material["omni"].textures.items()} == {0: "sprite.dds"}

    animated_omni = records["animated omni"]
    assert (animated_omni.cls, animated_omni.argument) == ("model::AnimatedFakeOmniLightsNode", 2)
    # 128 samples per light, light 0 first: its sorted keys run from 0 to
    # 127 over [0, 1]; light 1 holds its one key's value.
    assert len(animated_omni.samples) == 256
    assert animated_omni.samples[:128] == pytest.approx(range(128), abs=1e-4)
    assert animated_omni.samples[128:] == (3,) * 128
    animated_material = material["animated omni"]
    assert animated_material.material_name == "animated_fake_omni_lights2"
    # The script's animated luminance is written with the animated uniforms.
    assert list(animated_material.uniforms) == ["shiftToCamera", "sizeFactors", "arg"]
    assert animated_material.uniforms["arg"] == pytest.approx(2.9)
    assert animated_material.animated_uniforms == {"luminance": (4, [(0, (1,)), (1, (2,))])}

    # Fake spot lights: one link with the direction normalised (never set
    # on the animated set), the back side's rectangle with v flipped.
    spot, animated_spot = records["spot"], records["animated spot"]
    assert spot.links == [(0, (0, 0, 1))]
    assert animated_spot.links == [(0, (0, 0, 0))]
    for record in (spot, animated_spot):
        [light] = record.lights
        assert (light.position, light.uv0, light.uv1, light.size, light.link) == ((0, 0, 1), (0, 1), (0.5, 0.5),
                                                                                  1, 0)
        assert (light.back_uv0, light.back_uv1, light.back_side) == ((0.5, 1), (1, 0.5), 1)
    assert list(material["spot"].uniforms.items()) == [
        ("shiftToCamera", 0.5), ("maxDistance", 1000), ("minSizeInPixels", 20),
        ("coneSetup", pytest.approx((1, 0.5, 0.25))), ("luminance", 1)]
    assert (animated_spot.cls, animated_spot.argument) == ("model::AnimatedFakeSpotLightsNode", 3)
    assert animated_spot.samples == (2,) * 128
    assert list(material["animated spot"].uniforms) == [
        "shiftToCamera", "maxDistance", "minSizeInPixels", "coneSetup", "luminance", "arg"]

    # Arguments 1 (deck), 2 and 3 (animated sets) and 4 (luminance).
    assert saved.root.handles == 5
    # The quads and the fake lights' sprites, reaching half their size
    # around each light, make the bounding box.
    assert saved.root.bbox == (-0.5, -0.5, 0, 5, 6, 7)
    assert tree_root.parent == NONE

    # Generation 20 writes the header, the tree and connectors only.
    data20 = save(model, tmp_path / "fixed20.kov", 20)
    empty20 = save(pykov.Model(), tmp_path / "empty20.kov", 20)
    assert data20[84:] == empty20[84:]
    assert data20[:8] == b"KOV2\0\0\0\0"
    handles, *bbox = struct.unpack_from("<I6f", data20, 8)
    assert (handles, tuple(bbox)) == (5, saved.root.bbox)


def deck_without(setter):
    def make(control):
        node = deck_node(control)
        getattr(node, setter)("")
        return node
    return make


@pytest.mark.parametrize("make, problem", [
    (lambda control: pykov.ColorNode("paint", "m"), "Vetex attribute POSITION0 isn't set."),
    (lambda control: pykov.MirrorNode("glass", "m"), "Vetex attribute POSITION0 isn't set."),
    (lambda control: pykov.DeckNode("deck", "m"), "Vetex attribute POSITION0 isn't set."),
    (deck_without("setBaseTiledMap"), "baseTiledMap isn't set."),
    (deck_without("setNormalTiledMap"), "normalTiledMap isn't set."),
    (deck_without("setAormsTiledMap"), "aormsTiledMap isn't set."),
    (deck_without("setBaseMap"), "baseMap isn't set."),
    (deck_without("setAormsMap"), "aormsMap isn't set."),
])
def test_problem_texts_come_back_from_the_model(make, problem, tmp_path, tasks):
    model = pykov.Model()
    assert model.addRenderNode(make(model.getRootTransform())) == problem
    assert kov10.read(save(model, tmp_path / "none.kov", 10)).categories == {}


@pytest.mark.parametrize("cls, name", [(pykov.ColorNode, "paint"), (pykov.MirrorNode, "glass")])
def test_no_control_node_is_refused(cls, name, tmp_path, tasks):
    model = pykov.Model()
    unhung = cls(name, "m")
    unhung.setPositions(QUAD_POSITIONS)
    unhung.setNormals(QUAD_NORMALS)
    unhung.setIndices(QUAD_INDICES)
    if cls is pykov.MirrorNode:
        unhung.setTextureCoordinates(QUAD_UV)
        unhung.setTexture("mirror.dds")
    assert model.addRenderNode(unhung) == f"Control node isn't set. Node: {name}."
    assert kov10.read(save(model, tmp_path / "none.kov", 10)).categories == {}


def test_refused_positions_leave_the_stored_ones(tmp_path, tasks):
    model = pykov.Model()
    node = colour_node(model.getRootTransform())
    with pytest.raises(RuntimeError):
        node.setPositions(np.zeros((2, 3), dtype=np.float32))
    assert model.addRenderNode(node) == ""
    [paint] = kov10.read(save(model, tmp_path / "paint.kov", 10)).categories["RENDER_NODES"]
    assert len(paint.vertices) == 4


OMNI_NODE = "Node id: model::AnimatedFakeOmniLightsNode."
SPOT_NODE = "Node id: model::AnimatedFakeSpotLightsNode."


# An animated set needs an argument and 128 samples for each light.
@pytest.mark.parametrize("cls, lights, argument, animated, problem", [
    (pykov.AnimatedFakeOmniLight, 1, None, [0], "Argument of animated fake omni lights must be valid. " + OMNI_NODE),
    (pykov.AnimatedFakeSpotLight, 1, None, [0], "Argument of animated fake omni lights must be valid. " + SPOT_NODE),
    (pykov.AnimatedFakeOmniLight, 1, 1, [0, 1], "Invalid data size. " + OMNI_NODE),
    (pykov.AnimatedFakeSpotLight, 2, 1, [0], "Invalid data size. " + SPOT_NODE),
    (pykov.AnimatedFakeOmniLight, 2, 1, [], "Invalid data size. " + OMNI_NODE),
    # A light index out of place leaves no samples at all.
    (pykov.AnimatedFakeOmniLight, 2, 1, [0, 2], "Invalid data size. " + OMNI_NODE),
    (pykov.AnimatedFakeSpotLight, 2, 1, [0, 1], ""),
])
def test_animated_sets_the_writer_checks(cls, lights, argument, animated, problem, tmp_path, tasks):
    model = pykov.Model()
    node = cls("lights")
    record = pykov.FakeSpotLight if cls is pykov.AnimatedFakeSpotLight else pykov.FakeOmniLight
    node.set([record() for _ in range(lights)])
    if argument is not None:
        node.setAnimationArg(argument)
    node.setLightsAnimation([(index, [(0, 1)]) for index in animated])
    node.setControlNode(model.getRootTransform())
    assert model.addRenderNode(node) == ""
    assert model.save(str(tmp_path / "animated.kov"), 10) == problem


def test_empty_animated_sets_are_dropped(tmp_path, tasks):
    model = pykov.Model()
    for lights in (pykov.AnimatedFakeOmniLight("o"), pykov.AnimatedFakeSpotLight("s")):
        lights.setAnimationArg(0)
        lights.setControlNode(model.getRootTransform())
        assert model.addRenderNode(lights) == ""
    assert kov10.read(save(model, tmp_path / "empty10.kov", 10)).categories == {}
    save(model, tmp_path / "empty20.kov", 20)


def spot_set(control, position, direction):
    spot = pykov.FakeSpotLights("spot")
    record = spot_record()
    record.setPos(position)
    spot.set([record])
    spot.setDirection(direction)
    spot.setControlNode(control)
    return spot


# A spot set under a quarter turn about z (and a move along x) is written as
# the same lights in the world: the save bakes the turn into the positions and
# the direction alike, and the file equals that of the set built there.
def test_a_turned_spot_set_keeps_its_world_direction(tmp_path, tasks):
    model = pykov.Model()
    turn = model.getRootTransform().addChild(
        pykov.Transform("turn", [(0, -1, 0, 5), (1, 0, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1)]))
    assert model.addRenderNode(spot_set(turn, (1, 0, 2), (1, 0, 0))) == ""
    data = save(model, tmp_path / "turned.kov", 10)
    [spot] = kov10.read(data).categories["RENDER_NODES"]
    assert spot.links == [(0, (0, 1, 0))]
    assert spot.lights[0].position == (5, 1, 2)

    world = pykov.Model()
    assert world.addRenderNode(spot_set(world.getRootTransform(), (5, 1, 2), (0, 1, 0))) == ""
    assert save(world, tmp_path / "world.kov", 10) == data
