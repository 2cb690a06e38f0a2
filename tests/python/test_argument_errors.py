"""The TypeError of arguments that fit no signature: pybind11's text, with
each argument named by its repr cut to a bounded length."""
import collections.abc
import textwrap

import pytest

import pykov
from conftest import run_python

pytestmark = pytest.mark.usefixtures("no_leaks")

LIMIT = 300


def refusal(call):
    with pytest.raises(TypeError) as error:
        call()
    return str(error.value)


def invoked_with(message):
    return message.split("\nInvoked with: ", 1)[1]


class Watched:
    """Counts the calls of its repr."""
    reprs = 0

    def __repr__(self):
        Watched.reprs += 1
        return "watched"


def test_a_huge_bad_list_gives_a_short_message():
    shell = pykov.ShellNode("shell")
    positions = [0.5] * 10 ** 7 + [None, Watched()]
    message = refusal(lambda: shell.setPositions(positions))
    assert message.startswith(
        "setPositions(): incompatible function arguments. The following argument types are supported:\n"
        "    1. (self: pykov.ShellNode, arg0: List[float]) -> None\n"
        "\n"
        "Invoked with: pykov::ShellNode(shell), [0.5, 0.5, 0.5, ")
    assert invoked_with(message) == "pykov::ShellNode(shell), " + repr([0.5] * 100)[:LIMIT] + "..."
    # The list was rendered only as far as the limit reaches.
    assert Watched.reprs == 0


def test_overloads_are_all_listed():
    keys = [(0.0, 1.0)] * 10 ** 6 + [None]
    message = refusal(lambda: pykov.PropertyFloat(7, keys))
    assert message == (
        "__init__(): incompatible constructor arguments. The following argument types are supported:\n"
        "    1. pykov.PropertyFloat()\n"
        "    2. pykov.PropertyFloat(arg0: float)\n"
        "    3. pykov.PropertyFloat(arg0: int, arg1: List[Tuple[float, float]])\n"
        "\n"
        "Invoked with: 7, " + repr(keys[:100])[:LIMIT] + "...")
    # A matching overload is still found after a conversion-free pass.
    assert repr(pykov.PropertyFloat(1)).startswith("pykov::PropertyFloat(")


def test_a_wrong_count_and_keywords():
    big = list(range(10 ** 6))
    # No overload takes two arguments: nothing is tried.
    assert invoked_with(refusal(lambda: pykov.Transform("t", big, big))) == \
        "'t', " + repr(big)[:LIMIT] + "..., " + repr(big)[:LIMIT] + "..."
    assert invoked_with(refusal(lambda: pykov.init(big))) == repr(big)[:LIMIT] + "..."
    assert invoked_with(refusal(lambda: pykov.log_info(text=big))) == "kwargs: text=" + repr(big)[:LIMIT] + "..."
    assert invoked_with(refusal(lambda: pykov.log_info("x", text="y"))) == "'x'; kwargs: text='y'"


class Shown(list):
    def __repr__(self):
        return "shown" * 100


class Raising:
    def __repr__(self):
        raise ValueError("no repr")


def recursive():
    items = [1]
    items.append(items)
    return items


def nested(depth):
    items = []
    for _ in range(depth):
        items = [items]
    return items


CUTS = {
    "int": (12345, "12345"),
    "str": ("text", "'text'"),
    "short list": ([1, 2.5, "x", None, (1,), ()], "[1, 2.5, 'x', None, (1,), ()]"),
    "one-item tuple": ((1,), "(1,)"),
    "list holding itself": (recursive(), "[1, [...]]"),
    "300 characters": (["a" * 296], repr(["a" * 296])),
    "301 characters": (["a" * 297], repr(["a" * 297])[:LIMIT] + "..."),
    "long list": (list(range(1000)), repr(list(range(1000)))[:LIMIT] + "..."),
    "nested lists": ([[list(range(500))]], repr([[list(range(500))]])[:LIMIT] + "..."),
    "long tuple": (tuple(range(500)), repr(tuple(range(500)))[:LIMIT] + "..."),
    "long str": ("é" * 10 ** 6, "'" + "é" * (LIMIT - 1) + "..."),
    "long bytes": (b"\x01" * 10 ** 6, repr(b"\x01" * 100)[:LIMIT] + "..."),
    "long bytearray": (bytearray(10 ** 6), "bytearray(b'" + "\\x00" * 72 + "..."),
    "long dict": ({i: i for i in range(1000)}, repr({i: i for i in range(1000)})[:LIMIT] + "..."),
    "list subclass with its own repr": (Shown(), ("shown" * 100)[:LIMIT] + "..."),
    "repr that raises": ([Raising()], "<repr raised Error>"),
    # Holding no object, whose repr would be refused.
    "made with __new__ alone": (pykov.Node.__new__(pykov.Node), "<pykov.Node object, not initialised>"),
    "in a list": ([1, pykov.Bone.__new__(pykov.Bone)], "[1, <pykov.Bone object, not initialised>]"),
    # Deeper than a whole repr may go; the part shown is not.
    "deep nesting": (nested(100000), "[" * LIMIT + "..."),
}


@pytest.mark.parametrize("argument, shown", CUTS.values(), ids=CUTS.keys())
def test_arguments_are_shown_by_their_repr_cut_to_a_bound(argument, shown):
    # With a method's receiving object, after a tried overload; and where
    # nothing is tried.
    model = pykov.Model()
    assert invoked_with(refusal(lambda: model.setBBox(argument, 0))) == f"pykov::Model(), {shown}, 0"
    assert invoked_with(refusal(lambda: pykov.Model.setBBox(model, argument))) == f"pykov::Model(), {shown}"


class Positions(collections.abc.Sequence):
    """Three positions, read while calls into the module are refused; the
    last one is None when asked for."""

    def __init__(self, last):
        self.last = last

    def __len__(self):
        return 3

    def __getitem__(self, index):
        if not 0 <= index < 3:
            raise IndexError(index)
        message = refusal(lambda: pykov.log_info([None] * 1000))
        assert invoked_with(message) == repr([None] * 1000)[:LIMIT] + "..."
        return self.last if index == 2 else float(index)

    def __repr__(self):
        return "Positions"


def test_calls_refused_while_an_argument_converts():
    shell = pykov.ShellNode("shell")
    shell.setPositions(Positions(2.0))
    message = refusal(lambda: shell.setPositions(Positions(None)))
    assert invoked_with(message) == "pykov::ShellNode(shell), Positions"


def test_naming_arguments_never_names_them_again():
    # Each refusal on a thread whose stack is small, many times: an instance
    # made with __new__ alone, whose repr is refused, and an object whose
    # repr makes a call that is refused with it as the argument.
    done = run_python(textwrap.dedent("""
        import threading, pykov

        start = pykov.get_num_alived_objects()
        bare = pykov.Node.__new__(pykov.Node)

        class Echo:
            reprs = 0
            named = set()

            def __repr__(self):
                Echo.reprs += 1
                try:
                    return pykov.Node.__repr__(self)
                except TypeError as error:
                    Echo.named.add(str(error).split("Invoked with: ")[1])
                    raise

        calls = [lambda: pykov.Node("n").addChild(bare), lambda: repr(bare),
                 lambda: pykov.Node("n").addChild(Echo()), lambda: repr(Echo())]

        def refuse():
            for call in calls:
                for _ in range(100):
                    try:
                        call()
                    except TypeError as error:
                        message = str(error)
                print(message.replace("\\n", "|"))

        threading.stack_size(512 * 1024)
        worker = threading.Thread(target=refuse)
        worker.start()
        worker.join()
        print(Echo.reprs, sorted(Echo.named), pykov.get_num_alived_objects() == start)
    """))
    assert done.returncode == 0, done.stderr[-3000:]
    assert done.stdout.splitlines() == [
        "addChild(): incompatible function arguments. The following argument types are supported:|"
        "    1. (self: pykov.Node, arg0: pykov.Node) -> pykov.Node||"
        "Invoked with: pykov::Node(n), <pykov.Node object, not initialised>",
        "__repr__(): incompatible function arguments. The following argument types are supported:|"
        "    1. (self: pykov.Node) -> str||"
        "Invoked with: <pykov.Node object, not initialised>",
        # Echo's repr, asked once per message, raised the TypeError of a
        # call that named its argument by its class alone; repr(Echo()) asks
        # it twice, its own call's message naming it as it raised.
        "addChild(): incompatible function arguments. The following argument types are supported:|"
        "    1. (self: pykov.Node, arg0: pykov.Node) -> pykov.Node||"
        "Invoked with: pykov::Node(n), <repr raised Error>",
        "__repr__(): incompatible function arguments. The following argument types are supported:|"
        "    1. (self: pykov.Node) -> str||"
        "Invoked with: <repr raised Error>",
        "300 ['<Echo object>', '<repr raised Error>'] True",
    ]
