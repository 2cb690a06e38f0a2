"""PBR nodes added to a model and saved in both generations; the files are
read back record by record."""
import struct

import numpy as np
import pytest

import kov10
import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")

# A unit quad in the xy plane facing +z; its coordinates equal x, y.
QUAD_POSITIONS = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]
QUAD_NORMALS = [0, 0, 1] * 4
QUAD_UV = [0, 0, 1, 0, 1, 1, 0, 1]
QUAD_INDICES = [0, 1, 2, 0, 2, 3]
# Vertex semantics of the file's vertex format.
POSITION0, NORMAL0, TANGENT0, BINORMAL0, TEXCOORD0, TEXCOORD1 = 0, 1, 2, 3, 4, 5


@pytest.fixture
def tasks():
    pykov.init()
    yield
    pykov.deinit()


def base_block(positions=QUAD_POSITIONS, uv=QUAD_UV):
    base = pykov.BaseBlock()
    base.setPositions(np.array(positions, dtype=np.float32))
    base.setNormals([0, 0, 1] * (len(positions) // 3))
    base.setAlbedoMapUV(uv)
    base.setAlbedoMap("Quad_Albedo.DDS")
    return base


def textured_quad(control, name="quad"):
    """A quad with base, normal-map and ambient-occlusion blocks, hung from
    control. The normal map samples the albedo's coordinates, the AO map
    coordinates of its own."""
    node = pykov.PBRNode(name, "quad_material")
    normal = pykov.NormalBlock()
    normal.setNormalMapUV(QUAD_UV)
    normal.setNormalMap("quad_normal.dds")
    ao = pykov.AoBlock()
    ao.setAoMapUV([u / 2 for u in QUAD_UV])
    ao.setAoMap("quad_ao.dds")
    for block in (ao, normal, base_block()):
        node.addBlock(block)
    node.setIndices(QUAD_INDICES)
    node.setControlNode(control)
    return node


def save(model, path, version):
    assert model.save(str(path), version) == ""
    return path.read_bytes()


def header20(data):
    """Argument handles and the three boxes of a generation-20 file."""
    assert data[:8] == b"KOV2\0\0\0\0"
    values = struct.unpack_from("<I18f", data, 8)
    return values[0], values[1:7], values[7:13], values[13:19]


def corners(node):
    """The vertex of every index, in index order."""
    return [node.vertices[i] for i in node.indices]


def test_textured_quad_in_both_generations(tmp_path, tasks):
    model = pykov.Model()
    node = textured_quad(model.getRootTransform())
    assert model.addRenderNode(node) == ""
    assert node.getName() == "quad"
    assert repr(node) == "pykov::PBRNode(quad)"

    saved = kov10.read(save(model, tmp_path / "quad10.kov", 10))
    [root] = saved.tree
    assert (root.cls, root.name, root.parent) == ("model::Node", "root", kov10.NO_LINK)
    assert list(saved.categories) == ["RENDER_NODES"]
    [mesh] = saved.categories["RENDER_NODES"]
    assert (mesh.cls, mesh.name, mesh.properties) == ("model::RenderNode", "quad", {})
    assert mesh.links == [(0, -1)]
    assert mesh.primitive == 5

    [material] = saved.root.materials
    assert mesh.material == 0
    assert (material.name, material.material_name) == ("quad_material", "def_material")
    assert (material.blending, material.shadows, material.decal) == (0, 1, 0)
    # Names are written in lower case.
    assert {slot: t.name for slot, t in material.textures.items()} == \
        {0: "quad_albedo.dds", 1: "quad_normal.dds", 9: "quad_ao.dds"}
    # The normal map's coordinates repeat the albedo's and share set 0; the
    # AO coordinates follow as set 1.
    channels = [c if c != kov10.NO_LINK else None for c in material.channels]
    assert channels == [0, 0] + [None] * 7 + [1] + [None] * 3
    expected_format = [0] * 27
    for semantic, count in ((POSITION0, 4), (NORMAL0, 3), (TANGENT0, 3), (BINORMAL0, 3), (TEXCOORD0, 2),
                            (TEXCOORD1, 2)):
        expected_format[semantic] = count
    assert material.vertex_format == expected_format
    assert (material.uniforms, material.animated_uniforms) == ({}, {})

    # Per corner: position with link 0, normal, tangent along +u, binormal
    # along +v, the albedo and the AO coordinates.
    def vertex(i):
        x, y = QUAD_POSITIONS[3 * i:3 * i + 2]
        return (x, y, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, x, y, x / 2, y / 2)

    assert corners(mesh) == [pytest.approx(vertex(i), abs=1e-6) for i in QUAD_INDICES]
    assert saved.root.bbox == (0, 0, 0, 1, 1, 0)
    assert saved.root.user_box == saved.root.bbox
    assert saved.root.handles == 0

    # Generation 20 writes the header, the tree and connectors only: the
    # file is that of an empty model but for the boxes.
    data20 = save(model, tmp_path / "quad20.kov", 20)
    empty20 = save(pykov.Model(), tmp_path / "empty20.kov", 20)
    assert data20[84:] == empty20[84:]
    handles, bbox, user_box, _ = header20(data20)
    assert (handles, bbox, user_box) == (0, (0, 0, 0, 1, 1, 0), (0, 0, 0, 1, 1, 0))
    assert b"quad" not in data20


def test_problem_texts_come_back_from_the_model(tmp_path, tasks):
    model = pykov.Model()
    empty = pykov.PBRNode("quad", "quad_material")
    empty.setIndices(QUAD_INDICES)
    assert model.addRenderNode(empty) == "Material quad_material must have the following blocks BT_Base."
    unhung = pykov.PBRNode("unhung", "quad_material")
    unhung.addBlock(base_block())
    unhung.setIndices(QUAD_INDICES)
    assert model.addRenderNode(unhung) == "Control node isn't set. Node: unhung."
    once = save(model, tmp_path / "none.kov", 10)
    assert kov10.read(once).categories == {}

    node = textured_quad(model.getRootTransform())
    assert model.addRenderNode(node) == ""
    once = save(model, tmp_path / "once.kov", 10)
    # Built once: the same node given again to this model is filed already,
    # as any other added object is; another model refuses it and files
    # nothing.
    assert model.addRenderNode(node) == ""
    other = pykov.Model()
    assert other.addRenderNode(node) == "PBR node is already built."
    assert save(model, tmp_path / "again.kov", 10) == once
    assert kov10.read(save(other, tmp_path / "other.kov", 10)).categories == {}


def skinned_model(control_class):
    """A model with a skinned quad hung from a control node of control_class
    under the root, skinned with bone b0 under the control node and bone b1
    under the root."""
    model = pykov.Model()
    root = model.getRootTransform()
    control = root.addChild(control_class("control"))
    bones = [control.addChild(pykov.Bone("b0")), root.addChild(pykov.Bone("b1"))]
    node = textured_quad(control, "skin")
    block = pykov.BoneBlock()
    block.setBoneWeights([0.5, 0.5, 0, 0] * 4)
    block.setBoneIndices([0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0])
    block.setBones(bones)
    block.setBoneNames([bone.getName() for bone in bones])
    node.addBlock(block)
    assert model.addRenderNode(node) == ""
    return model


# A skin node keeps entry 0 of its bones for its control node, then one per
# bone of the block. Generation 10 writes the node with a bone in every
# entry; generation 20 writes no render nodes.
def test_skinned_quad(tmp_path, tasks):
    model = skinned_model(pykov.Bone)
    path = tmp_path / "skin.kov"
    assert model.save(str(path), 10) == "if the model has bones, then you need to set a bounding box."
    assert not path.exists()
    model.setBBox((-1, -1, -1, 2, 2, 2))

    saved = kov10.read(save(model, path, 10))
    number = {node.name: i for i, node in enumerate(saved.tree)}
    assert [node.cls for node in saved.tree] == ["model::Node"] + ["model::Bone"] * 3
    parents = {node.name: saved.tree[node.parent].name for node in saved.tree if node.parent != kov10.NO_LINK}
    assert parents == {"control": "root", "b0": "control", "b1": "root"}
    [skin] = saved.categories["RENDER_NODES"]
    assert (skin.cls, skin.name, skin.value) == ("model::SkinNode", "skin", -1)
    assert skin.bones == [number["control"], number["b0"], number["b1"]]
    # The fourth position component packs the vertex's four bone indices, a
    # byte each (index 2, the last bone, is b1); the bone weights close every
    # vertex.
    packed = [0 + 1 * 256, 1, 0, 2 + 1 * 256]
    by_position = {tuple(v[:3]): (v[3], v[-4:]) for v in skin.vertices}
    assert by_position == {tuple(QUAD_POSITIONS[3 * i:3 * i + 3]): (packed[i], (0.5, 0.5, 0, 0)) for i in range(4)}
    assert saved.root.bbox == (-1, -1, -1, 2, 2, 2)

    data20 = save(model, tmp_path / "skin20.kov", 20)
    assert b"skin" not in data20 and b"b1\0" in data20


# Entry 0 of a skin node's bones stays empty under a control node that is no
# bone: generation 10 refuses the node, generation 20 does not write it.
def test_skin_node_under_a_plain_control_node(tmp_path, tasks):
    model = skinned_model(pykov.Node)
    model.setBBox((0, 0, 0, 1, 1, 1))
    assert model.save(str(tmp_path / "skin10.kov"), 10) == "Bone isn't set. Node: skin."
    assert not (tmp_path / "skin10.kov").exists()
    save(model, tmp_path / "skin20.kov", 20)


def damaged(control, name, positions, indices):
    node = pykov.PBRNode(name, "damage_material")
    node.addBlock(base_block(positions, [0, 0] * (len(positions) // 3)))
    damage = pykov.DamageBlock()
    damage.setAlbedoMapUV([0, 0] * (len(positions) // 3))
    damage.setNormalMapUV([0.5, 0.5] * (len(positions) // 3))
    damage.setAlbedoMap("damage.dds")
    damage.setNormalMap("damage_normal.dds")
    node.addBlock(damage)
    node.setIndices(indices)
    node.setControlNode(control)
    return node, damage


def test_damage_by_argument(tmp_path, tasks):
    model = pykov.Model()
    node, damage = damaged(model.getRootTransform(), "hull", QUAD_POSITIONS, QUAD_INDICES)
    damage.setArgument(7)
    assert model.addRenderNode(node) == ""
    saved = kov10.read(save(model, tmp_path / "hull.kov", 10))
    [mesh] = saved.categories["RENDER_NODES"]
    assert mesh.links == [(0, 7)]
    assert saved.root.handles == 8
    [material] = saved.root.materials
    assert {slot: t.name for slot, t in material.textures.items()} == \
        {0: "quad_albedo.dds", 5: "damage.dds", 10: "damage_normal.dds"}
    assert header20(save(model, tmp_path / "hull20.kov", 20))[0] == 8


# Per-vertex damage values split the mesh into one render node per value;
# the save merges the parts back into one node with one link per value,
# each vertex following the link of its value.
def test_damage_by_per_vertex_values(tmp_path, tasks):
    model = pykov.Model()
    positions = QUAD_POSITIONS[:9] + [5, 0, 0, 6, 0, 0, 5, 1, 0]
    node, damage = damaged(model.getRootTransform(), "split", positions, [0, 1, 2, 3, 4, 5])
    damage.setPerVertexArguments([0, 0.5, 0.9, 1, 1, 1.99])
    assert model.addRenderNode(node) == ""
    assert node.getName() == "split"

    saved = kov10.read(save(model, tmp_path / "split.kov", 10))
    [mesh] = saved.categories["RENDER_NODES"]
    assert mesh.cls == "model::RenderNode"
    assert sorted(mesh.links) == [(0, 0), (0, 1)]
    value_of_link = [value for _, value in mesh.links]
    # The triangle at x >= 5 carries damage value 1, the other 0.
    for corner in corners(mesh):
        assert value_of_link[int(corner[3] + 0.5)] == (1 if corner[0] >= 5 else 0), corner
    assert len(mesh.indices) == 6
    # The per-vertex values left the vertices with the split.
    [material] = saved.root.materials
    assert material.vertex_format[26] == 0
    assert saved.root.handles == 2
    assert header20(save(model, tmp_path / "split20.kov", 20))[0] == 2


def colour_base():
    base = pykov.ColorBaseBlock()
    base.setPositions(QUAD_POSITIONS)
    base.setNormals(QUAD_NORMALS)
    base.setColor(pykov.PropertyFloat3((1, 0, 0)))
    return base


# The flir map reads TEXCOORD0: a node whose blocks bring no texture
# coordinates is refused at once and files nothing; with a block that
# brings them, the flir map reads that block's set.
def test_flir_block_needs_texture_coordinates(tmp_path, tasks):
    model = pykov.Model()
    node = pykov.PBRNode("hot", "hot_material")
    flir = pykov.FlirBlock()
    flir.setFlirMap("hot_flir.dds")
    for block in (colour_base(), flir):
        node.addBlock(block)
    node.setIndices(QUAD_INDICES)
    node.setControlNode(model.getRootTransform())
    assert model.addRenderNode(node) == "Flir block: texture coordinates TEXCOORD0 aren't set."
    assert kov10.read(save(model, tmp_path / "refused.kov", 10)).categories == {}

    ao = pykov.AoBlock()
    ao.setAoMapUV(QUAD_UV)
    ao.setAoMap("hot_ao.dds")
    node.addBlock(ao)
    assert model.addRenderNode(node) == ""
    saved = kov10.read(save(model, tmp_path / "hot.kov", 10))
    [material] = saved.root.materials
    assert {slot: t.name for slot, t in material.textures.items()} == {9: "hot_ao.dds", 16: "hot_flir.dds"}
    assert material.channels == (0,) + (kov10.NO_LINK,) * 8 + (0,) + (kov10.NO_LINK,) * 3
    assert material.vertex_format[TEXCOORD0] == 2


# The render nodes the split by damage value makes have no name: one that
# reaches the file on its own is written without one, while the PBR node
# keeps its name.
def test_split_nodes_have_no_name(tmp_path, tasks):
    model = pykov.Model()
    node, damage = damaged(model.getRootTransform(), "hull", QUAD_POSITIONS, QUAD_INDICES)
    damage.setPerVertexArguments([2, 2, 2.5, 2])
    assert model.addRenderNode(node) == ""
    assert node.getName() == "hull"
    [mesh] = kov10.read(save(model, tmp_path / "hull.kov", 10)).categories["RENDER_NODES"]
    assert (mesh.cls, mesh.name, mesh.links) == ("model::RenderNode", "", [(0, 2)])
    assert len(mesh.indices) == 6
