#pragma once
// A set of fake omni lights animated by an argument: a
// "model::AnimatedFakeOmniLightsNode" with a material of the kind
// "animated_fake_omni_lights2", whose uniforms are those of the plain set
// followed by "arg" (-1).

#include "pykov/AnimatedFakeLightSet.h"

namespace pykov {

class AnimatedFakeOmniLights : public AnimatedFakeLightSet<FakeOmniLights, model::AnimatedFakeOmniLightsNode> {
public:
    // The node named name (a null name gives "").
    explicit AnimatedFakeOmniLights(const char* name);
    ~AnimatedFakeOmniLights() override = default;
};

}  // namespace pykov
