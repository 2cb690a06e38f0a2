"""The module's whole Python surface, row by row from api_table: classes and
their order, bases, signatures, docstrings, reprs, argument conversions,
None and keyword refusals, and the lifetime ties.
"""
import builtins
import collections.abc
import decimal
import fractions
import gc
import os
import re
import weakref

import numpy as np
import pytest

import pykov
from api_table import (BACKING_NAMES, CALLABLES, CLASSES, INT_KINDS, MODULE_FUNCTIONS, NESTED_CONVERSIONS, REPRS,
                       TIES, New)

pytestmark = pytest.mark.usefixtures("no_leaks")

BASES = {name: base for name, base, _ in CLASSES}
BY_BACKING = {backing: name for name, _, backing in CLASSES}
SIGNATURES = {(owner, attr): lines for owner, attr, lines in CALLABLES}
PARAM = re.compile(r"arg(\d+): (.*?)(?=, arg\d+: |\) -> )")
INT_RANGES = {"i32": (-2 ** 31, 2 ** 31 - 1), "u32": (0, 2 ** 32 - 1), "u8": (0, 255)}
INT_KIND = {(owner, attr, overload, index): kind for owner, attr, overload, index, kind in INT_KINDS}


# ---------------------------------------------------------------- helpers

def class_of(text):
    """The Python class name a class type text in a signature stands for."""
    return BY_BACKING[text] if text.startswith("pykov::") else text[len("pykov."):]


def params(signature):
    """The type texts of a signature's arguments after self."""
    return [text for _, text in PARAM.findall(signature)]


def result_of(signature):
    return signature.rsplit(") -> ", 1)[1]


def derived_classes(name):
    """The registered classes whose Python bases lead to `name`, in order."""
    found = []
    for cls, _, _ in CLASSES:
        base = BASES[cls]
        while base is not None and base != name:
            base = BASES[base]
        if base == name:
            found.append(cls)
    return found


def make(name):
    """A new object of a class, made with its first constructor's samples."""
    first = SIGNATURES[(name, "__init__")][0]
    return getattr(pykov, name)(*[sample(text) for text in params(first)])


def sample(text):
    """An argument of the given type text that converts without trouble."""
    if text == "str":
        return "x"
    if text == "int":
        return 1
    if text == "float":
        return 1.0
    if text == "bool":
        return True
    if text.startswith("Tuple["):
        return (0.0,) * text.count("float")
    if text.startswith("List[pykov"):
        return [make(class_of(text[len("List["):-1]))]
    if text.startswith("List["):
        return []
    if text == "list":
        return [make("Bone")]
    if text == "numpy.ndarray[numpy.float32]":
        return np.zeros(3, np.float32)
    if text == "numpy.ndarray[numpy.uint32]":
        return np.zeros(3, np.uint32)
    return make(class_of(text))


class Subclass(New):
    """Stands for a new object of a Python subclass of the named class."""


def resolve(value):
    """Replaces New placeholders by new objects, inside lists and tuples too."""
    if isinstance(value, Subclass):
        cls = type("Sub" + value.name, (getattr(pykov, value.name),), {})
        return cls(*[sample(text) for text in params(SIGNATURES[(value.name, "__init__")][0])])
    if isinstance(value, New):
        return make(value.name)
    if isinstance(value, list):
        return [resolve(v) for v in value]
    if isinstance(value, tuple):
        return tuple(resolve(v) for v in value)
    return value


def target(owner, attr):
    """The callable a row calls: a module function, a class (its
    constructor), or the method of a new object."""
    if owner == "":
        return getattr(pykov, attr)
    if attr == "__init__":
        return getattr(pykov, owner)
    return getattr(make(owner), attr)


class FailingItems(collections.abc.Sequence):
    """A sequence of the given length whose items cannot be read."""

    def __init__(self, length):
        self.length = length

    def __len__(self):
        return self.length

    def __getitem__(self, index):
        if index >= self.length:
            raise IndexError(index)
        raise ZeroDivisionError("item")


class FailingLength(collections.abc.Sequence):
    """A sequence whose length cannot be read."""

    def __len__(self):
        raise ZeroDivisionError("length")

    def __getitem__(self, index):
        return 0


class Index:
    """A number that converts only through __index__."""

    def __index__(self):
        return 3


def check_outcome(call, expected):
    if expected == "accepted":
        try:
            call()
        except TypeError as error:
            pytest.fail(f"the arguments were refused: {error}")
        except Exception:  # converted; what the operation made of them is not this table's
            pass
    else:
        with pytest.raises(getattr(builtins, expected)):
            call()


@pytest.fixture(autouse=True)
def only_new_objects_collected():
    """Runs before the live-object check: what exists before the row is
    moved out of the collector's view, so the check's collections walk only
    what the row makes. Every earlier row has already passed its own check."""
    gc.freeze()
    yield
    gc.unfreeze()


@pytest.fixture(autouse=True, scope="module")
def in_scratch_directory(tmp_path_factory):
    # Model.save given a sample path writes there.
    before = os.getcwd()
    os.chdir(tmp_path_factory.mktemp("scratch"))
    yield
    os.chdir(before)


# ---------------------------------------------------------------- classes

def test_module_functions_then_classes_in_registration_order():
    names = [name for name in vars(pykov) if not name.startswith("__")]
    functions = [name for name, _, _ in MODULE_FUNCTIONS]
    assert names[:len(functions)] == functions
    assert names[len(functions):] == [name for name, _, _ in CLASSES]


def own_attributes(owner):
    return [attr for o, attr, _ in CALLABLES if o == owner]


@pytest.mark.parametrize("name, base, backing", CLASSES, ids=[row[0] for row in CLASSES])
def test_class(name, base, backing):
    cls = getattr(pykov, name)
    assert cls.__module__ == "pykov"
    assert cls.__doc__ is None
    if base is None:
        assert [b.__name__ for b in cls.__bases__] == ["pybind11_object"]
    else:
        assert cls.__bases__ == (getattr(pykov, base),)
    # Methods, and no Python properties or other attributes of its own.
    own = sorted(attr for attr in vars(cls) if not attr.startswith("__") or attr in ("__init__", "__repr__"))
    assert own == sorted(own_attributes(name))


@pytest.mark.parametrize("name", [row[0] for row in CLASSES])
def test_instances_are_tracked_by_the_cycle_collector(name):
    instance = make(name)
    assert gc.is_tracked(instance)
    assert type(instance) in gc.get_referents(instance)


@pytest.mark.parametrize("name", [row[0] for row in CLASSES])
def test_instances_take_no_new_attributes_and_the_class_can_be_subclassed(name):
    with pytest.raises(AttributeError):
        make(name).someNewAttribute = 1
    cls = getattr(pykov, name)
    sub = type("Sub" + name, (cls,), {})
    first = SIGNATURES[(name, "__init__")][0]
    instance = sub(*[sample(text) for text in params(first)])
    assert isinstance(instance, cls)


# ---------------------------------------------------------------- signatures and docstrings

@pytest.mark.parametrize("name, signature, docstring", MODULE_FUNCTIONS, ids=[row[0] for row in MODULE_FUNCTIONS])
def test_module_function_documentation(name, signature, docstring):
    assert getattr(pykov, name).__doc__ == f"{signature}\n\n{docstring}\n"


@pytest.mark.parametrize("owner, attr, lines", CALLABLES, ids=[f"{o}.{a}" for o, a, _ in CALLABLES])
def test_signature(owner, attr, lines):
    doc = getattr(getattr(pykov, owner), attr).__doc__
    if len(lines) == 1:
        assert doc == lines[0] + "\n"
    else:
        numbered = "".join(f"\n{i}. {line}\n" for i, line in enumerate(lines, 1))
        assert doc == f"{attr}(*args, **kwargs)\nOverloaded function.\n{numbered}"


def inherited_callables():
    """(class, attribute, ancestor) for every callable a class reaches through
    its Python bases without registering its own."""
    rows = []
    for name, _, _ in CLASSES:
        own = set(own_attributes(name))
        ancestor = BASES[name]
        while ancestor is not None:
            for attr in own_attributes(ancestor):
                if attr not in own:
                    own.add(attr)
                    rows.append((name, attr, ancestor))
            ancestor = BASES[ancestor]
    return rows


INHERITED = inherited_callables()


@pytest.mark.parametrize("name, attr, ancestor", INHERITED, ids=[f"{n}.{a}" for n, a, _ in INHERITED])
def test_inherited_callable_keeps_the_signature_of_its_class(name, attr, ancestor):
    # Reached through a Python subclass, the callable is the ancestor's own:
    # its signature names the ancestor as self.
    assert getattr(getattr(pykov, name), attr).__doc__ == getattr(getattr(pykov, ancestor), attr).__doc__


@pytest.mark.parametrize("owner, attr, position, text", BACKING_NAMES,
                         ids=[f"{o}.{a}-{p}" for o, a, p, _ in BACKING_NAMES])
def test_backing_class_name_position(owner, attr, position, text):
    shown = getattr(getattr(pykov, owner), attr).__doc__.splitlines()[0]
    assert (result_of(shown) if position == "result" else params(shown)[position]) == text


# ---------------------------------------------------------------- reprs

@pytest.mark.parametrize("name, args, calls, text", REPRS, ids=[f"{r[0]}-{r[3]}" for r in REPRS])
def test_repr(name, args, calls, text):
    obj = getattr(pykov, name)(*args)
    for method, arguments in calls:
        getattr(obj, method)(*arguments)
    if text is None:
        assert "__repr__" not in vars(type(obj))
        assert re.fullmatch(rf"<pykov\.{name} object at 0x[0-9a-f]+>", repr(obj))
    else:
        assert repr(obj) == text


def test_a_built_pbr_node_prints_the_name_of_the_node_built_from_it():
    model, node, block = pykov.Model(), pykov.PBRNode("hull", "paint"), pykov.BaseBlock()
    block.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0])
    block.setNormals([0, 0, 1] * 3)
    block.setAlbedoMapUV([0, 0, 1, 0, 0, 1])
    block.setAlbedoMap("paint.dds")
    node.addBlock(block)
    node.setIndices([0, 1, 2])
    node.setControlNode(model.getRootTransform())
    assert repr(node) == "pykov::PBRNode(EMPTY PBRNode)"
    assert model.addRenderNode(node) == ""
    assert node.getName() == "hull"
    assert repr(node) == "pykov::PBRNode(hull)"


# ---------------------------------------------------------------- conversions

def variants(text, owner, attr, overload, index):
    """(label, value, outcome) for one argument of the given type text."""
    if text == "str":
        return [("str", "x", "accepted"), ("bytes", b"x", "accepted"), ("bytearray", bytearray(b"x"), "accepted"),
                ("None", None, "TypeError"), ("int", 1, "TypeError")]
    if text == "int":
        low, high = INT_RANGES[INT_KIND[(owner, attr, overload, index)]]
        return [("min", low, "accepted"), ("max", high, "accepted"), ("below", low - 1, "TypeError"),
                ("above", high + 1, "TypeError"), ("float", 2.0, "TypeError"), ("None", None, "TypeError"),
                ("str", "1", "TypeError"), ("__index__", Index(), "accepted"), ("numpy int", np.uint8(1), "accepted"),
                ("numpy float", np.float32(1.7), "TypeError"), ("numpy float64", np.float64(1.0), "TypeError"),
                ("Fraction", fractions.Fraction(7, 2), "TypeError"), ("Decimal", decimal.Decimal(1), "TypeError")]
    if text == "float":
        return [("float", 0.5, "accepted"), ("int", 2, "accepted"), ("__float__", fractions.Fraction(1, 2), "accepted"),
                ("numpy", np.float64(0.5), "accepted"), ("__index__", Index(), "accepted"), ("str", "1", "TypeError"),
                ("None", None, "TypeError")]
    if text == "bool":
        return [("True", True, "accepted"), ("False", False, "accepted"), ("int", 1, "accepted"),
                ("float", 0.5, "accepted"), ("numpy", np.bool_(True), "accepted"), ("None", None, "accepted"),
                ("str", "x", "TypeError"), ("list", [], "TypeError")]
    if text.startswith("Tuple["):
        n = text.count("float")
        return [("tuple", tuple(range(n)), "accepted"), ("list", list(range(n)), "accepted"),
                ("shorter", (0.0,) * (n - 1), "TypeError"), ("longer", (0.0,) * (n + 1), "TypeError"),
                ("str items", ("a",) * n, "TypeError"), ("None", None, "TypeError"),
                ("items fail", FailingItems(n), "ZeroDivisionError"), ("length fails", FailingLength(), "ZeroDivisionError")]
    if text.startswith("List[pykov"):
        record = class_of(text[len("List["):-1])
        return [("empty", [], "accepted"), ("tuple", (New(record),), "accepted"),
                ("None item", [None], "TypeError"), ("other item", [object()], "TypeError"),
                ("None", None, "TypeError")]
    if text.startswith("List["):
        rows = [("empty", [], "accepted"), ("tuple", (), "accepted"), ("str", "ab", "TypeError"),
                ("bytes", b"ab", "TypeError"), ("None", None, "TypeError"), ("None item", [None], "TypeError"),
                ("items fail", FailingItems(1), "ZeroDivisionError"), ("length fails", FailingLength(), "ZeroDivisionError")]
        if text == "List[float]":
            rows += [("numbers", [0, 1.5, np.float32(2)], "accepted"), ("bytearray", bytearray(b"\0\1"), "accepted"),
                     ("str item", ["1"], "TypeError")]
        if text == "List[int]":
            rows += [("max", [0, 2 ** 32 - 1], "accepted"), ("bytearray", bytearray(b"\0\1"), "accepted"),
                     ("negative", [-1], "TypeError"),
                     ("above", [2 ** 32], "TypeError"), ("float item", [1.0], "TypeError"),
                     ("numpy int item", [np.int64(1)], "accepted"), ("numpy float item", [np.float32(1)], "TypeError"),
                     ("Fraction item", [fractions.Fraction(1)], "TypeError")]
        if text == "List[str]":
            rows += [("texts", ["a", b"b", bytearray(b"c")], "accepted"), ("int item", [1], "TypeError")]
        return rows
    if text == "list":
        return [("empty", [], "accepted"), ("list subclass", type("Bones", (list,), {})(), "accepted"),
                ("tuple", (), "TypeError"), ("None", None, "TypeError")]
    if text == "numpy.ndarray[numpy.float32]":
        return [("float32", np.zeros(3, np.float32), "accepted"), ("float64", np.zeros(3), "accepted"),
                ("int array", np.arange(3), "accepted"), ("list", [0, 1.5, 2], "accepted"),
                ("str", "abc", "TypeError"), ("str items", ["a", "b"], "TypeError")]
    if text == "numpy.ndarray[numpy.uint32]":
        return [("uint32", np.zeros(3, np.uint32), "accepted"), ("float64", np.zeros(3), "accepted"),
                ("list", [0, 1, 2], "accepted"), ("None", None, "TypeError"), ("str", "abc", "TypeError")]
    # A class.
    name = class_of(text)
    takes_none = (owner, attr) == ("PBRNode", "addBlock")
    unrelated = "PropertyFloat" if name == "Node" else "Node"
    rows = [("None", None, "accepted" if takes_none else "TypeError"),
            ("object", object(), "TypeError"),
            (unrelated, New(unrelated), "TypeError"),
            ("Python subclass", Subclass(name), "accepted")]
    rows += [(derived, New(derived), "accepted") for derived in derived_classes(name)[:1]]
    return rows


def conversion_rows():
    rows = []
    for owner, attr, lines in [("", name, [sig]) for name, sig, _ in MODULE_FUNCTIONS] + CALLABLES:
        for overload, line in enumerate(lines, 1):
            types = params(line)
            named = f"{owner}.{attr}" if owner else attr
            if len(lines) > 1:
                named += f"#{overload}"
            for index, text in enumerate(types):
                for label, value, outcome in variants(text, owner, attr, overload, index):
                    rows.append(pytest.param(owner, attr, types, index, value, outcome,
                                             id=f"{named}-arg{index}-{label}"))
    return rows


@pytest.mark.parametrize("owner, attr, types, index, value, outcome", conversion_rows())
def test_argument_conversion(owner, attr, types, index, value, outcome):
    value = resolve(value)
    args = [sample(text) for text in types]
    args[index] = value
    function = target(owner, attr)
    check_outcome(lambda: function(*args), outcome)


def call_rows():
    rows = []
    for owner, attr, lines in [("", name, [sig]) for name, sig, _ in MODULE_FUNCTIONS] + CALLABLES:
        named = f"{owner}.{attr}" if owner else attr
        for overload, line in enumerate(lines, 1):
            suffix = f"#{overload}" if len(lines) > 1 else ""
            rows.append(pytest.param(owner, attr, line, id=f"{named}{suffix}"))
    return rows


def check_result(value, text):
    if text == "None":
        assert value is None
    elif text in ("str", "int", "bool"):
        assert type(value) is getattr(builtins, text)
    elif text == "List[str]":
        assert type(value) is list and all(type(item) is str for item in value)
    else:
        assert value is None or isinstance(value, getattr(pykov, class_of(text)))


@pytest.mark.parametrize("owner, attr, signature",
                         [row for row in call_rows() if row.values[1] not in ("init", "deinit")])
def test_sample_call_and_its_result(owner, attr, signature):
    # The task system's two switches are left to the module's own tests.
    function = target(owner, attr)
    args = [sample(text) for text in params(signature)]
    try:
        result = function(*args)
    except TypeError as error:
        pytest.fail(f"the arguments were refused: {error}")
    except Exception:  # converted; what the operation made of them is not this table's
        return
    if attr != "__init__":
        check_result(result, result_of(signature))


@pytest.mark.parametrize("owner, attr, signature", call_rows())
def test_keyword_arguments_are_refused(owner, attr, signature):
    function = target(owner, attr)
    args = [sample(text) for text in params(signature)]
    keyword = {f"arg{len(args) - 1}": args.pop()} if args else {"arg0": 1}
    with pytest.raises(TypeError):
        function(*args, **keyword)


def listed_in_type_error(owner, attr, line):
    """How a signature line shows in the TypeError of arguments that fit no
    overload: a constructor as its class with the arguments after self, any
    other callable without its name."""
    if attr != "__init__":
        return line[len(attr):]
    self_type = line[len("__init__(self: "):].split(",")[0].split(")")[0]
    return f"{self_type}({', '.join(f'arg{i}: {text}' for i, text in enumerate(params(line)))})"


@pytest.mark.parametrize("owner, attr, signature", call_rows())
def test_an_extra_argument_is_refused_with_every_signature_listed(owner, attr, signature):
    function = target(owner, attr)
    args = [sample(text) for text in params(signature)]
    with pytest.raises(TypeError) as error:
        function(*args, object())
    lines = SIGNATURES.get((owner, attr), [signature])
    listed = "".join(f"    {i}. {listed_in_type_error(owner, attr, line)}\n" for i, line in enumerate(lines, 1))
    assert f"{attr}(): incompatible " in str(error.value)
    assert f"The following argument types are supported:\n{listed}\nInvoked with: " in str(error.value)


@pytest.mark.parametrize("owner, attr, signature",
                         [row for row in call_rows() if row.values[0] and row.values[1] != "__init__"])
def test_none_as_the_receiving_object_is_refused(owner, attr, signature):
    method = getattr(getattr(pykov, owner), attr)
    args = [sample(text) for text in params(signature)]
    with pytest.raises(TypeError):
        method(None, *args)


@pytest.mark.parametrize("owner, attr, args, outcome", NESTED_CONVERSIONS,
                         ids=[f"{o}.{a}-{i}" for i, (o, a, _, _) in enumerate(NESTED_CONVERSIONS)])
def test_nested_argument_conversion(owner, attr, args, outcome):
    function = target(owner, attr)
    values = resolve(tuple(args))
    check_outcome(lambda: function(*values), outcome)


# ---------------------------------------------------------------- lifetime ties

def class_params(signature):
    return [(i, text) for i, text in enumerate(params(signature))
            if text.startswith("pykov") or text.startswith("List[pykov") or text == "list"]


def taken(text):
    """A sample argument that the operation receiving it takes: a light that
    holds a light node, a shell with a triangle to build."""
    name = class_of(text) if text.startswith("pykov") else None
    if name == "ILight":
        return make("OmniLight")
    if name == "ShellNode":
        shell = make("ShellNode")
        shell.setPositions([0, 0, 0, 1, 0, 0, 0, 1, 0])
        shell.setIndices([0, 1, 2])
        return shell
    return sample(text)


def watched_arguments(signature, held):
    """Sample arguments, and (what, weak reference, kept by the receiving
    object) for each object among them."""
    args = [taken(text) for text in params(signature)]
    watched = []
    for index, text in class_params(signature):
        if text == "list":
            args[index] = type("Bones", (list,), {})(args[index])  # a plain list takes no weak reference
            watched.append(("the list", weakref.ref(args[index]), True))
            watched += [(f"item {i}", weakref.ref(item), True) for i, item in enumerate(args[index])]
        elif text.startswith("List["):
            watched += [(f"item {i}", weakref.ref(item), False) for i, item in enumerate(args[index])]
        else:
            watched.append((f"arg{index}", weakref.ref(args[index]), held == "argument"))
    return args, watched


@pytest.mark.parametrize("owner, method, held", TIES, ids=[f"{o}.{m}" for o, m, _ in TIES])
def test_lifetime_tie(owner, method, held):
    signature = SIGNATURES[(owner, method)][0]
    receiver = make(owner)
    args, watched = watched_arguments(signature, held)
    if held == "result":
        block = make("AoBlock")
        receiver.addBlock(block)
        assert getattr(receiver, method)("BT_Ao") is block
        watched = [("result", weakref.ref(block), True)]
        del block
    else:
        getattr(receiver, method)(*args)
    del args
    gc.collect()
    for what, ref, kept in watched:
        assert (ref() is not None) == kept, f"{what} {'dropped' if kept else 'kept'}"
    # The cycle collector sees each tie.
    referents = gc.get_referents(receiver)
    for what, ref, kept in watched:
        assert any(r is ref() for r in referents) == kept, f"the collector {'misses' if kept else 'sees'} {what}"
    del referents
    del receiver
    gc.collect()
    for what, ref, _ in watched:
        assert ref() is None, f"{what} outlives the receiving object"


def test_root_transform_keeps_its_model_alive():
    model = pykov.Model()
    root = model.getRootTransform()
    assert model.getRootTransform() is root
    model_ref = weakref.ref(model)
    del model
    gc.collect()
    assert model_ref() is not None
    assert root.getName() == "root"
    del root
    gc.collect()
    assert model_ref() is None


# ---------------------------------------------------------------- results

def test_add_child_returns_its_argument():
    parent, child = pykov.Node("p"), pykov.Transform("c")
    assert parent.addChild(child) is child


def test_get_block_returns_the_added_object_or_none():
    node, block = pykov.PBRNode("n", "m"), pykov.AoBlock()
    assert node.getBlock("BT_Ao") is None
    assert node.addBlock(block) is None
    assert node.getBlock("BT_Ao") is block
    assert node.getBlock("no such type") is None
    assert node.addBlock(None) is None
    assert node.getBlock("BT_Ao") is block


def test_a_bare_block_has_no_type():
    with pytest.raises(RuntimeError, match=r"^Calling pure virtual function\.$"):
        pykov.IBlock().getTypeName()


def test_texts_that_are_not_utf8_fail_to_decode():
    node = pykov.Node(b"\xff")
    with pytest.raises(UnicodeDecodeError):
        node.getName()
    with pytest.raises(UnicodeDecodeError):
        repr(node)
    block = pykov.BoneBlock()
    block.setBoneNames(["a", b"\xfe"])
    with pytest.raises(UnicodeDecodeError):
        block.getBoneNames()


def test_bone_names_come_back_as_a_new_list():
    block = pykov.BoneBlock()
    block.setBoneNames(("a", b"b"))
    names = block.getBoneNames()
    assert names == ["a", "b"]
    names.append("c")
    assert block.getBoneNames() == ["a", "b"]
    assert block.getBoneNames() is not block.getBoneNames()
