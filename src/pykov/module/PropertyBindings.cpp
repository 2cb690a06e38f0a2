// Bindings of the property classes.

#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "pykov/PropertyFloat.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Repr.h"
#include "pykov/module/Pybind11Internals.h"

namespace py = pybind11;

namespace pykov::module {

namespace {

// The repr shows getText() of the value; the lambda takes a PropertyValue, so T has to be one.
template <class T>
auto propertyRepr(const char* className) {
    return repr<T>(className, [](const PropertyValue& value) { return value.getText(); });
}

}  // namespace

// Three constructors: none, one float, or a uint32 and a list of key tuples. The uint32 goes
// through IntegerCaster, so PropertyFloat(2, keys) takes the third, while PropertyFloat(2.0, keys)
// and PropertyFloat(-1, keys) are refused with TypeError, since neither a float nor a value below
// 0 ever loads.
void bindPropertyFloat(py::module_& m) {
    BoundClass<PropertyFloat>(m, "PropertyFloat")
        .def(adapt::init<PropertyFloat>())
        .def(adapt::init<PropertyFloat, float>())
        .def(adapt::init<PropertyFloat, std::uint32_t, const std::vector<FloatKeyTuple>&>())
        .def("set", adapt::method(&PropertyFloat::set))
        .def("setAnim", adapt::method(&PropertyFloat::setAnim))
        .def("__repr__", propertyRepr<PropertyFloat>("PropertyFloat"));
}

// The same three constructors over Float2 and its own key tuples, with the uint32 refusing floats
// and negatives as above.
void bindPropertyFloat2(py::module_& m) {
    BoundClass<PropertyFloat2>(m, "PropertyFloat2")
        .def(adapt::init<PropertyFloat2>())
        .def(adapt::init<PropertyFloat2, const Float2&>())
        .def(adapt::init<PropertyFloat2, std::uint32_t, const std::vector<Float2KeyTuple>&>())
        .def("set", adapt::method(&PropertyFloat2::set))
        .def("setAnim", adapt::method(&PropertyFloat2::setAnim))
        .def("__repr__", propertyRepr<PropertyFloat2>("PropertyFloat2"));
}

// The same again over Float3; its repr also reads the text through PropertyValue.
void bindPropertyFloat3(py::module_& m) {
    BoundClass<PropertyFloat3>(m, "PropertyFloat3")
        .def(adapt::init<PropertyFloat3>())
        .def(adapt::init<PropertyFloat3, const Float3&>())
        .def(adapt::init<PropertyFloat3, std::uint32_t, const std::vector<Float3KeyTuple>&>())
        .def("set", adapt::method(&PropertyFloat3::set))
        .def("setAnim", adapt::method(&PropertyFloat3::setAnim))
        .def("__repr__", propertyRepr<PropertyFloat3>("PropertyFloat3"));
}

}  // namespace pykov::module
