"""The transform-tree node classes from Python: construction, matrices,
controls, trees and the lifetime of what a script drops."""
import gc
import weakref

import pytest

import kov10
import pykov

pytestmark = pytest.mark.usefixtures("no_leaks")

IDENTITY = [(1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1)]

NODE_CLASSES = [
    (pykov.Node, ()),
    (pykov.Transform, ()),
    (pykov.Transform, (IDENTITY,)),
    (pykov.Lod, ([10.0, 20.0],)),
    (pykov.NumberRoot, ()),
    (pykov.VisibilityNode, ()),
    (pykov.AnimationNode, ()),
    (pykov.Bone, ()),
    (pykov.Bone, (IDENTITY,)),
]


@pytest.mark.parametrize("cls, extra", NODE_CLASSES)
def test_construction_names_and_repr(cls, extra):
    node = cls("wheel", *extra)
    assert isinstance(node, pykov.Node)
    assert node.getName() == "wheel"
    assert repr(node) == f"pykov::{cls.__name__}(wheel)"
    assert repr(cls(b"bytes", *extra)) == f"pykov::{cls.__name__}(bytes)"
    assert repr(cls("", *extra)) == f"pykov::{cls.__name__}()"
    assert cls("h\u00e9", *extra).getName() == "h\u00e9"
    with pytest.raises(TypeError):
        cls(None, *extra)
    with pytest.raises(AttributeError):
        node.extra = 1


def test_matrices_take_four_rows_of_four_numbers():
    rows = [(1, 0, 0, 5), (0, 1, 0, 6), (0, 0, 1, 7), (0, 0, 0, 1)]
    transform = pykov.Transform("t", rows)       # integers take the matrix overload
    transform.setMatrix([list(r) for r in rows])  # rows may be any sequence
    transform.setMatrix(rows + [(9, 9, 9, 9)])    # rows past the fourth are not read
    bone = pykov.Bone("b", rows)
    bone.setMatrix(rows)
    bone.setInvertedBaseBoneMatrix(rows)
    pykov.AnimationNode("a").setBaseMatrix(rows)
    for wrong in ([(1, 0, 0)] * 4, [(1, 0, 0, 0, 0)] * 4, "abcd", [("a", 0, 0, 0)] * 4, None):
        with pytest.raises(TypeError):
            transform.setMatrix(wrong)
        with pytest.raises(TypeError):
            pykov.Transform("t", wrong)


@pytest.mark.parametrize("call", [
    lambda rows: pykov.Transform("t", rows),
    lambda rows: pykov.Transform("t").setMatrix(rows),
    lambda rows: pykov.Bone("b", rows),
    lambda rows: pykov.Bone("b").setMatrix(rows),
    lambda rows: pykov.Bone("b").setInvertedBaseBoneMatrix(rows),
    lambda rows: pykov.AnimationNode("a").setBaseMatrix(rows),
])
@pytest.mark.parametrize("count", [0, 1, 3])
def test_short_matrix_raises_value_error(call, count):
    with pytest.raises(ValueError, match=f"^Matrix needs 4 rows, got {count}.$"):
        call(IDENTITY[:count])


def test_lod_takes_any_list_of_numbers():
    pykov.Lod("lod", [])
    pykov.Lod("lod", (3, 1.5))
    with pytest.raises(TypeError):
        pykov.Lod("lod", "12")
    with pytest.raises(TypeError):
        pykov.Lod("lod", None)


def test_number_root_controls():
    root = pykov.NumberRoot("n")
    root.setControls([(2.7, 0.5, -3.0, 1.0)])
    root.setControls([])
    for bad, text in [((float("nan"), 0, 0, 0), "Non-finite value in controls."),
                      ((0, float("inf"), 0, 0), "Non-finite value in controls."),
                      ((3e9, 0, 0, 0), "Control value 3000000000 is outside the 32-bit range.")]:
        with pytest.raises(ValueError) as raised:
            root.setControls([(1, 1, 1, 1), bad])
        assert str(raised.value) == text
    with pytest.raises(TypeError):
        root.setControls([(1, 2, 3)])


def test_visibility_arguments_convert_by_element():
    node = pykov.VisibilityNode("v")
    node.setArguments([(3, [(0.0, 1.0)]), (1, []), (0xFFFFFFFF, [(0, 0), (0.5, 1)])])
    node.setArguments([])
    for wrong in ([(-1, [])], [(2 ** 32, [])], [(1.0, [])], [(1, [(0, 1, 2)])], [(1,)]):
        with pytest.raises(TypeError):
            node.setArguments(wrong)


def test_animation_tracks():
    node = pykov.AnimationNode("a")
    node.setPositionAnimation([(3, [(0, (0, 0, 0)), (1, (2, 2, 2))]), (3, [])])
    node.setRotationAnimation([(1, [(0, (1, 0, 0, 0))])])
    node.setScaleAnimation([(2, [(0.5, [1, 1, 1])])])
    with pytest.raises(TypeError):
        node.setRotationAnimation([(1, [(0, (0, 0, 1))])])
    with pytest.raises(TypeError):
        node.setPositionAnimation([(-1, [])])
    for bad in (float("nan"), float("inf")):
        with pytest.raises(ValueError, match="^Non-finite value in key times.$"):
            node.setScaleAnimation([(2, [(bad, (1, 1, 1))])])


def test_add_child_returns_the_same_object():
    root = pykov.Node("root")
    transform = pykov.Transform("t")
    assert root.addChild(transform) is transform
    bone = pykov.Bone("b")
    assert root.addChild(transform).addChild(bone) is bone
    # A child made inline comes back as its own class.
    child = root.addChild(pykov.AnimationNode("anim"))
    assert type(child) is pykov.AnimationNode
    assert child.getName() == "anim"


def test_add_child_refuses_none_and_cycles():
    a, b, c = pykov.Node("a"), pykov.Node("b"), pykov.Node("c")
    a.addChild(b).addChild(c)
    with pytest.raises(TypeError):
        a.addChild(None)
    with pytest.raises(TypeError):
        pykov.Node.addChild(None, a)
    for parent in (a, b, c):
        with pytest.raises(ValueError, match="^A node can't be added under itself or one of its descendants.$"):
            parent.addChild(a)
    # Moving a subtree elsewhere is fine.
    pykov.Node("other").addChild(b)
    c.addChild(a)


def test_a_models_root_stays_the_root_of_its_tree(tmp_path):
    model, other = pykov.Model(), pykov.Model()
    root = model.getRootTransform()
    inside = root.addChild(pykov.Transform("inside"))
    hub = pykov.Connector("hub")
    hub.setControlNode(inside)
    model.addConnector(hub)
    for parent in (pykov.Node("free"), inside, other.getRootTransform()):
        with pytest.raises(ValueError, match="^A model's root node can't be added under another node.$"):
            parent.addChild(root)
    # The file's tree still starts at the root.
    assert model.save(str(tmp_path / "m.kov"), 10) == ""
    saved = kov10.read((tmp_path / "m.kov").read_bytes())
    assert (saved.tree[0].name, saved.tree[0].parent) == ("root", kov10.NO_LINK)
    # A refused call ties nothing, so the model ends once the script drops it.
    seen = weakref.ref(model)
    del model, root, inside, hub, other
    gc.collect()
    assert seen() is None


def test_a_save_leaves_the_tree_and_its_ties_as_they_were(tmp_path):
    model = pykov.Model()
    root = model.getRootTransform()
    kept = root.addChild(pykov.Bone("kept"))
    hub = pykov.Connector("hub")
    hub.setControlNode(kept)
    model.addConnector(hub)
    # Nothing hangs on these two: the save leaves them out of the file, and
    # in the tree.
    bone = root.addChild(pykov.Bone("b"))
    below = bone.addChild(pykov.Transform("t"))
    assert model.save(str(tmp_path / "m.kov"), 10) == ""
    assert [kept.getName(), bone.getName(), below.getName()] == ["kept", "b", "t"]
    # Every node in the tree keeps its object alive through its parent, and
    # the tree still refuses a loop.
    with pytest.raises(ValueError):
        below.addChild(bone)
    held = [weakref.ref(node) for node in (kept, bone, below)]
    del kept, bone, below
    gc.collect()
    assert all(h() is not None for h in held)
    del model, root, hub
    gc.collect()
    assert [h() for h in held] == [None, None, None]


def test_a_model_that_ends_leaves_the_subtrees_of_live_objects_whole():
    model = pykov.Model()
    upper = model.getRootTransform().addChild(pykov.Bone("upper"))
    lower = upper.addChild(pykov.Node("lower"))
    lower.addChild(pykov.Transform("lowest"))
    del model
    gc.collect()
    # lower, and lowest below it (whose object upper and lower hold), are still below upper.
    with pytest.raises(ValueError, match="under itself or one of its descendants"):
        lower.addChild(upper)
    # A loop of a former parent and its former child ends at the next collection.
    pykov.Node("elsewhere").addChild(lower)
    lower.addChild(upper)
    seen = weakref.ref(upper), weakref.ref(lower)
    del upper, lower
    gc.collect()
    assert [s() for s in seen] == [None, None]


def test_a_child_outlives_the_parent_it_was_given_to():
    parent = pykov.Node("parent")
    parent.addChild(pykov.Transform("kept"))
    gc.collect()
    # The only reference to the child is the parent's.
    assert pykov.get_num_alived_objects() >= 2
    kept = parent.addChild(pykov.Node("second"))
    del parent
    gc.collect()
    assert kept.getName() == "second"
    kept.addChild(pykov.Node("grandchild"))


@pytest.mark.parametrize("depth", [1, 2, 50])
def test_dropped_trees_end(depth):
    before = pykov.get_num_alived_objects()
    top = pykov.Node("top")
    node = top
    for i in range(depth):
        node = node.addChild(pykov.Transform(f"n{i}"))
        node.addChild(pykov.Bone(f"leaf{i}"))
    del node
    assert pykov.get_num_alived_objects() == before + 1 + 2 * depth
    del top
    gc.collect()
    assert pykov.get_num_alived_objects() == before


def test_a_kept_descendant_keeps_its_subtree():
    before = pykov.get_num_alived_objects()
    top = pykov.Node("top")
    middle = top.addChild(pykov.Node("middle"))
    middle.addChild(pykov.Node("below")).addChild(pykov.Node("deepest"))
    top.addChild(pykov.Node("sibling"))
    del top
    gc.collect()
    # top and sibling are gone; middle keeps its two descendants.
    assert pykov.get_num_alived_objects() == before + 3
    assert middle.getName() == "middle"
    pykov.Node("new parent").addChild(middle)
    del middle
    gc.collect()
    assert pykov.get_num_alived_objects() == before


def test_python_subclasses_are_accepted_as_nodes():
    class Wheel(pykov.Transform):
        pass

    root = pykov.Node("root")
    wheel = Wheel("w", IDENTITY)
    assert root.addChild(wheel) is wheel
    assert repr(wheel) == "pykov::Transform(w)"


def test_no_keyword_arguments():
    with pytest.raises(TypeError):
        pykov.Node(name="n")
    with pytest.raises(TypeError):
        pykov.Node("n").addChild(arg0=pykov.Node("c"))


def test_a_parent_holds_the_object_of_every_child_it_was_given():
    a, b = pykov.Node("a"), pykov.Node("b")
    child = pykov.Bone("child")
    seen = weakref.ref(child)
    a.addChild(child)
    del child
    gc.collect()
    assert seen() is not None          # held by a
    b.addChild(seen())                 # moved: held by a and b
    del b
    gc.collect()
    assert seen() is not None          # the tie of a is never undone
    with pytest.raises(ValueError):
        a.addChild(a)                  # refused: no tie
    ref_a = weakref.ref(a)
    del a
    gc.collect()
    assert (ref_a(), seen()) == (None, None)


def test_moving_nodes_back_and_forth_leaves_nothing_behind():
    before = pykov.get_num_alived_objects()
    a, b, root = pykov.Node("a"), pykov.Node("b"), pykov.Node("root")
    a.addChild(b)
    root.addChild(b)
    b.addChild(a)          # a under b after b left a: the ties follow
    a.addChild(pykov.Transform("t"))
    root.addChild(a)
    del a, b, root
    gc.collect()
    assert pykov.get_num_alived_objects() == before
