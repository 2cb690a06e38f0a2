#pragma once
// Array arguments: anything NumPy can turn into an array of float32 (or
// uint32) elements, with forced casting, becomes a float (or index) list.
//
// Entry i of the list is the element at the start of the data plus i times
// the first axis's stride, for i below the product of the dimensions. So a
// one-dimensional array of any stride converts whole, in index order, and an
// array of shape (n, 1) as its n values; an array whose entries along the
// first axis hold more than one element raises IndexError ("index d is out of
// bounds for axis 0 with size d") when i reaches the first dimension d, and a
// zero-dimensional array raises IndexError ("too many indices for an array").
// Nothing is returned then: what the caller stored stays as it was.
//
//   .def("setPositions", [](ColorNode& self, FloatArray positions) {
//       self.setPositions(numpyToFloats(std::move(positions)));
//   })

#include <cstdint>
#include <cstring>

#include <pybind11/numpy.h>

#include "ko/Allocator.h"

namespace pykov {

using FloatArray = pybind11::array_t<float, pybind11::array::forcecast>;
using IndexArray = pybind11::array_t<std::uint32_t, pybind11::array::forcecast>;

namespace detail {

template <class T>
ko::vector<T> arrayToList(pybind11::array_t<T, pybind11::array::forcecast> array) {
    pybind11::ssize_t count = 1;
    for (pybind11::ssize_t axis = 0; axis < array.ndim(); ++axis) count *= array.shape(axis);
    // One dense, aligned axis: the entries are taken in one copy. Others are
    // read element by element, unaligned ones through memcpy.
    const T* first = array.data();
    if (array.ndim() == 1 && array.strides(0) == static_cast<pybind11::ssize_t>(sizeof(T)) &&
        reinterpret_cast<std::uintptr_t>(first) % alignof(T) == 0)
        return ko::vector<T>(first, first + count);
    ko::vector<T> list(static_cast<std::size_t>(count), T{});
    for (pybind11::ssize_t i = 0; i < count; ++i) std::memcpy(&list[i], array.data(i), sizeof(T));
    return list;
}

}  // namespace detail

// The array's elements as a float list; takes the array by value, so its
// reference is released on return.
inline ko::vector<float> numpyToFloats(FloatArray array) {
    return detail::arrayToList<float>(std::move(array));
}

// The same for an index list.
inline ko::vector<std::uint32_t> numpyToIndices(IndexArray array) {
    return detail::arrayToList<std::uint32_t>(std::move(array));
}

}  // namespace pykov
