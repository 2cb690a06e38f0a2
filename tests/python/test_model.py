"""The model class from Python: building, the save and its results."""
import gc
import math
import os
import struct
import subprocess
import sys
import textwrap
import weakref

import pytest

import kov10
import kov20
import pykov
from conftest import MODULE_DIR

pytestmark = pytest.mark.usefixtures("no_leaks")

EMPTY = (3.4028234663852886e38,) * 3 + (-3.4028234663852886e38,) * 3


@pytest.fixture(params=[False, True], ids=["no task system", "task system"])
def tasks(request):
    """Runs the test without and with the task system started by init()."""
    if request.param:
        pykov.init()
    yield request.param
    pykov.deinit()


def header_boxes(path):
    """The bounding, user and light boxes of a generation-20 file."""
    data = path.read_bytes()
    assert data[:8] == b"KOV2\0\0\0\0"
    values = struct.unpack_from("<18f", data, 12)
    return values[0:6], values[6:12], values[12:18]


def segments_under(model, name="lines"):
    """A segments node with one segment, hung from the model's root."""
    segments = pykov.SegmentsNode(name)
    segments.set([((0, 0, 0), (3, 1, 0))])
    segments.setControlNode(model.getRootTransform())
    model.addSegmentsNode(segments)
    return segments


def test_root_transform_is_the_models_own_node():
    model = pykov.Model()
    root = model.getRootTransform()
    assert root is model.getRootTransform()
    assert type(root) is pykov.Node
    assert repr(root) == "pykov::Node(root)"
    assert model.getName() == ""
    assert repr(model) == "pykov::Model()"
    # The root keeps the model alive; once it is gone the model still has it.
    seen = weakref.ref(model)
    del model
    gc.collect()
    assert seen() is not None
    root.addChild(pykov.Transform("t"))
    model = seen()
    del root
    gc.collect()
    assert model.getRootTransform().getName() == "root"


def test_empty_model_saves_in_both_generations(tmp_path, tasks):
    model = pykov.Model()
    assert model.save(str(tmp_path / "m10.kov"), 10) == ""
    assert (tmp_path / "m10.kov").read_bytes()[:5] == b"KOV\x0a\x00"
    assert model.save(str(tmp_path / "m20.kov"), 20) == ""
    # The bounding box of nothing is empty, the user box equals it and the
    # light box is empty.
    assert header_boxes(tmp_path / "m20.kov") == (EMPTY, EMPTY, EMPTY)


@pytest.mark.parametrize("version", [0, 9, 30, 65546, 2 ** 32 - 1])
def test_other_versions_are_refused(tmp_path, version):
    path = tmp_path / "m.kov"
    assert pykov.Model().save(str(path), version) == f"Unsupported version {version}"
    assert not path.exists()


@pytest.mark.parametrize("version", [-1, 2 ** 32, 10.0, "10", None])
def test_versions_that_fit_no_signature(tmp_path, version):
    with pytest.raises(TypeError):
        pykov.Model().save(str(tmp_path / "m.kov"), version)


def test_paths(tmp_path):
    model = pykov.Model()
    missing = str(tmp_path / "no" / "dir" / "m.kov")
    assert model.save(missing, 10) == "Can't open " + missing
    assert model.save(str(tmp_path / "bytes.kov").encode(), 20) == ""
    assert (tmp_path / "bytes.kov").exists()
    with pytest.raises(TypeError):
        model.save(None, 10)
    # A path is never cut short at a NUL: no file is written.
    with pytest.raises(ValueError):
        model.save(str(tmp_path / "cut\0.kov"), 10)
    assert not (tmp_path / "cut").exists()


@pytest.mark.parametrize("version", [10, 20])
def test_save_through_dev_stdout_into_a_pipe(tmp_path, version):
    """A script whose standard output is a pipe saves through /dev/stdout: the
    pipe receives the very bytes that a save to a regular file writes."""
    script = textwrap.dedent(f"""
        import sys
        import pykov

        def model():
            model = pykov.Model()
            segments = pykov.SegmentsNode("lines")
            segments.setControlNode(model.getRootTransform())
            segments.set([((0, 0, 0), (3, 1, 0))])
            model.addSegmentsNode(segments)
            return model

        results = (model().save("/dev/stdout", {version}), model().save(sys.argv[1], {version}))
        sys.stderr.write(repr(results))
    """)
    saved = tmp_path / "m.kov"
    done = subprocess.run([sys.executable, "-c", script, str(saved)], capture_output=True, timeout=120,
                          env=dict(os.environ, PYTHONPATH=str(MODULE_DIR)))
    errors = done.stderr.decode(errors="replace")
    assert done.returncode == 0, errors
    assert errors.endswith(repr(("", ""))), errors
    assert done.stdout == saved.read_bytes()
    assert os.listdir(tmp_path) == ["m.kov"]


def test_problems_leave_an_existing_file_as_it_was(tmp_path):
    path = tmp_path / "kept.kov"
    path.write_bytes(b"earlier")
    model = pykov.Model()
    assert model.save(str(path), 11) == "Unsupported version 11"
    connector = pykov.Connector("c")
    model.addConnector(connector)
    assert model.save(str(path), 10) == "Control node isn't set. Node: c."
    assert path.read_bytes() == b"earlier"
    connector.setControlNode(model.getRootTransform())
    assert model.save(str(path), 10) == ""
    assert path.read_bytes()[:3] == b"KOV"


def lit(lights, record):
    """A fake-light set holding one light of size 1."""
    record.setSize(1)
    lights.set([record])
    return lights


@pytest.mark.parametrize("make", [
    lambda: pykov.Connector("x"),
    lambda: pykov.OmniLight("x"),
    lambda: pykov.SpotLight("x"),
    lambda: pykov.SegmentsNode("x"),
    lambda: lit(pykov.FakeOmniLights("x"), pykov.FakeOmniLight()),
    lambda: lit(pykov.FakeSpotLights("x"), pykov.FakeSpotLight()),
    lambda: lit(pykov.AnimatedFakeOmniLight("x"), pykov.FakeOmniLight()),
    lambda: lit(pykov.AnimatedFakeSpotLight("x"), pykov.FakeSpotLight()),
])
@pytest.mark.parametrize("control, text", [
    (None, "Control node isn't set. Node: x."),
    (lambda: pykov.Node("stray"), "Control node isn't in the model's tree. Node: x."),
])
def test_leaves_need_a_control_node_in_the_tree(tmp_path, make, control, text):
    model = pykov.Model()
    leaf = make()
    if control:
        leaf.setControlNode(control())
    if isinstance(leaf, pykov.IRenderNode):
        assert model.addRenderNode(leaf) == ""
    else:
        add = {pykov.Connector: model.addConnector, pykov.SegmentsNode: model.addSegmentsNode}.get(type(leaf),
                                                                                                 model.addLight)
        add(leaf)
    assert model.save(str(tmp_path / "m.kov"), 20) == text
    assert not (tmp_path / "m.kov").exists()


def lines(segments):
    """A segments node holding one segment."""
    segments.set([((0, 0, 0), (1, 1, 1))])
    return segments


@pytest.mark.parametrize("make, add", [
    (lambda: pykov.Connector("x"), pykov.Model.addConnector),
    (lambda: pykov.OmniLight("x"), pykov.Model.addLight),
    (lambda: lines(pykov.SegmentsNode("x")), pykov.Model.addSegmentsNode),
])
@pytest.mark.parametrize("below", [False, True], ids=["on the number root", "below it"])
@pytest.mark.parametrize("version", [10, 20])
def test_only_digits_hang_on_a_number_root_with_digits(tmp_path, make, add, below, version):
    """The save takes a number root that has digits out of the tree, with what
    hangs on it; a number root without digits stays with its leaves."""
    model = pykov.Model()
    number = model.getRootTransform().addChild(pykov.NumberRoot("number"))
    number.setControls([(0, 1.0, 0, 1.0)])
    # A plain node below the number root is dissolved into it by the save.
    control = number.addChild(pykov.Node("below")) if below else number
    leaf = make()
    leaf.setControlNode(control)
    add(model, leaf)
    path = tmp_path / "m.kov"
    if version == 10:
        assert model.save(str(path), version) == ""
    digit = triangle("digit", number)
    assert model.addRenderNode(digit) == ""
    path.unlink(missing_ok=True)
    assert model.save(str(path), version) == "Only digits can hang on a NumberRoot that has digits. Node: x."
    assert not path.exists()


def triangle(name, control, normal=(0, 0, 1), x=0):
    """A PBR node of one textured triangle at (x, 0, 0) hanging from control."""
    mesh = pykov.PBRNode(name, "def_material")
    block = pykov.BaseBlock()
    block.setPositions([x, 0, 0, x + 1, 0, 0, x, 1, 0])
    block.setNormals(list(normal) * 3)
    block.setAlbedoMapUV([0, 0, 1, 0, 0, 1])
    block.setAlbedoMap("paint.dds")
    mesh.addBlock(block)
    mesh.setIndices([0, 1, 2])
    mesh.setControlNode(control)
    return mesh


def test_a_flat_scale_is_kept_as_a_transform(tmp_path, tasks):
    """A transform that scales an axis to nothing has no normal matrix: the
    save keeps it in the tree, with its mesh under it and the mesh's normals
    whole, rather than write zero normals."""
    model = pykov.Model()
    # Scale z to 0, then move up by 2 (translation in the last column).
    flat = model.getRootTransform().addChild(
        pykov.Transform("flat", [(1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 0, 2), (0, 0, 0, 1)]))
    assert model.addRenderNode(triangle("sheet", flat, normal=(0, 0.6, 0.8))) == ""
    path = tmp_path / "flat.kov"
    assert model.save(str(path), 10) == ""
    saved = kov10.read(path.read_bytes())
    root, kept = saved.tree
    assert (kept.cls, kept.name, kept.parent) == ("model::TransformNode", "flat", 0)
    assert kept.matrix == (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1)
    [sheet] = saved.categories["RENDER_NODES"]
    assert sheet.links == [(1, -1)]
    assert [v[:3] for v in sheet.vertices] == [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    assert [v[4:7] for v in sheet.vertices] == [pytest.approx((0, 0.6, 0.8))] * 3
    # The world box is flat at z = 2.
    assert saved.root.bbox == (0, 0, 2, 1, 1, 2)
    assert model.save(str(path), 20) == ""
    tree20 = kov20.read(path.read_bytes()).rest
    assert [(n.tag, n.name) for n in tree20.root.children] == [("TRND", "flat")]
    assert tree20.root.children[0].matrix == kept.matrix


def test_a_number_under_a_lod_keeps_the_levels(tmp_path, tasks):
    """The number node takes the place of its NumberRoot among the levels of
    a Lod, on a plain node of the NumberRoot's name."""
    model = pykov.Model()
    lod = model.getRootTransform().addChild(pykov.Lod("lod", [10, 20, 30]))
    near = lod.addChild(pykov.Node("near"))
    number = lod.addChild(pykov.NumberRoot("digits"))
    far = lod.addChild(pykov.Node("far"))
    number.setControls([(4, 1.0, -1, 10.0)])
    for name, control, x in (("near mesh", near, 0), ("digit", number, 2), ("far mesh", far, 4)):
        assert model.addRenderNode(triangle(name, control, x=x)) == ""
    path = tmp_path / "lod.kov"
    assert model.save(str(path), 10) == ""
    saved = kov10.read(path.read_bytes())
    tree = [(n.cls, n.name, n.parent) for n in saved.tree]
    assert tree == [("model::Node", "root", kov10.NO_LINK), ("model::LodNode", "lod", 0), ("model::Node", "near", 1),
                    ("model::Node", "digits", 1), ("model::Node", "far", 1)]
    assert saved.tree[1].ranges == [(0, 100), (100, 400), (400, 900)]
    nodes = {node.cls: node for node in saved.categories["RENDER_NODES"]}
    assert [control for control, _ in nodes["model::NumberNode"].links] == [3]
    assert nodes["model::NumberNode"].controls == [[(4, 1.0, -1, 10.0)]]
    assert number.getName() == "digits"


def nested_visibility():
    """root -> v1 -> v2, both visibility nodes with ranges (v1's open at its
    end), a connector on v2 and one on a transform below it."""
    model = pykov.Model()
    v1 = model.getRootTransform().addChild(pykov.VisibilityNode("v1"))
    v1.setArguments([(3, [(0.0, 0), (0.5, 1)])])
    v2 = v1.addChild(pykov.VisibilityNode("v2"))
    v2.setArguments([(1, [(0.0, 1)])])
    below = v2.addChild(pykov.Transform("below", [(1, 0, 0, 5), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1)]))
    for name, control in (("on v2", v2), ("below v2", below)):
        connector = pykov.Connector(name)
        connector.setControlNode(control)
        model.addConnector(connector)
    return model


def test_nested_visibility_in_generation_10(tmp_path):
    path = tmp_path / "nested10.kov"
    assert nested_visibility().save(str(path), 10) == ""
    saved = kov10.read(path.read_bytes())
    tree = [(n.cls, n.name, n.parent) for n in saved.tree]
    assert tree == [("model::Node", "root", kov10.NO_LINK), ("model::ArgVisibilityNode", "v1", 0),
                    ("model::ArgVisibilityNode", "v2", 1), ("model::TransformNode", "below", 2)]
    # A range open at its end closes at the float 1.0001, widened to double.
    assert saved.tree[1].visibility == {3: [(0.5, 1.000100016593933)]}
    assert saved.tree[2].visibility == {1: [(-1.0, 1.0)]}
    assert [(c.name, c.control) for c in saved.categories["CONNECTORS"]] == [("on v2", 2), ("below v2", 3)]


def test_nested_visibility_in_generation_20(tmp_path):
    """v2 stays in the rest tree (a visibility node directly under a moved
    one does); its connectors are anchored at v1, which decides whether they
    are seen."""
    path = tmp_path / "nested20.kov"
    assert nested_visibility().save(str(path), 20) == ""
    saved = kov20.read(path.read_bytes())

    def shape(node):
        inner = " ".join(shape(c) for c in node.children)
        return f"{node.tag}:{node.name}" + (f"({inner})" if inner else "")

    # The connector on v2 hangs from a plain node placed below it.
    assert shape(saved.rest.root) == "NODE:root(ANVS:v2(TRND:below NODE:))"
    assert shape(saved.visibility.root) == "NODE:(ANVS:v1)"
    v1 = saved.visibility.root.children[0]
    assert v1.visibility == {3: [(0.5, 1.000100016593933)]}
    assert [(c.name, c.anchor.name, c.parent.name, c.parent.parent.name) for c in saved.connectors] == \
        [("on v2", "v1", "", "v2"), ("below v2", "v1", "below", "v2")]


def test_zero_normals_are_named_and_nothing_is_written(tmp_path):
    model = pykov.Model()
    root = model.getRootTransform()
    for mesh in (triangle("a", root, (0, 0, 0)), triangle("fine", root, x=2), triangle("b", root, (0, 0.001, 0), 4)):
        assert model.addRenderNode(mesh) == ""
    assert model.save(str(tmp_path / "m.kov"), 10) == "Nodes having zero normals: a, b"
    assert not (tmp_path / "m.kov").exists()


def test_render_node_hanging_from_another_models_root(tmp_path):
    first = pykov.Model()
    mesh = triangle("mesh", first.getRootTransform())
    del first
    gc.collect()
    second = pykov.Model()
    assert second.addRenderNode(mesh) == ""
    assert second.save(str(tmp_path / "m.kov"), 10) == "Control node isn't in the model's tree. Node: mesh."


def test_shell_without_control_node(tmp_path):
    model = pykov.Model()
    shell = pykov.ShellNode("x")
    shell.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0])
    shell.setIndices([0, 1, 2])
    model.addShellNode(shell)
    assert model.save(str(tmp_path / "m.kov"), 10) == "Control node isn't set. Node: x."


def test_box_rules(tmp_path):
    geometry = (0.0, 0.0, 0.0, 3.0, 1.0, 0.0)   # the segment's box
    widened = (-2.0, -2.0, -2.0, 5.0, 3.0, 2.0)  # by the light's distance
    given = (-9.0, -8.0, -7.0, 7.0, 8.0, 9.0)
    nan = float("nan")

    def save(boxes, with_light):
        model = pykov.Model()
        segments_under(model)
        for setter, box in zip((model.setBBox, model.setUserBox, model.setLightBox), boxes):
            if box is not None:
                setter(box)
        if with_light:
            light = pykov.OmniLight("lamp")
            light.setDistance(pykov.PropertyFloat(2))
            light.setControlNode(model.getRootTransform())
            model.addLight(light)
        path = tmp_path / "boxes.kov"
        assert model.save(str(path), 20) == ""
        return header_boxes(path)

    assert save((None, None, None), False) == (geometry, geometry, EMPTY)
    assert save((None, None, None), True) == (geometry, geometry, widened)
    assert save((None, None, given), False) == (geometry, geometry, EMPTY)
    assert save((None, None, given), True) == (geometry, geometry, given)
    assert save((None, given, None), False) == (geometry, given, EMPTY)
    assert save((given, None, None), True) == (given, given, (-11.0, -10.0, -9.0, 9.0, 10.0, 11.0))
    # A maximum below its minimum, or a NaN, leaves a box unset.
    unset = [(1, 1, 1, 0, 2, 2), [0, 0, 0, 1, 1, -1], (0, nan, 0, 1, 1, 1)]
    assert save(unset, True) == (geometry, geometry, widened)


@pytest.mark.parametrize("box", [(1, 2, 3, 4, 5), (1, 2, 3, 4, 5, 6, 7), "abcdef", None, (1, 2, 3, 4, 5, "6")])
def test_boxes_take_six_numbers(box):
    model = pykov.Model()
    for setter in (model.setBBox, model.setUserBox, model.setLightBox):
        with pytest.raises(TypeError):
            setter(box)


def test_a_save_leaves_the_tree_as_it_was(tmp_path):
    model = pykov.Model()
    identity = model.getRootTransform().addChild(pykov.Transform("t"))
    segments = pykov.SegmentsNode("lines")
    segments.set([((0, 0, 0), (1, 1, 1))])
    segments.setControlNode(identity)
    model.addSegmentsNode(segments)
    assert model.save(str(tmp_path / "a.kov"), 10) == ""
    # The identity transform is left out of the file, not out of the tree.
    assert identity.getName() == "t"
    assert b"\x01\x00\x00\x00t" not in (tmp_path / "a.kov").read_bytes()
    assert model.save(str(tmp_path / "b.kov"), 10) == ""
    assert (tmp_path / "a.kov").read_bytes() == (tmp_path / "b.kov").read_bytes()


def test_adding_twice_files_once(tmp_path):
    def save(times):
        model = pykov.Model()
        root = model.getRootTransform()
        shell = pykov.ShellNode("hull")
        # Four vertices, one repeated: the weld leaves three.
        shell.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0])
        shell.setIndices([0, 1, 2, 0, 3, 2])
        connector, light, segments = pykov.Connector("c"), pykov.SpotLight("l"), pykov.SegmentsNode("s")
        segments.set([((0, 0, 0), (1, 0, 0))])
        for leaf in (shell, connector, light, segments):
            leaf.setControlNode(root)
        for _ in range(times):
            model.addShellNode(shell)
            model.addConnector(connector)
            model.addLight(light)
            model.addSegmentsNode(segments)
        path = tmp_path / f"{times}.kov"
        assert model.save(str(path), 10) == ""
        return path.read_bytes()

    assert save(2) == save(1)


def test_failed_shell_build_raises_and_files_nothing(tmp_path):
    model = pykov.Model()
    shell = pykov.ShellNode("hull")
    shell.setControlNode(model.getRootTransform())
    with pytest.raises(RuntimeError, match=r"^Vetex attribute POSITION0 isn't set\.$"):
        model.addShellNode(shell)
    shell.setPositions([0, 0, 0])
    with pytest.raises(RuntimeError, match=r"^Indices aren't set\.$"):
        model.addShellNode(shell)
    # Nothing was filed: the file equals that of an empty model.
    assert model.save(str(tmp_path / "a.kov"), 10) == ""
    assert pykov.Model().save(str(tmp_path / "b.kov"), 10) == ""
    assert (tmp_path / "a.kov").read_bytes() == (tmp_path / "b.kov").read_bytes()


def test_bare_light_is_refused():
    model = pykov.Model()
    with pytest.raises(ValueError):
        model.addLight(pykov.ILight())


def test_bare_render_node_adds_nothing(tmp_path):
    model = pykov.Model()
    assert model.addRenderNode(pykov.IRenderNode()) == ""
    assert model.save(str(tmp_path / "a.kov"), 10) == ""
    assert pykov.Model().save(str(tmp_path / "b.kov"), 10) == ""
    assert (tmp_path / "a.kov").read_bytes() == (tmp_path / "b.kov").read_bytes()


@pytest.mark.parametrize("method", ["addRenderNode", "addSegmentsNode", "addShellNode", "addConnector", "addLight"])
def test_add_operations_refuse_none_and_other_classes(method):
    model = pykov.Model()
    with pytest.raises(TypeError):
        getattr(model, method)(None)
    with pytest.raises(TypeError):
        getattr(model, method)(pykov.Node("n"))


@pytest.mark.parametrize("make, add", [
    (lambda: pykov.Connector("c"), pykov.Model.addConnector),
    (lambda: pykov.OmniLight("l"), pykov.Model.addLight),
    (lambda: pykov.SpotLight("l"), pykov.Model.addLight),
    (lambda: pykov.SegmentsNode("s"), pykov.Model.addSegmentsNode),
    (lambda: pykov.IRenderNode(), pykov.Model.addRenderNode),
])
def test_the_model_keeps_what_was_added(make, add):
    model = pykov.Model()
    leaf = make()
    seen = weakref.ref(leaf)
    add(model, leaf)
    del leaf
    gc.collect()
    assert seen() is not None
    del model
    gc.collect()
    assert seen() is None


def test_a_model_whose_leaves_hang_from_its_root_ends():
    model = pykov.Model()
    root = model.getRootTransform()
    shell = pykov.ShellNode("hull")
    shell.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0])
    shell.setIndices([0, 1, 2])
    leaves = [(pykov.Connector("c"), model.addConnector), (pykov.OmniLight("o"), model.addLight),
              (pykov.SpotLight("s"), model.addLight), (pykov.SegmentsNode("g"), model.addSegmentsNode),
              (shell, model.addShellNode), (pykov.PBRNode("p", "m"), model.addRenderNode)]
    for leaf, add in leaves:
        leaf.setControlNode(root)
        add(leaf)
    seen = weakref.ref(model), weakref.ref(root), weakref.ref(shell)
    del model, root, shell, leaves, leaf, add
    gc.collect()
    assert [s() for s in seen] == [None, None, None]


# A leaf keeps its control node's object alive; when that object is the
# model's own root, which keeps the model alive, the leaf keeps the model.
@pytest.mark.parametrize("make", [
    lambda: pykov.Connector("n"),
    lambda: pykov.OmniLight("n"),
    lambda: pykov.SpotLight("n"),
    lambda: pykov.ShellNode("n"),
    lambda: pykov.SegmentsNode("n"),
    lambda: pykov.PBRNode("n", "m"),
    lambda: pykov.MirrorNode("n", "m"),
    lambda: pykov.ColorNode("n", "m"),
    lambda: pykov.DeckNode("n", "m"),
    lambda: pykov.FakeOmniLights("n"),
    lambda: pykov.AnimatedFakeOmniLight("n"),
    lambda: pykov.FakeSpotLights("n"),
    lambda: pykov.AnimatedFakeSpotLight("n"),
])
def test_control_node_ties(make):
    leaf = make()
    control = pykov.Bone("b")
    seen = weakref.ref(control)
    leaf.setControlNode(control)
    del control
    gc.collect()
    assert seen() is not None

    model = pykov.Model()
    leaf.setControlNode(model.getRootTransform())
    seen = weakref.ref(model)
    del model
    gc.collect()
    assert seen() is not None
    del leaf
    gc.collect()
    assert seen() is None


def triangle_shell():
    shell = pykov.ShellNode("s")
    shell.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0])
    shell.setIndices([0, 1, 2])
    return shell


def failing_pbr_node():
    node = pykov.PBRNode("p", "m")
    node.addBlock(pykov.BaseBlock())  # no geometry
    return node


def pbr_node_with_a_block():
    node = pykov.PBRNode("p", "m")
    node.addBlock(pykov.AoBlock())
    return node


# A refused add leaves no tie: the argument ends with the script's last
# reference, and nothing of it stays in the receiving object.
@pytest.mark.parametrize("receiver, add, argument, refusal", [
    (pykov.Model, "addShellNode", lambda: pykov.ShellNode("s"), RuntimeError),
    (pykov.Model, "addLight", pykov.ILight, ValueError),
    (pykov.Model, "addRenderNode", failing_pbr_node, None),
    (lambda: pykov.Node("p"), "addChild", lambda: pykov.Model().getRootTransform(), ValueError),
    (pbr_node_with_a_block, "addBlock", pykov.IBlock, RuntimeError),
], ids=["addShellNode", "addLight", "addRenderNode", "addChild", "addBlock"])
def test_a_refused_add_leaves_no_tie(receiver, add, argument, refusal):
    holder = receiver()
    value = argument()
    seen = weakref.ref(value)
    if refusal:
        with pytest.raises(refusal):
            getattr(holder, add)(value)
    else:
        assert getattr(holder, add)(value) != ""
    del value
    gc.collect()
    assert seen() is None
    del holder


# The same adds, taken: the argument lives as long as the receiving object.
@pytest.mark.parametrize("receiver, add, argument", [
    (pykov.Model, "addShellNode", triangle_shell),
    (pykov.Model, "addLight", lambda: pykov.SpotLight("l")),
    (pykov.Model, "addRenderNode", pykov.IRenderNode),
    (lambda: pykov.Node("p"), "addChild", lambda: pykov.Bone("b")),
    (pbr_node_with_a_block, "addBlock", pykov.NormalBlock),
], ids=["addShellNode", "addLight", "addRenderNode", "addChild", "addBlock"])
def test_a_taken_add_keeps_its_argument(receiver, add, argument):
    holder = receiver()
    value = argument()
    seen = weakref.ref(value)
    getattr(holder, add)(value)
    del value
    gc.collect()
    assert seen() is not None
    del holder
    gc.collect()
    assert seen() is None


def test_no_dynamic_attributes():
    with pytest.raises(AttributeError):
        pykov.Model().extra = 1


def test_python_subclasses_of_the_leaf_classes_are_accepted(tmp_path):
    class Lamp(pykov.OmniLight):
        pass

    class Lines(pykov.SegmentsNode):
        pass

    model = pykov.Model()
    lamp = Lamp("lamp")
    lamp.setControlNode(model.getRootTransform())
    model.addLight(lamp)
    lines = Lines("lines")
    lines.setControlNode(model.getRootTransform())
    model.addSegmentsNode(lines)
    assert model.save(str(tmp_path / "m.kov"), 10) == ""
