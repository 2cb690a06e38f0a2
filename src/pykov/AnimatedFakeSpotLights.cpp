/*
 * Binds the spot set to its node class name and material kind.
 */
#include "pykov/AnimatedFakeSpotLights.h"

namespace pykov {

AnimatedFakeSpotLights::AnimatedFakeSpotLights(const char* name)
    : AnimatedFakeLightSet(name, "model::AnimatedFakeSpotLightsNode", "animated_fake_spot_lights2") {}

}  // namespace pykov
