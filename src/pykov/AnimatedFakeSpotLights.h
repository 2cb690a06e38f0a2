#pragma once
// A set of fake spot lights animated by an argument: a
// "model::AnimatedFakeSpotLightsNode" with a material of the kind
// "animated_fake_spot_lights2", whose uniforms are those of the plain set
// followed by "arg" (-1).

#include "pykov/AnimatedFakeLightSet.h"

namespace pykov {

class AnimatedFakeSpotLights : public AnimatedFakeLightSet<FakeSpotLights, model::AnimatedFakeSpotLightsNode> {
public:
    // The node named name (a null name gives "").
    explicit AnimatedFakeSpotLights(const char* name);
    ~AnimatedFakeSpotLights() override = default;
};

}  // namespace pykov
