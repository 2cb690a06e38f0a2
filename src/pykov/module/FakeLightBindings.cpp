// Bindings of the fake-light records and sets.

#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "pykov/AnimatedFakeOmniLights.h"
#include "pykov/AnimatedFakeSpotLights.h"
#include "pykov/FakeOmniLights.h"
#include "pykov/FakeSpotLights.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/Bindings.h"
#include "pykov/module/Repr.h"
#include "pykov/module/Pybind11Internals.h"

namespace py = pybind11;

namespace pykov::module {

// The record type nested in FakeOmniLights is bound as a class of its own; setPos, setUV and
// setSize are taken from FakeLightRecord, as FakeSpotLight does below.
void bindFakeOmniLight(py::module_& m) {
    using Record = FakeOmniLights::FakeOmniLight;
    // No base is listed, so the record is not a Python subclass of any other class of the module.
    BoundClass<Record>(m, "FakeOmniLight")
        .def(adapt::init<Record>())
        .def("setPos", adapt::method(&FakeLightRecord::setPos))
        .def("setUV", adapt::method(&FakeLightRecord::setUV))
        .def("setSize", adapt::method(&FakeLightRecord::setSize));
}

void bindFakeOmniLights(py::module_& m) {
    // IRenderNode as base puts these lights among the render nodes; the constructor takes a single
    // const char*. setControlNode alone is bound with TieArgument().
    BoundClass<FakeOmniLights, IRenderNode>(m, "FakeOmniLights")
        .def(adapt::init<FakeOmniLights, const char*>())
        .def("set", adapt::method(&FakeOmniLights::set))
        .def("setTexture", adapt::method(&FakeOmniLights::setTexture))
        .def("setMinSizeInPixels", adapt::method(&FakeOmniLights::setMinSizeInPixels))
        .def("setMaxDistance", adapt::method(&FakeOmniLights::setMaxDistance))
        .def("setLuminance", adapt::method(&FakeOmniLights::setLuminance))
        .def("setShiftToCamera", adapt::method(&FakeOmniLights::setShiftToCamera))
        .def("setControlNode", adapt::method(&FakeOmniLights::setControlNode), TieArgument())
        .def("__repr__", renderNodeRepr<FakeOmniLights>("FakeOmniLights"));
}

void bindAnimatedFakeOmniLight(py::module_& m) {
    // FakeOmniLights as base gives this class every binding above; setControlNode is defined again
    // here, so attribute lookup on an instance finds this binding first, still with TieArgument().
    BoundClass<AnimatedFakeOmniLights, FakeOmniLights>(m, "AnimatedFakeOmniLight")
        .def(adapt::init<AnimatedFakeOmniLights, const char*>())
        .def("setAnimationArg", adapt::method(&AnimatedFakeOmniLights::setAnimationArg))
        .def("setLightsAnimation", adapt::method(&AnimatedFakeOmniLights::setLightsAnimation))
        .def("setControlNode", adapt::method(&AnimatedFakeOmniLights::setControlNode), TieArgument())
        .def("__repr__", renderNodeRepr<AnimatedFakeOmniLights>("AnimatedFakeOmniLights"));
}

void bindFakeSpotLight(py::module_& m) {
    using Record = FakeSpotLights::FakeSpotLight;
    // Besides the three shared record setters, the back-side setters are taken from the spot
    // record itself.
    BoundClass<Record>(m, "FakeSpotLight")
        .def(adapt::init<Record>())
        .def("setPos", adapt::method(&FakeLightRecord::setPos))
        .def("setUV", adapt::method(&FakeLightRecord::setUV))
        .def("setSize", adapt::method(&FakeLightRecord::setSize))
        .def("setBackUV", adapt::method(&Record::setBackUV))
        .def("setBackSide", adapt::method(&Record::setBackSide));
}

void bindFakeSpotLights(py::module_& m) {
    // Same setters as FakeOmniLights, plus the cone setup and direction.
    BoundClass<FakeSpotLights, IRenderNode>(m, "FakeSpotLights")
        .def(adapt::init<FakeSpotLights, const char*>())
        .def("set", adapt::method(&FakeSpotLights::set))
        .def("setTexture", adapt::method(&FakeSpotLights::setTexture))
        .def("setMinSizeInPixels", adapt::method(&FakeSpotLights::setMinSizeInPixels))
        .def("setMaxDistance", adapt::method(&FakeSpotLights::setMaxDistance))
        .def("setLuminance", adapt::method(&FakeSpotLights::setLuminance))
        .def("setShiftToCamera", adapt::method(&FakeSpotLights::setShiftToCamera))
        .def("setConeSetup", adapt::method(&FakeSpotLights::setConeSetup))
        .def("setDirection", adapt::method(&FakeSpotLights::setDirection))
        .def("setControlNode", adapt::method(&FakeSpotLights::setControlNode), TieArgument())
        .def("__repr__", renderNodeRepr<FakeSpotLights>("FakeSpotLights"));
}

void bindAnimatedFakeSpotLight(py::module_& m) {
    // As AnimatedFakeOmniLight: FakeSpotLights as base, and setControlNode defined again with
    // TieArgument() so this binding is found before the base's.
    BoundClass<AnimatedFakeSpotLights, FakeSpotLights>(m, "AnimatedFakeSpotLight")
        .def(adapt::init<AnimatedFakeSpotLights, const char*>())
        .def("setAnimationArg", adapt::method(&AnimatedFakeSpotLights::setAnimationArg))
        .def("setLightsAnimation", adapt::method(&AnimatedFakeSpotLights::setLightsAnimation))
        .def("setControlNode", adapt::method(&AnimatedFakeSpotLights::setControlNode), TieArgument())
        .def("__repr__", renderNodeRepr<AnimatedFakeSpotLights>("AnimatedFakeSpotLights"));
}

}  // namespace pykov::module
