#pragma once
// Integer parameters take integers only: a Python int (bool included) or an
// object with an exact integer conversion (__index__, as NumPy's integers
// have), within the range of the parameter's type. Anything else that is a
// number, a float of any kind (Python's, NumPy's), a Fraction or a Decimal,
// is refused like any other argument that does not fit (TypeError), in both
// passes of overload selection; pybind11's own caster would truncate it
// through int() when conversion is allowed. Results convert as pybind11's.
//
// It serves the integer types of the module's parameters (signed and
// unsigned 32-bit, unsigned 8-bit), wherever they appear, inside lists and
// tuples too, and must be seen before any binding is defined (Adapt.h
// includes it).

#include <cstdint>
#include <limits>
#include <type_traits>

#include <pybind11/pybind11.h>

namespace pykov::module {

template <class T>
class IntegerCaster {
public:
    bool load(pybind11::handle src, bool /*convert*/) {
        if (!src || !PyIndex_Check(src.ptr())) return false;
        const pybind11::object index = pybind11::reinterpret_steal<pybind11::object>(PyNumber_Index(src.ptr()));
        if (!index) {
            PyErr_Clear();
            return false;
        }
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
        if (number == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        if (overflow != 0 || number < static_cast<long long>(std::numeric_limits<T>::min()) ||
            number > static_cast<long long>(std::numeric_limits<T>::max()))
            return false;
        value = static_cast<T>(number);
        return true;
    }

    static pybind11::handle cast(T number, pybind11::return_value_policy, pybind11::handle) {
        if constexpr (std::is_signed_v<T>)
            return PyLong_FromLongLong(number);
        else
            return PyLong_FromUnsignedLongLong(number);
    }

    PYBIND11_TYPE_CASTER(T, pybind11::detail::const_name("int"));
};

}  // namespace pykov::module

namespace pybind11::detail {

template <>
class type_caster<std::int32_t> : public pykov::module::IntegerCaster<std::int32_t> {};
template <>
class type_caster<std::uint32_t> : public pykov::module::IntegerCaster<std::uint32_t> {};
template <>
class type_caster<std::uint8_t> : public pykov::module::IntegerCaster<std::uint8_t> {};

}  // namespace pybind11::detail
