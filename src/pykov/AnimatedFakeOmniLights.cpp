/*
 * Binds the omni set to its node class name and material kind.
 */
#include "pykov/AnimatedFakeOmniLights.h"

namespace pykov {

AnimatedFakeOmniLights::AnimatedFakeOmniLights(const char* name)
    : AnimatedFakeLightSet(name, "model::AnimatedFakeOmniLightsNode", "animated_fake_omni_lights2") {}

}  // namespace pykov
