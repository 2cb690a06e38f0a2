#pragma once
// What the animated fake-light sets add to their plain kind Set: an
// animation argument, kept both in the material's "arg" uniform (as given)
// and in the animated node (truncated to a whole number; -1 for none), and a
// brightness curve per light, sampled into FAKE_LIGHT_SAMPLES values over
// argument values 0 to 1.

#include <cstdint>
#include <tuple>
#include <vector>

#include "ko/Allocator.h"
#include "model/FakeLightsNode.h"
#include "pykov/FakeOmniLights.h"
#include "pykov/FakeSpotLights.h"
#include "pykov/PropertyFloat.h"

namespace pykov {

// (light index, (time, value) keys) of one light.
using LightAnimation = std::tuple<std::uint32_t, std::vector<FloatKeyTuple>>;

template <class Set, class AnimatedNode>
class AnimatedFakeLightSet : public Set {
public:
    ~AnimatedFakeLightSet() override = default;

    // The "arg" uniform becomes value and the node's argument value
    // truncated toward zero. A value that is not finite or truncates to
    // below -1 or past the largest 32-bit argument throws
    // std::invalid_argument and changes nothing.
    void setAnimationArg(float value);
    // The node's samples become sampleLightsAnimation(animation).
    void setLightsAnimation(const std::vector<LightAnimation>& animation);

    const model::ObjectPtr<AnimatedNode>& getAnimatedNode() const noexcept { return m_animated; }

protected:
    // A node made under className and named name, as the plain kind makes
    // it but with a material of the kind materialKind, and the uniform "arg"
    // (-1) filed after the others.
    AnimatedFakeLightSet(const char* name, const char* className, const char* materialKind);

private:
    model::ObjectPtr<AnimatedNode> m_animated;
    model::ObjectPtr<model::FloatProperty> m_arg;
};

// The samples of the lights in list order, FAKE_LIGHT_SAMPLES per light: the
// entry at position i must name light i, or the table is empty. Each light's
// keys, their times widened to double, are sorted, reduced with
// kValueTolerance and resampled over [0, 1]; no keys give zeros. A
// non-finite key time throws std::invalid_argument.
ko::vector<float> sampleLightsAnimation(const std::vector<LightAnimation>& animation);

extern template class AnimatedFakeLightSet<FakeOmniLights, model::AnimatedFakeOmniLightsNode>;
extern template class AnimatedFakeLightSet<FakeSpotLights, model::AnimatedFakeSpotLightsNode>;

}  // namespace pykov
