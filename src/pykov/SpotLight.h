#pragma once
// A spot light: a light node of type spot, with the cone angles phi and theta.

#include "pykov/ILight.h"

namespace pykov {

class SpotLight : public ILight {
public:
    explicit SpotLight(const char* name);

    void setPhi(PropertyFloat* phi);
    void setTheta(PropertyFloat* theta);
    // phi as setPhi; theta stored as the fraction 1 - theta of phi's value at
    // argument 0 (p0): a static theta t gives a "model::Property<float>"
    // p0 - t * p0, an animated one a "model::AnimatedProperty<float>" on
    // theta's argument with the keys (time, p0 - value * p0), sorted and
    // reduced; either is named "EMPTY_NAME". An animated phi is sampled at
    // time 0 (0 without keys).
    void setAngles(PropertyFloat* phi, PropertyFloat* theta);
};

}  // namespace pykov
