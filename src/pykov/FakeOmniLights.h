#pragma once
// A set of fake omni lights: one "model::FakeOmniLightsNode" with a material
// of the kind "fake_omni_lights2" and the uniforms "shiftToCamera" (0),
// "sizeFactors" ((20, 1000, 0): the smallest size in pixels, the largest
// distance, 0) and "luminance" (1), in this order.

#include <vector>

#include "pykov/FakeLightRecord.h"
#include "pykov/FakeLightSet.h"

namespace pykov {

class FakeOmniLights : public FakeLightSet<model::FakeOmniLightsNode> {
public:
    // The script's record of one light, every field zero when made.
    struct FakeOmniLight : FakeLightRecord {};

    // A "model::FakeOmniLightsNode" named name (a null name gives "").
    explicit FakeOmniLights(const char* name);
    ~FakeOmniLights() override = default;

    // The node's lights become copies of lights, in order, each on link 0;
    // the node keeps its first link only.
    void set(const std::vector<FakeOmniLight>& lights);
    // sizeFactors becomes (value, its second component, 0).
    void setMinSizeInPixels(float value);
    // sizeFactors becomes (its first component, value, 0).
    void setMaxDistance(float value);

protected:
    // The set over node, which keeps its name; the material as above.
    explicit FakeOmniLights(model::FakeOmniLightsNodePtr node);

private:
    model::ObjectPtr<model::Vec3fProperty> m_sizeFactors;
};

}  // namespace pykov
