/*
 * Configures a spot light's cone angles. setPhi and setTheta file a PropertyFloat's held property
 * in the light's slot through setSlot. setAngles files phi, reads phi's value at argument 0, and
 * derives a new theta property from it, static or animated to match theta. valueAtZero
 * distinguishes the two float property kinds by isAnimated.
 */
#include "pykov/SpotLight.h"

#include "model/ClassRegistry.h"
#include "pykov/KeyTracks.h"
#include "pykov/PropertyFactories.h"

namespace pykov {

namespace {

constexpr const char* kAnglesPropertyName = "EMPTY_NAME";

// The value at argument 0 of the float property a PropertyFloat holds.
float valueAtZero(const model::IProperty& property) {
    // A static property is read as a FloatProperty, whose value is the same at every argument.
    if (!property.isAnimated()) return static_cast<const model::FloatProperty&>(property).value;
    float value = 0.0f;
    sampleFloatKeys(static_cast<const model::AnimatedFloatProperty&>(property).keys, 0.0, value);
    return value;
}

}  // namespace

SpotLight::SpotLight(const char* name) : ILight(name, model::LIGHT_SPOT) {}

void SpotLight::setPhi(PropertyFloat* phi) {
    setSlot(model::LIGHT_PHI, *phi);
}

void SpotLight::setTheta(PropertyFloat* theta) {
    setSlot(model::LIGHT_THETA, *theta);
}

void SpotLight::setAngles(PropertyFloat* phi, PropertyFloat* theta) {
    setPhi(phi);
    const PropertyPtr phiProperty = phi->getProperty();
    const float p0 = valueAtZero(*phiProperty);

    auto* registry = model::ClassRegistry::instance();
    const PropertyPtr thetaProperty = theta->getProperty();
    PropertyPtr angle;
    if (thetaProperty->isAnimated()) {
        const auto& animated = static_cast<const model::AnimatedFloatProperty&>(*thetaProperty);
        ko::vector<FloatKey> keys;
        keys.reserve(animated.keys.size());
        // Times stay as they are and each value v maps to p0 - v * p0. Example: p0 = 40 and a key
        // value of 0.25 give 40 - 10 = 30.
        for (const FloatKey& key : animated.keys) keys.push_back({key.time, p0 - key.value * p0});
        ko::vector<FloatKey> track;
        // The mapped keys go through the same sort and reduction as a PropertyFloat's own keys.
        sortFloatKeys(track, keys, kValueTolerance, true);
        angle = createAnimatedFloatProperty(registry, kAnglesPropertyName, animated.argument, track);
    } else {
        const float t = static_cast<const model::FloatProperty&>(*thetaProperty).value;
        angle = createFloatProperty(registry, kAnglesPropertyName, p0 - t * p0);
    }
    // theta's own property is never filed; the derived angle takes the theta slot instead.
    m_light->setParameter(model::LIGHT_THETA, std::move(angle));
}

}  // namespace pykov
