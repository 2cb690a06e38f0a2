"""Saves with edits between them: whatever saves came before, written,
refused or failed, a save writes the model as it stands, byte for byte what a
fresh model built in that state and saved once writes."""
import ast
import os
import textwrap
from types import SimpleNamespace

import numpy as np
import pytest

import pykov
from conftest import run_python
from test_fixed_nodes_save import deck_node, omni_records
# The quad of the PBR save tests, its builder, the task system and the save.
from test_pbr_save import QUAD_INDICES, QUAD_NORMALS, QUAD_POSITIONS, save, tasks, textured_quad  # noqa: F401

pytestmark = pytest.mark.usefixtures("no_leaks", "tasks")

# A translation by (5, 0, 0), as the script writes a matrix.
MOVE = [(1, 0, 0, 5), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1)]
GREEN, RED = (0, 1, 0), (1, 0, 0)


def colour(name, control, rgb=GREEN, dx=0.0, normals=QUAD_NORMALS):
    """A colour quad moved by dx along x, with a fifth vertex that only a
    degenerate triangle uses (the weld drops both)."""
    node = pykov.ColorNode(name, "paint")
    positions = [p + (dx if i % 3 == 0 else 0) for i, p in enumerate(QUAD_POSITIONS)] + [dx + 3, 3, 0]
    node.setPositions(np.array(positions, dtype=np.float32))
    node.setNormals(list(normals) + [0, 0, 1])
    node.setIndices(np.array(QUAD_INDICES + [0, 4, 4], dtype=np.uint32))
    node.setColor(*rgb)
    node.setControlNode(control)
    return node


def beacons(control, filled=True):
    """An animated fake-light set; without its lights unless filled."""
    node = pykov.AnimatedFakeOmniLight("beacons")
    node.setControlNode(control)
    if filled:
        fill(node)
    return node


def fill(node):
    node.set(omni_records())
    node.setAnimationArg(2)
    node.setLightsAnimation([(0, [(0, 0), (1, 5)]), (1, [(0.5, 3)])])


def scene(model, twin=GREEN, flat=False, late=False, filled_beacons=None, skin_box=None):
    """Fills model with one of each thing the save's passes reshape: an
    identity transform that the tree pass folds away, a moved transform it
    bakes into geometry, a two-sided PBR quad (back faces), two colour quads
    with equal materials (merged, each with a degenerate triangle), two
    digits of a number, a deck node, a shell with a repeated vertex (welded),
    segments, a light, a connector and static fake lights.

    Options: twin is the colour of the second colour quad; flat gives the
    colour quad "flat" zero normals; late hangs one more colour quad on the
    folded transform; filled_beacons adds the animated set beacons, filled or
    empty; skin_box adds a skinned two-sided quad, and when it is true the
    bounding box it needs. Returns the objects the script holds."""
    s = SimpleNamespace(model=model)
    root = model.getRootTransform()
    s.folded = root.addChild(pykov.Transform("folded"))
    s.moved = root.addChild(pykov.Transform("moved", MOVE))
    s.two_sided = textured_quad(s.moved, "two-sided")
    s.two_sided.setTwoSided(True)
    s.paint = colour("paint", s.folded)
    s.twin = colour("twin", s.folded, twin, dx=2)
    s.number = root.addChild(pykov.NumberRoot("number"))
    s.number.setControls([(0, 1, 0, 10), (1, 1, 0, 10)])
    s.digits = [colour(f"digit{k}", s.number, dx=4 * k) for k in range(2)]
    s.deck = deck_node(s.moved)
    s.fakes = pykov.FakeOmniLights("fakes")
    s.fakes.set(omni_records())
    s.fakes.setControlNode(s.folded)
    s.flat = colour("flat", root, dx=8, normals=[0, 0, 0] * 4 if flat else QUAD_NORMALS)
    render = [s.two_sided, s.paint, s.twin, *s.digits, s.deck, s.fakes, s.flat]
    if late:
        s.late = colour("late", s.folded, RED, dx=12)
        render.append(s.late)
    if filled_beacons is not None:
        s.beacons = beacons(root, filled_beacons)
        render.append(s.beacons)
    if skin_box is not None:
        s.skin = skinned_quad(root)
        render.append(s.skin)
        if skin_box:
            model.setBBox((-1, -1, -1, 20, 20, 20))
    for node in render:
        assert model.addRenderNode(node) == ""

    s.hull = pykov.ShellNode("hull")
    s.hull.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0])
    s.hull.setIndices([0, 1, 2, 0, 3, 2])
    s.hull.setControlNode(s.moved)
    model.addShellNode(s.hull)
    s.lines = pykov.SegmentsNode("lines")
    s.lines.set([((0, 0, 0), (1, 1, 1))])
    s.lines.setControlNode(s.moved)
    model.addSegmentsNode(s.lines)
    s.lamp = pykov.OmniLight("lamp")
    s.distance = pykov.PropertyFloat(2.0)
    s.lamp.setDistance(s.distance)
    s.lamp.setControlNode(s.folded)
    model.addLight(s.lamp)
    s.hub = pykov.Connector("hub")
    s.hub.setControlNode(s.folded)
    model.addConnector(s.hub)
    return s


def skinned_quad(root):
    bone = root.addChild(pykov.Bone("bone"))
    node = textured_quad(bone, "skin")
    node.setTwoSided(True)
    block = pykov.BoneBlock()
    block.setBoneWeights([1, 0, 0, 0] * 4)
    block.setBoneIndices([0, 0, 0, 0] * 4)
    block.setBones([bone])
    block.setBoneNames(["bone"])
    node.addBlock(block)
    return node


# Each case: the saves and edits made on one model, returning the file of
# its last save, and the options of scene() that build the final state.
def same_model_twice(version):
    def run(tmp_path):
        s = scene(pykov.Model())
        first = save(s.model, tmp_path / "first.kov", version)
        assert save(s.model, tmp_path / "second.kov", version) == first
        return first
    return run, {}


def other_generation_first(version):
    other = 30 - version

    def run(tmp_path):
        s = scene(pykov.Model())
        save(s.model, tmp_path / "other.kov", other)
        return save(s.model, tmp_path / "last.kov", version)
    return run, {}


def refused_saves_first(version):
    def run(tmp_path):
        s = scene(pykov.Model(), flat=True)
        path = tmp_path / "refused.kov"
        assert s.model.save(str(path), version) == "Nodes having zero normals: flat"
        # The fix: normals of their own length, and the node built again.
        s.flat.setNormals(QUAD_NORMALS + [0, 0, 1])
        assert s.model.addRenderNode(s.flat) == ""
        missing = tmp_path / "no" / "such" / "dir.kov"
        for _ in range(3):
            assert s.model.save(str(missing), version) == f"Can't open {missing}"
        assert s.model.save(str(path), 30) == "Unsupported version 30"
        assert not path.exists()
        return save(s.model, path, version)
    return run, {"flat": False}


def bounding_box_retry(version):
    def run(tmp_path):
        s = scene(pykov.Model(), skin_box=False)
        path = tmp_path / "skin.kov"
        assert s.model.save(str(path), version) == "if the model has bones, then you need to set a bounding box."
        s.model.setBBox((-1, -1, -1, 20, 20, 20))
        return save(s.model, path, version)
    return run, {"skin_box": True}


def merged_node_edited_and_added_again(version):
    def run(tmp_path):
        s = scene(pykov.Model())
        save(s.model, tmp_path / "merged.kov", version)
        s.twin.setColor(*RED)
        assert s.model.addRenderNode(s.twin) == ""
        assert s.model.addRenderNode(s.two_sided) == ""
        return save(s.model, tmp_path / "edited.kov", version)
    return run, {"twin": RED}


def leaf_on_a_folded_transform(version):
    def run(tmp_path):
        s = scene(pykov.Model())
        save(s.model, tmp_path / "folded.kov", version)
        late = colour("late", s.folded, RED, dx=12)
        assert s.model.addRenderNode(late) == ""
        return save(s.model, tmp_path / "late.kov", version)
    return run, {"late": True}


def empty_animated_set_filled_later(version):
    def run(tmp_path):
        s = scene(pykov.Model(), filled_beacons=False)
        save(s.model, tmp_path / "empty.kov", version)
        fill(s.beacons)
        return save(s.model, tmp_path / "filled.kov", version)
    return run, {"filled_beacons": True}


CASES = [same_model_twice, other_generation_first, refused_saves_first, bounding_box_retry,
         merged_node_edited_and_added_again, leaf_on_a_folded_transform, empty_animated_set_filled_later]


@pytest.mark.parametrize("version", [10, 20])
@pytest.mark.parametrize("case", CASES, ids=[c.__name__ for c in CASES])
def test_a_save_writes_the_model_as_it_stands(tmp_path, case, version):
    run, final = case(version)
    written = run(tmp_path)
    model = pykov.Model()
    kept = scene(model, **final)
    assert written == save(model, tmp_path / "fresh.kov", version)
    del kept


# Saves of one large mesh in a fresh interpreter whose address space is
# limited, save after save, to MARGINS MiB above what it uses once the model
# is built. It prints what each save gave (its text, or "MemoryError"), then
# whether a save with memory to spare succeeds, whether a fresh model saved
# once succeeds, whether the two files are equal and whether no model object
# is left. No failed save leaves a model object behind.
LIMITED_SAVES = textwrap.dedent("""
    import gc, resource, sys
    import numpy as np
    import pykov

    pykov.init()
    start = pykov.get_num_alived_objects()
    model = pykov.Model()
    node = mesh(model)
    gc.collect()
    built = pykov.get_num_alived_objects()
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    outcomes = []
    for margin in MARGINS:
        used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (margin << 20), hard))
        try:
            outcomes.append(model.save(sys.argv[1], 10))
        except MemoryError:
            outcomes.append("MemoryError")
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        assert pykov.get_num_alived_objects() == built, margin
    print(outcomes)
    print(model.save(sys.argv[1], 10) == "")
    fresh = pykov.Model()
    again = mesh(fresh)
    print(fresh.save(sys.argv[2], 10) == "")
    print(open(sys.argv[1], "rb").read() == open(sys.argv[2], "rb").read())
    del model, node, fresh, again
    gc.collect()
    print(pykov.get_num_alived_objects() == start)
    pykov.deinit()
""")


def limited_saves(tmp_path, prelude, **options):
    """Runs LIMITED_SAVES after prelude (which defines mesh and MARGINS):
    the outcomes of the limited saves, the four checks that follow them, and
    the interpreter's run."""
    code = f"import sys; sys.argv[1:] = [{str(tmp_path / 'a.kov')!r}, {str(tmp_path / 'b.kov')!r}]\n"
    done = run_python(code + textwrap.dedent(prelude) + LIMITED_SAVES, timeout=300, **options)
    assert done.returncode == 0, done.stderr[-3000:]
    lines = done.stdout.splitlines()
    if lines == ["sanitized"]:
        pytest.skip("the address space of a sanitized build can't be limited")
    assert lines[1:] == ["True"] * 4, done.stderr[-3000:]
    return ast.literal_eval(lines[0]), done


# Saves that run out of memory part of the way, then one with memory enough:
# the limits grow so that the saves fail at different places (the back faces
# of a large two-sided mesh, the weld, the writer).
def test_a_save_after_ones_that_ran_out_of_memory(tmp_path):
    outcomes, done = limited_saves(tmp_path, """
        import sys
        import numpy as np
        import pykov

        if "libasan" in open("/proc/self/maps").read():
            print("sanitized")  # the sanitizer's own reservations leave no room to limit
            sys.exit(0)

        MARGINS = (2, 4, 8, 12, 16, 24, 32, 48, 64, 96)

        def mesh(model):
            # 10^5 triangles of their own corners, seen from both sides.
            corners = np.random.default_rng(7).random((300000, 3), dtype=np.float32)
            block = pykov.BaseBlock()
            block.setPositions(corners.reshape(-1))
            block.setNormals(np.tile(np.float32([0, 0, 1]), 300000))
            block.setAlbedoMapUV(corners[:, :2].reshape(-1))
            block.setAlbedoMap("paint.dds")
            node = pykov.PBRNode("mesh", "paint")
            node.addBlock(block)
            node.setIndices(np.arange(300000, dtype=np.uint32))
            node.setTwoSided(True)
            node.setControlNode(model.getRootTransform().addChild(pykov.Transform("folded")))
            assert model.addRenderNode(node) == ""
            return node
    """)
    assert "MemoryError" in outcomes, done.stderr[-3000:]


# A save whose weld runs out of memory on the task system's workers raises
# MemoryError, as a shortage on the calling thread does; the model stays as
# it was, and a save with memory to spare writes what a fresh model saved
# once writes. The limit is a little above what the interpreter uses once
# the model is built.
def test_a_weld_out_of_memory_raises_memory_error(tmp_path):
    # A sanitized build's allocator gives no memory rather than ending the process.
    options = os.environ.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1"
    outcomes, done = limited_saves(tmp_path, """
        import numpy as np
        import pykov

        MARGINS = (1, 4, 16)

        def mesh(model):
            # A million distinct corners: the weld's arrays of them are the
            # largest blocks a save asks for before the writer's.
            n = 999999
            node = pykov.ColorNode("mesh", "paint")
            node.setPositions(np.random.default_rng(7).random(3 * n, dtype=np.float32))
            node.setNormals(np.tile(np.float32([0, 0, 1]), n))
            node.setIndices(np.arange(n, dtype=np.uint32))
            node.setColor(0, 1, 0)
            node.setControlNode(model.getRootTransform())
            assert model.addRenderNode(node) == ""
            return node
    """, env={"ASAN_OPTIONS": options})
    assert outcomes[0] == "MemoryError" and set(outcomes) <= {"MemoryError", ""}, outcomes
    # Memory ran out on the workers only; nothing is logged as unhandled.
    shortages = [line for line in done.stderr.splitlines() if "out of memory in ko_malloc" in line.lower()]
    assert shortages and all("(GlobalThreadPoolBelowNormal-" in line for line in shortages), shortages
    assert "Unhandled exception" not in done.stderr
