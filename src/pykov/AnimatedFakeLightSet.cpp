/*
 * Implements the animated fake-light sets for the two kinds instantiated at the end. The
 * constructor builds the animated node through the class registry and files the "arg" uniform.
 * setAnimationArg validates a value, then keeps the uniform and the node's argument in step.
 * setLightsAnimation replaces the node's samples with the table that sampleLightsAnimation builds
 * from each light's keys.
 */
#include "pykov/AnimatedFakeLightSet.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "model/ClassRegistry.h"
#include "pykov/KeyTracks.h"

namespace pykov {

namespace {

// The whole-number argument of value, or std::invalid_argument.
std::int32_t toArgument(float value) {
    // The float range whose truncation lies in [-1, INT32_MAX].
    constexpr double kBelow = -2.0;
    // This is 2^31: values below it truncate to at most INT32_MAX, and values above -2 truncate to
    // -1 or more, so -1.9 gives -1 while -2.0 is rejected.
    constexpr double kPast = 2147483648.0;
    if (!std::isfinite(value) || !(value > kBelow) || !(value < kPast))
        throw std::invalid_argument(fmt::format("Animation argument {} is out of range.", value));
    return static_cast<std::int32_t>(std::trunc(static_cast<double>(value)));
}

}  // namespace

template <class Set, class AnimatedNode>
AnimatedFakeLightSet<Set, AnimatedNode>::AnimatedFakeLightSet(const char* name, const char* className,
                                                              const char* materialKind)
    : Set(model::createAs<AnimatedNode>(model::ClassRegistry::instance(), className)) {
    // The downcast relies on m_node being the node that createAs made as AnimatedNode for the base
    // constructor.
    m_animated = model::ObjectPtr<AnimatedNode>(static_cast<AnimatedNode*>(this->m_node.get()));
    m_animated->setName(name);
    this->m_material->setMaterialName(materialKind);
    // Added after the uniforms the base filed, starting at -1, the value that means no argument.
    m_arg = this->addFloatUniform("arg", -1.0f);
}

template <class Set, class AnimatedNode>
void AnimatedFakeLightSet<Set, AnimatedNode>::setAnimationArg(float value) {
    // Validated before either store, so a rejected value leaves both the uniform and the node as
    // they were.
    const std::int32_t argument = toArgument(value);
    m_arg->value = value;
    m_animated->setArgument(argument);
}

template <class Set, class AnimatedNode>
void AnimatedFakeLightSet<Set, AnimatedNode>::setLightsAnimation(const std::vector<LightAnimation>& animation) {
    m_animated->getSamples() = sampleLightsAnimation(animation);
}

ko::vector<float> sampleLightsAnimation(const std::vector<LightAnimation>& animation) {
    ko::vector<float> table;
    for (std::size_t i = 0; i < animation.size(); ++i) {
        const auto& [index, keys] = animation[i];
        // One entry out of position, e.g. {light 0, light 2}, empties the whole table and drops
        // the samples already gathered.
        if (index != i) return {};
        ko::vector<FloatKey> converted;
        converted.reserve(keys.size());
        for (const auto& [time, value] : keys) {
            // Throws on a non-finite time; the table is local, so the node's samples stay
            // untouched.
            checkKeyTime(time);
            converted.push_back({time, value});
        }
        ko::vector<FloatKey> track;
        sortFloatKeys(track, converted, kValueTolerance, true);
        const ko::vector<float> samples = resampleFloatKeys(track, model::FAKE_LIGHT_SAMPLES, 0.0, 1.0);
        table.insert(table.end(), samples.begin(), samples.end());
    }
    return table;
}

template class AnimatedFakeLightSet<FakeOmniLights, model::AnimatedFakeOmniLightsNode>;
template class AnimatedFakeLightSet<FakeSpotLights, model::AnimatedFakeSpotLightsNode>;

}  // namespace pykov
