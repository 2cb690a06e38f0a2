// Bindings of the light classes.

#include <string>

#include <pybind11/pybind11.h>

#include "pykov/ILight.h"
#include "pykov/OmniLight.h"
#include "pykov/SpotLight.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Repr.h"
#include "pykov/module/Pybind11Internals.h"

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
    BoundClass<ILight>(m, "ILight").def(adapt::init<ILight>());
}

void bindOmniLight(py::module_& m) {
    // The property setters keep the script's property object alive as long
    // as the light (the light holds the property's value either way).
    BoundClass<OmniLight, ILight>(m, "OmniLight")
        .def(adapt::init<OmniLight, const char*>())
        .def("setColor", adapt::method(&ILight::setColor), TieArgument())
        .def("setBrightness", adapt::method(&ILight::setBrightness), TieArgument())
        .def("setDistance", adapt::method(&ILight::setDistance), TieArgument())
        .def("setSpecularAmount", adapt::method(&ILight::setSpecularAmount), TieArgument())
        .def("setSoftness", adapt::method(&ILight::setSoftness), TieArgument())
        .def("setControlNode", adapt::method(&ILight::setControlNode), TieArgument())
        .def("__repr__", lightRepr<OmniLight>("OmniLight"));
}

void bindSpotLight(py::module_& m) {
    // The property setters tie nothing: the light holds the property's value.
    BoundClass<SpotLight, ILight>(m, "SpotLight")
        .def(adapt::init<SpotLight, const char*>())
        .def("setColor", adapt::method(&ILight::setColor))
        .def("setBrightness", adapt::method(&ILight::setBrightness))
        .def("setDistance", adapt::method(&ILight::setDistance))
        .def("setPhi", adapt::method(&SpotLight::setPhi))
        .def("setTheta", adapt::method(&SpotLight::setTheta))
        .def("setAngles", adapt::method(&SpotLight::setAngles))
        .def("setSpecularAmount", adapt::method(&ILight::setSpecularAmount))
        .def("setSoftness", adapt::method(&ILight::setSoftness))
        .def("setControlNode", adapt::method(&ILight::setControlNode), TieArgument())
        .def("__repr__", lightRepr<SpotLight>("SpotLight"));
}

}  // namespace pykov::module
