"""How long the objects of a script live: ties the cycle collector sees, the
subtrees a model leaves whole when it ends, deletion in any order, long
chains, and the calls that must refuse rather than crash."""
import gc
import itertools
import textwrap
import weakref

import pytest

import kov10
import pykov
from api_table import CALLABLES, CLASSES
from conftest import run_python

pytestmark = pytest.mark.usefixtures("no_leaks")

SHIFTED = [(1, 0, 0, 2), (0, 1, 0, 3), (0, 0, 1, 4), (0, 0, 0, 1)]


# ---------------------------------------------------------------- deletion orders

def model_with_held_nodes():
    """A model whose root holds a transform holding a bone, a connector on the
    bone and a light on the transform, the script holding every object."""
    model = pykov.Model()
    parent = model.getRootTransform().addChild(pykov.Transform("parent", SHIFTED))
    child = parent.addChild(pykov.Bone("child"))
    hub = pykov.Connector("hub")
    hub.setControlNode(child)
    model.addConnector(hub)
    lamp = pykov.OmniLight("lamp")
    lamp.setControlNode(parent)
    model.addLight(lamp)
    return {"model": model, "parent": parent, "child": child, "hub": hub, "lamp": lamp}


@pytest.mark.parametrize("order", list(itertools.permutations(["model", "parent", "child", "hub", "lamp"])),
                         ids="-".join)
def test_every_deletion_order_ends_with_nothing_left(order, tmp_path):
    before = pykov.get_num_alived_objects()
    held = model_with_held_nodes()
    for step, name in enumerate(order):
        del held[name]
        if step % 2:
            gc.collect()
        # What is left still works: the nodes are whole, the model saves.
        assert all(repr(obj).startswith("pykov::") for obj in held.values())
        if "model" in held:
            assert held["model"].save(str(tmp_path / "m.kov"), 10) == ""
        if "parent" in held and "child" in held:
            with pytest.raises(ValueError, match="under itself"):
                held["child"].addChild(held["parent"])
    gc.collect()
    assert pykov.get_num_alived_objects() == before


# ---------------------------------------------------------------- subtrees outlive their model

def saved(model, path):
    assert model.save(str(path), 10) == ""
    return path.read_bytes()


def part():
    """A transform with a transform below it and a plain node below that,
    and a connector on the plain node: the script keeps the top and the
    connector; the objects between live on through their parents' ties."""
    body = pykov.Transform("body", SHIFTED)
    point = body.addChild(pykov.Transform("wheel", SHIFTED)).addChild(pykov.Node("hub point"))
    hub = pykov.Connector("hub")
    hub.setControlNode(point)
    return body, hub


def variant_with(body, hub):
    model = pykov.Model()
    model.getRootTransform().addChild(body)
    model.addConnector(hub)
    return model


def test_a_held_subtree_is_saved_whole_in_the_next_model(tmp_path):
    body, hub = part()
    expected = saved(variant_with(*part()), tmp_path / "fresh.kov")
    # One model per variant, each saved and ending before the next is made;
    # one more that ends unsaved.
    for variant in range(3):
        assert saved(variant_with(body, hub), tmp_path / f"v{variant}.kov") == expected, f"variant {variant}"
        gc.collect()
    variant_with(body, hub)
    gc.collect()
    assert saved(variant_with(body, hub), tmp_path / "last.kov") == expected


# ---------------------------------------------------------------- loops through Python attributes

class Part(pykov.Transform):
    def __init__(self, name, model):
        super().__init__(name)
        self.model = model


class Paint(pykov.BaseBlock):
    def __init__(self, node):
        super().__init__()
        self.node = node


class Scene(pykov.Model):
    def __init__(self):
        super().__init__()
        self.root = self.getRootTransform()


class Child(pykov.Node):
    def __init__(self, name, parent):
        super().__init__(name)
        self.parent = parent
        parent.addChild(self)


def node_holding_its_model():
    model = pykov.Model()
    part = model.getRootTransform().addChild(Part("part", model))
    hub = pykov.Connector("hub")
    hub.setControlNode(part)
    model.addConnector(hub)
    return [model, part, hub]


def block_holding_its_node():
    node = pykov.PBRNode("mesh", "paint")
    block = Paint(node)
    node.addBlock(block)
    return [node, block]


def model_holding_its_root():
    scene = Scene()
    scene.root.addChild(pykov.Bone("b"))
    return [scene, scene.root]


def node_holding_its_parent():
    parent = pykov.Node("parent")
    return [parent, Child("child", parent)]


def bone_list_holding_its_block():
    block = pykov.BoneBlock()
    bones = [pykov.Bone("b")]
    block.setBones(bones)
    bones.append(block)
    return [block, bones[0]]


@pytest.mark.parametrize("build", [node_holding_its_model, block_holding_its_node, model_holding_its_root,
                                   node_holding_its_parent, bone_list_holding_its_block],
                         ids=lambda build: build.__name__)
def test_a_loop_through_a_python_attribute_ends_at_the_next_collection(build):
    seen = [weakref.ref(obj) for obj in build()]
    gc.collect()
    assert [s() for s in seen] == [None] * len(seen)


def test_a_refused_bone_list_ties_nothing():
    model = pykov.Model()
    block = pykov.BoneBlock()
    bones = type("Bones", (list,), {})([model.getRootTransform(), pykov.Bone("bone")])
    with pytest.raises(RuntimeError):
        block.setBones(bones)
    # Nothing refers to them: they end without a collection.
    seen = weakref.ref(model), weakref.ref(bones)
    del model, bones
    assert [s() for s in seen] == [None, None]


# ---------------------------------------------------------------- in a fresh interpreter

def run_clean(code, timeout=300):
    done = run_python(textwrap.dedent(code), timeout=timeout)
    assert done.returncode == 0, done.stderr[-3000:]
    return done.stdout


def test_a_node_subclass_holding_its_model_ends_cleanly_twice_and_at_exit():
    assert run_clean("""
        import pykov

        class Part(pykov.Transform):
            def __init__(self, name, model):
                super().__init__(name)
                self.model = model

        def build():
            model = pykov.Model()
            part = Part("part", model)
            model.getRootTransform().addChild(part)
            part.addChild(pykov.Bone("bone"))
            return part

        build()
        build()
        print(pykov.get_num_alived_objects())
        # The same objects kept as globals end as the interpreter exits.
        model = pykov.Model()
        part = Part("part", model)
        model.getRootTransform().addChild(part)
        bone = part.addChild(pykov.Bone("bone"))
    """) == "0\n"


def test_a_chain_of_a_million_node_objects_ends_without_deep_recursion():
    # On the main thread, then on a thread whose stack is small.
    assert run_clean("""
        import threading, pykov

        def chain():
            top = pykov.Node("top")
            node = top
            for _ in range(1000000):
                node = node.addChild(pykov.Node("n"))
            del node
            assert pykov.get_num_alived_objects() == 1000001
            del top
            print(pykov.get_num_alived_objects())

        chain()
        threading.stack_size(256 * 1024)
        worker = threading.Thread(target=chain)
        worker.start()
        worker.join()
    """, timeout=1800) == "0\n0\n"  # minutes against a sanitized module on a busy machine


# The interpreter defers the end of an object released 49 lists deep (its
# "trashcan"): the root object's end has begun, but it is still in memory
# while the release goes on. Whatever asks for the root meanwhile gets a new
# object that works and keeps the model alive.
DEFERRED = textwrap.dedent("""
    import os, sys, threading, time, pykov

    def deep(obj):
        for _ in range(49):
            obj = [obj]
        return obj

    start = pykov.get_num_alived_objects()
""")


def run_deferred(code):
    return run_clean(DEFERRED + textwrap.dedent(code))


def test_the_root_asked_for_by_a_del_while_its_object_ends():
    assert run_deferred("""
        asked = []

        class Ask:
            def __init__(self, model):
                self.model = model

            def __del__(self):
                asked.append(self.model.getRootTransform())

        for _ in range(200):
            # A list releases its items from the last: the root object's end
            # is deferred, then Ask's __del__ runs.
            model = pykov.Model()
            held = [Ask(model), deep(model.getRootTransform())]
            del model, held
            root = asked.pop()
            # New objects would take the memory of an ended one.
            others = [pykov.Node("other") for _ in range(20)]
            assert root.getName() == "root", root.getName()
            assert root.addChild(pykov.Bone("bone")).getName() == "bone"
            del root, others
        print(pykov.get_num_alived_objects() == start)
    """) == "True\n"


def test_the_root_asked_for_by_another_thread_while_its_object_ends():
    # Closing the file lets the other thread run in the middle of the release.
    assert run_deferred("""
        model = pykov.Model()
        done = threading.Event()
        names = set()

        def ask():
            while not done.is_set():
                names.add(model.getRootTransform().getName())

        asker = threading.Thread(target=ask)
        asker.start()
        sys.setswitchinterval(1e-6)
        end = time.monotonic() + 1
        for _ in range(30000):
            held = [open(os.devnull, "wb"), deep(model.getRootTransform())]
            del held
            if time.monotonic() > end:
                break
        done.set()
        asker.join()
        root = model.getRootTransform()
        del model
        print(sorted(names), root.addChild(pykov.Node("child")).getName())
        del root
        print(pykov.get_num_alived_objects() == start)
    """) == "['root'] child\nTrue\n"


def ancestor_inits():
    """(class, ancestor, the ancestor's first constructor's arguments) for
    every class and each of its ancestors."""
    bases = {name: base for name, base, _ in CLASSES}
    first_init = {owner: lines[0] for owner, attr, lines in CALLABLES if attr == "__init__"}
    cases = []
    for name, base, _ in CLASSES:
        while base is not None:
            cases.append((name, base, ("x",) if "arg0: str" in first_init[base] else ()))
            base = bases[base]
    return cases


def test_a_base_init_on_an_instance_of_another_class_raises_type_error():
    # Every ancestor's __init__ on an instance made with __new__; then a
    # subclass calling its grandparent's __init__.
    cases = ancestor_inits()
    out = run_clean(f"""
        import pykov

        for name, ancestor, args in {cases!r}:
            obj = getattr(pykov, name).__new__(getattr(pykov, name))
            try:
                getattr(pykov, ancestor).__init__(obj, *args)
            except TypeError as error:
                print(error)

        class Wheel(pykov.Transform):
            def __init__(self, name):
                super(pykov.Transform, self).__init__(name)

        try:
            Wheel("w")
        except TypeError as error:
            print(error)
        # The class's own __init__ still works on such an instance.
        obj = pykov.Transform.__new__(pykov.Transform)
        try:
            pykov.Node.__init__(obj, "x")
        except TypeError:
            pass
        obj.__init__("late")
        print(pykov.Node("parent").addChild(obj).getName())
    """)
    assert out.splitlines() == [
        f"pykov.{ancestor}.__init__() can't initialise a pykov.{name} instance: only pykov.{name}.__init__ can"
        for name, ancestor, _ in cases] + [
        "pykov.Node.__init__() can't initialise a Wheel instance: only pykov.Transform.__init__ can",
        "late",
    ]


def test_integer_parameters_refuse_every_kind_of_float(tmp_path):
    out = run_clean(f"""
        import decimal, fractions, os
        import numpy as np
        import pykov

        path = {str(tmp_path / "m.kov")!r}
        for version in (np.float32(10.7), np.float64(10.0), 10.0, fractions.Fraction(7, 2),
                        decimal.Decimal(10)):
            try:
                pykov.Model().save(path, version)
            except TypeError:
                print("refused", type(version).__name__, os.path.exists(path))
        node = pykov.PBRNode("mesh", "paint")
        for number in (fractions.Fraction(7, 2), np.float32(3), 3.0):
            try:
                node.setDecalId(number)
            except TypeError:
                print("refused", type(number).__name__)
        # Integers of any kind are taken.
        print(pykov.Model().save(path, np.uint16(10)) == "", pykov.Model().save(path, True + 9) == "")
    """)
    assert out.splitlines() == [
        "refused float32 False", "refused float64 False", "refused float False", "refused Fraction False",
        "refused Decimal False", "refused Fraction", "refused float32", "refused float", "True True"]
