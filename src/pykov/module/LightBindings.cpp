// Bindings of the light classes.

#include <string>

#include <pybind11/pybind11.h>

#include "pykov/ILight.h"
#include "pykov/OmniLight.h"
#include "pykov/SpotLight.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Repr.h"
#include "pykov/module/Ties.h"

namespace py = pybind11;

namespace pykov::module {

namespace {

template <class T>
auto lightRepr(const char* className) {
    return repr<T>(className, [](const ILight& light) { return light.getNodeName(); });
}

}  // namespace

void bindILight(py::module_& m) {
    // A bare interface: no methods and no __repr__ of its own.
    py::class_<ILight>(m, "ILight").def(adapt::init<ILight>());
}

void bindOmniLight(py::module_& m) {
    // The property setters keep the script's property object alive as long
    // as the light (the light holds the property's value either way).
    py::class_<OmniLight, ILight>(m, "OmniLight")
        .def(adapt::init<OmniLight, const char*>())
        .def("setColor", adapt::method(&ILight::setColor), py::keep_alive<1, 2>())
        .def("setBrightness", adapt::method(&ILight::setBrightness), py::keep_alive<1, 2>())
        .def("setDistance", adapt::method(&ILight::setDistance), py::keep_alive<1, 2>())
        .def("setSpecularAmount", adapt::method(&ILight::setSpecularAmount), py::keep_alive<1, 2>())
        .def("setSoftness", adapt::method(&ILight::setSoftness), py::keep_alive<1, 2>())
        .def("setControlNode", adapt::method(&ILight::setControlNode), ControlNodeTie())
        .def("__repr__", lightRepr<OmniLight>("OmniLight"));
}

void bindSpotLight(py::module_& m) {
    // The property setters tie nothing: the light holds the property's value.
    py::class_<SpotLight, ILight>(m, "SpotLight")
        .def(adapt::init<SpotLight, const char*>())
        .def("setColor", adapt::method(&ILight::setColor))
        .def("setBrightness", adapt::method(&ILight::setBrightness))
        .def("setDistance", adapt::method(&ILight::setDistance))
        .def("setPhi", adapt::method(&SpotLight::setPhi))
        .def("setTheta", adapt::method(&SpotLight::setTheta))
        .def("setAngles", adapt::method(&SpotLight::setAngles))
        .def("setSpecularAmount", adapt::method(&ILight::setSpecularAmount))
        .def("setSoftness", adapt::method(&ILight::setSoftness))
        .def("setControlNode", adapt::method(&ILight::setControlNode), ControlNodeTie())
        .def("__repr__", lightRepr<SpotLight>("SpotLight"));
}

}  // namespace pykov::module
