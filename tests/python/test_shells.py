"""The shell and segments node classes from Python."""
import gc
import weakref

import pytest

import kov10
import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")


def test_reprs_and_classes():
    assert repr(pykov.ShellNode("hull")) == "pykov::ShellNode(hull)"
    assert repr(pykov.SegmentsNode("lines")) == "pykov::SegmentsNode(lines)"
    assert repr(pykov.ShellNode(b"")) == "pykov::ShellNode()"
    assert not isinstance(pykov.ShellNode("s"), pykov.IRenderNode)


def saved(tmp_path, shell=None, segments=None):
    """The generation-10 file of a model holding the given nodes under its root."""
    model = pykov.Model()
    if shell:
        shell.setControlNode(model.getRootTransform())
        model.addShellNode(shell)
    if segments:
        segments.setControlNode(model.getRootTransform())
        model.addSegmentsNode(segments)
    path = tmp_path / "m.kov"
    assert model.save(str(path), 10) == ""
    return path.read_bytes()


def test_shell_data_converts_by_element(tmp_path):
    def shell(positions, indices):
        s = pykov.ShellNode("s")
        s.setPositions(positions)
        s.setIndices(indices)
        return s

    reference = saved(tmp_path, shell([0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0], [0, 1, 2]))
    # Any sequence of numbers; integers convert to floats.
    assert saved(tmp_path, shell((0, 0, 0, 1, 0, 0, 0, 1, 0), (0, 1, 2))) == reference
    assert saved(tmp_path, shell([0, 0, 0, 2, 0, 0, 0, 1, 0], [0, 1, 2])) != reference


def test_the_model_takes_the_data_of_the_last_build(tmp_path):
    shell = pykov.ShellNode("s")
    shell.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0])
    shell.setIndices([0, 1, 2])
    model = pykov.Model()
    shell.setControlNode(model.getRootTransform())
    model.addShellNode(shell)
    shell.setPositions([0, 0, 0, 2, 0, 0, 0, 2, 0])   # not built: the model keeps the first
    assert model.save(str(tmp_path / "a.kov"), 10) == ""
    first = pykov.ShellNode("s")
    first.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0])
    first.setIndices([0, 1, 2])
    assert saved(tmp_path, first) == (tmp_path / "a.kov").read_bytes()


@pytest.mark.parametrize("call", [
    lambda: pykov.ShellNode("s").setPositions("012"),
    lambda: pykov.ShellNode("s").setPositions([0, "1"]),
    lambda: pykov.ShellNode("s").setPositions(None),
    lambda: pykov.ShellNode("s").setIndices([-1]),
    lambda: pykov.ShellNode("s").setIndices([2 ** 32]),
    lambda: pykov.ShellNode("s").setIndices([1.0]),
    lambda: pykov.ShellNode("s").setControlNode(None),
    lambda: pykov.SegmentsNode("g").set([((0, 0, 0), (1, 2))]),
    lambda: pykov.SegmentsNode("g").set([((0, 0, 0),)]),
    lambda: pykov.SegmentsNode("g").set(None),
    lambda: pykov.SegmentsNode("g").setControlNode(pykov.ShellNode("s")),
    lambda: pykov.SegmentsNode(None),
])
def test_arguments_that_fit_no_signature(call):
    with pytest.raises(TypeError):
        call()


def test_segments_set_replaces_and_clears(tmp_path):
    one = pykov.SegmentsNode("g")
    one.set([((5, 5, 5), (6, 6, 6)), [[7, 7, 7], [8, 8, 8]]])
    one.set([((0, 0, 0), (1, 2, 3))])
    other = pykov.SegmentsNode("g")
    other.set([((0.0, 0.0, 0.0), (1.0, 2.0, 3.0))])
    assert saved(tmp_path, segments=one) == saved(tmp_path, segments=other)
    # Cleared segments leave an empty node, which the save drops.
    one.set([])
    cleared = saved(tmp_path, segments=one)
    assert pykov.Model().save(str(tmp_path / "e.kov"), 10) == ""
    assert cleared == (tmp_path / "e.kov").read_bytes()


def test_shell_and_segments_records_of_generation_10(tmp_path):
    model = pykov.Model()
    root = model.getRootTransform()
    shell = pykov.ShellNode("hull")
    shell.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0])  # the fourth repeats the second
    shell.setIndices([0, 1, 2, 0, 3, 2])
    shell.setControlNode(root)
    model.addShellNode(shell)
    segments = pykov.SegmentsNode("lines")
    segments.set([((0, 0, 0), (1, 2, 3)), ((4, 5, 6), (7, 8, 9))])
    segments.setControlNode(root)
    model.addSegmentsNode(segments)
    path = tmp_path / "shells.kov"
    assert model.save(str(path), 10) == ""

    written = kov10.read(path.read_bytes())
    hull, lines = written.categories["SHELL_NODES"]
    assert (hull.cls, hull.name, lines.cls, lines.name) == ("model::ShellNode", "hull", "model::SegmentsNode", "lines")
    assert written.tree[hull.control].name == written.tree[lines.control].name == "root"
    assert hull.vertex_format == [3] + [0] * 26  # POSITION0 of three components
    # The save welds the repeated corner.
    assert hull.vertices == [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    assert (hull.primitive, hull.indices) == (5, [0, 1, 2, 0, 1, 2])
    assert lines.segments == [(0, 0, 0, 1, 2, 3), (4, 5, 6, 7, 8, 9)]


TRIANGLE = [0, 0, 0, 1, 0, 0, 0, 1, 0]


@pytest.mark.parametrize("positions, indices, problem", [
    (TRIANGLE, [0, 1, 2, 0], "Index count isn't a multiple of 3."),
    (TRIANGLE, [0, 1, 2, 2, 1, 3], "Index 3 is out of range."),
    ([0, 0, 0, 1, float("nan"), 0, 0, 1, 0], [0, 1, 2], "Non-finite value in POSITION0."),
    (TRIANGLE + [1], [0, 1, 2], "POSITION0 count isn't a multiple of 3."),
], ids=["index count", "index range", "NaN", "partial vertex"])
def test_malformed_shells_raise_and_file_nothing(tmp_path, positions, indices, problem):
    model = pykov.Model()
    shell = pykov.ShellNode("hull")
    shell.setPositions(positions)
    shell.setIndices(indices)
    shell.setControlNode(model.getRootTransform())
    with pytest.raises(RuntimeError) as raised:
        model.addShellNode(shell)
    assert str(raised.value) == problem
    # Nothing was filed: the model saves as an empty one, every time.
    empty = saved(tmp_path)
    path = tmp_path / "refused.kov"
    for _ in range(2):
        assert model.save(str(path), 10) == ""
        assert path.read_bytes() == empty
    # Mended, the same shell is taken.
    shell.setPositions(TRIANGLE)
    shell.setIndices([0, 1, 2])
    model.addShellNode(shell)
    assert model.save(str(path), 10) == ""
    [hull] = kov10.read(path.read_bytes()).categories["SHELL_NODES"]
    assert (hull.name, hull.vertices, hull.indices) == ("hull", [(0, 0, 0), (1, 0, 0), (0, 1, 0)], [0, 1, 2])
