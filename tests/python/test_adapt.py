"""The calling conventions every binding gets from the shared adaptors,
shown on a small probe module bound through them."""
import pytest

import adapt_probe as probe


def test_signatures_match_the_unadapted_bindings():
    pairs = [(probe.Item.getName, probe.Item.getNameRaw),
             (probe.Holder.take, probe.Holder.takeRaw),
             (probe.Holder.describe, probe.Holder.describeRaw),
             (probe.echo, probe.echoRaw)]
    for adapted, raw in pairs:
        adapted_doc = adapted.__doc__.replace(adapted.__name__ + "(", "(", 1)
        raw_doc = raw.__doc__.replace(raw.__name__ + "(", "(", 1)
        assert adapted_doc == raw_doc
    assert probe.Holder.describe.__doc__ == (
        "describe(self: adapt_probe.Holder, arg0: adapt_probe.Item, arg1: str, arg2: int) -> str\n")
    assert "2. __init__(self: adapt_probe.Holder, arg0: str, arg1: adapt_probe.Item) -> None" in \
        probe.Holder.__init__.__doc__


@pytest.mark.parametrize("call", [
    lambda: probe.Item.getName(None),               # receiving object through the class
    lambda: probe.Item.rename(None, "x"),
    lambda: probe.Item(None),                       # text of a constructor
    lambda: probe.Holder("a", None),                # class-typed constructor argument
    lambda: probe.Holder().take(None),              # class-typed argument
    lambda: probe.Holder().describe(probe.Item("i"), None, 1),  # text argument
    lambda: probe.echo(None),
])
def test_none_is_refused_before_anything_runs(call):
    with pytest.raises(TypeError, match="incompatible"):
        call()


def test_refused_call_changes_nothing():
    holder = probe.Holder()
    holder.take(probe.Item("kept"))
    with pytest.raises(TypeError):
        holder.take(None)
    assert holder.text() == "kept"


def test_none_taken_where_the_binding_allows_it():
    holder = probe.Holder()
    holder.take(probe.Item("first"))
    assert holder.takeOrNone(None) is None
    assert holder.text() == "<null>"


def test_text_arguments_take_str_bytes_and_bytearray():
    assert probe.echo("héllo") == "héllo"
    assert probe.echo("héllo".encode()) == "héllo"
    assert probe.echo(bytearray(b"abc")) == "abc"
    assert probe.Item(b"bytes").getName() == probe.Item("bytes").getName()
    assert probe.Holder().describe(probe.Item("i"), b"-", 3) == "i-3"
    for wrong in (1, 1.5, ["a"]):
        with pytest.raises(TypeError):
            probe.echo(wrong)


def test_no_keyword_arguments():
    with pytest.raises(TypeError):
        probe.echo(arg0="x")
    with pytest.raises(TypeError):
        probe.Holder().take(arg0=probe.Item("i"))


@pytest.mark.parametrize("kind, error, text", [
    ("ext", RuntimeError, "model failure"),
    ("out_of_range", IndexError, "index out of range"),
    ("index_error", IndexError, "array index"),
    ("bad_alloc", MemoryError, None),
    ("length_error", ValueError, "too long"),
    ("invalid_argument", ValueError, "invalid"),
    ("domain_error", ValueError, "domain"),
    ("range_error", ValueError, "range"),
    ("overflow_error", OverflowError, "overflow"),
    ("system_error", RuntimeError, "thread: Resource temporarily unavailable"),
    ("unknown", RuntimeError, "Caught an unknown exception!"),
])
def test_exceptions_reach_the_script(kind, error, text):
    with pytest.raises(error) as raised:
        probe.raise_(kind)
    assert type(raised.value) is error
    if text is not None:
        assert str(raised.value) == text


# Operations declared on a C++ base and bound on derived classes: on Omni and
# OmniRecord the class comes from the registration, on Spot and SpotRecord it is
# named in the binding; the two forms must agree.
@pytest.mark.parametrize("method, signature", [
    (probe.Omni.getKind, "getKind(self: adapt_probe.Omni) -> str"),
    (probe.Spot.getKind, "getKind(self: adapt_probe.Spot) -> str"),
    (probe.Omni.setTag, "setTag(self: adapt_probe.Omni, arg0: str) -> None"),
    (probe.Spot.setTag, "setTag(self: adapt_probe.Spot, arg0: str) -> None"),
    (probe.Omni.describe, "describe(self: adapt_probe.Omni, arg0: adapt_probe.Item) -> str"),
    (probe.Spot.describe, "describe(self: adapt_probe.Spot, arg0: adapt_probe.Item) -> str"),
    (probe.Omni.attach, "attach(self: adapt_probe.Omni, arg0: adapt_probe.Item) -> None"),
    (probe.Spot.attach, "attach(self: adapt_probe.Spot, arg0: adapt_probe.Item) -> None"),
    (probe.OmniRecord.setSize, "setSize(self: adapt_probe.OmniRecord, arg0: float) -> None"),
    (probe.SpotRecord.setSize, "setSize(self: adapt_probe.SpotRecord, arg0: float) -> None"),
    (probe.SpotRecord.getSize, "getSize(self: adapt_probe.SpotRecord) -> float"),
    # registered on the Python base, reached through a subclass: the base's signature
    (probe.Omni.kind, "kind(self: adapt_probe.Light) -> str"),
])
def test_inherited_operation_shows_the_registered_class(method, signature):
    assert method.__doc__ == signature + "\n"


@pytest.mark.parametrize("cls, kind", [(probe.Omni, "omni"), (probe.Spot, "spot")])
def test_inherited_operation_runs_on_each_derived_class(cls, kind):
    light = cls()
    assert light.getKind() == kind
    assert light.kind() == kind
    light.setTag(b"t")
    assert light.describe(probe.Item("i")) == kind + ":t:i"
    light.attach(None)
    assert light.describe(probe.Item("i")) == kind + ":<null>:i"
    with pytest.raises(TypeError, match="incompatible"):
        light.describe(None)


@pytest.mark.parametrize("cls", [probe.OmniRecord, probe.SpotRecord])
def test_operation_of_a_base_unknown_to_python_runs(cls):
    record = cls()
    record.setSize(2.5)
    assert record.getSize() == 2.5


@pytest.mark.parametrize("call", [
    lambda: probe.Omni.getKind(probe.Spot()),   # a sibling is not the registered class
    lambda: probe.Spot.setTag(probe.Omni(), "x"),
    lambda: probe.OmniRecord.setSize(probe.SpotRecord(), 1.0),
    lambda: probe.Omni.getKind(None),
])
def test_receiving_object_must_be_the_registered_class(call):
    with pytest.raises(TypeError, match="incompatible"):
        call()
