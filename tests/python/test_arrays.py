"""Array arguments: anything NumPy converts to float32 or uint32, read along
the first axis (shown on the test probe, which binds the shared conversion)."""
import numpy as np
import pytest

import adapt_probe as probe


@pytest.mark.parametrize("value, expected", [
    (np.array([1.5, 2.5], dtype=np.float64), [1.5, 2.5]),
    (np.arange(10, dtype=np.float32)[::2], [0, 2, 4, 6, 8]),          # strided view
    (np.arange(10, dtype=np.float64)[::-3], [9, 6, 3, 0]),
    (np.array([[1], [2], [3], [4]], dtype=np.float32), [1, 2, 3, 4]),  # shape (4, 1)
    (np.zeros((0, 3)), []),
    (np.array([], dtype=np.float32), []),
    ([1, 2, 3], [1, 2, 3]),
    ((0.25, 7), [0.25, 7]),
    (np.array([1, 2], dtype=np.int64), [1, 2]),
    (np.asfortranarray(np.arange(6, dtype=np.float32).reshape(6, 1)), [0, 1, 2, 3, 4, 5]),
    (np.frombuffer(b"\0" + np.arange(4, dtype=np.float32).tobytes(), dtype=np.float32, offset=1),
     [0, 1, 2, 3]),                                                    # dense but unaligned
])
def test_floats(value, expected):
    holder = probe.ArrayHolder()
    holder.setFloats(value)
    assert holder.floats() == expected


def test_indices():
    holder = probe.ArrayHolder()
    holder.setIndices(np.array([0, 1, 2], dtype=np.uint32))
    assert holder.indices() == [0, 1, 2]
    holder.setIndices(np.array([0.7, 1.2]))   # forced cast
    assert holder.indices() == [0, 1]
    holder.setIndices([3, 4])
    assert holder.indices() == [3, 4]


@pytest.mark.parametrize("value, text", [
    (np.zeros((2, 3), dtype=np.float32), "index 2 is out of bounds for axis 0 with size 2"),
    (np.zeros((3, 2)), "index 3 is out of bounds for axis 0 with size 3"),
    (np.float32(4.0), "too many indices for an array"),
    (None, "too many indices for an array"),       # NumPy makes it a NaN scalar
    (np.array(4.0), "too many indices for an array"),
    (4.0, "too many indices for an array"),
])
def test_arrays_that_do_not_read_along_one_axis(value, text):
    holder = probe.ArrayHolder()
    holder.setFloats([5, 6])
    with pytest.raises(IndexError) as raised:
        holder.setFloats(value)
    assert str(raised.value).startswith(text)
    assert holder.floats() == [5, 6]       # stored data unchanged
    with pytest.raises(IndexError):
        holder.setIndices(np.zeros((2, 3), dtype=np.uint32))
    assert holder.indices() == [99]


@pytest.mark.parametrize("value", ["abc", [1, "a"], object()])
def test_objects_numpy_cannot_convert(value):
    holder = probe.ArrayHolder()
    with pytest.raises(TypeError):
        holder.setFloats(value)
    assert holder.floats() == [-1]


def test_signature_names_the_element_type():
    assert probe.ArrayHolder.setFloats.__doc__ == (
        "setFloats(self: adapt_probe.ArrayHolder, arg0: numpy.ndarray[numpy.float32]) -> None\n")
    assert probe.ArrayHolder.setIndices.__doc__ == (
        "setIndices(self: adapt_probe.ArrayHolder, arg0: numpy.ndarray[numpy.uint32]) -> None\n")
