/*
 * Fake omni light set: the constructor adds "sizeFactors" and "luminance" after the base's
 * uniform, and the setters edit the kept sizeFactors vector in place. set copies the script
 * records into the node's own record type.
 */
#include "pykov/FakeOmniLights.h"

#include "model/ClassRegistry.h"

namespace pykov {

FakeOmniLights::FakeOmniLights(const char* name)
    : FakeOmniLights(model::createFakeOmniLightsNode(model::ClassRegistry::instance())) {
    m_node->setName(name);
}

FakeOmniLights::FakeOmniLights(model::FakeOmniLightsNodePtr node)
    : FakeLightSet(std::move(node), "fake_omni_lights2") {
    m_sizeFactors = addVec3fUniform("sizeFactors", osg::Vec3f(20.0f, 1000.0f, 0.0f));
    addFloatUniform("luminance", 1.0f);
}

void FakeOmniLights::set(const std::vector<FakeOmniLight>& lights) {
    ko::vector<model::FakeOmniLight> records;
    records.reserve(lights.size());
    // The trailing 0 is the record's link number: every light follows link 0, the control node.
    for (const FakeOmniLight& light : lights) records.push_back({light.position, light.uv0, light.uv1, light.size, 0});
    m_node->setLights(records);
}

void FakeOmniLights::setMinSizeInPixels(float value) {
    osg::Vec3f& factors = m_sizeFactors->value;
    // Only x changes; z is written as 0 again, so whatever was there is cleared.
    factors.set(value, factors.y(), 0.0f);
}

void FakeOmniLights::setMaxDistance(float value) {
    osg::Vec3f& factors = m_sizeFactors->value;
    // Only y changes; z is again reset to 0.
    factors.set(factors.x(), value, 0.0f);
}

}  // namespace pykov
