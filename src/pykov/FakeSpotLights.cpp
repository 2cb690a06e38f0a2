/*
 * Fake spot light set: the constructor files four uniforms after the base's, keeping three so the
 * setters can change their values in place, and set copies script records, with their back-side
 * fields, into the node's records. setDirection writes the direction of link 0, which all lights
 * of the set share.
 */
#include "pykov/FakeSpotLights.h"

#include "model/ClassRegistry.h"

namespace pykov {

namespace {

// Converts the script's three-float tuple component by component.
osg::Vec3f toVec3f(const Float3& v) {
    return osg::Vec3f(std::get<0>(v), std::get<1>(v), std::get<2>(v));
}

}  // namespace

// Uses the same v flip as the front rectangle, so both sides store coordinates alike.
void FakeSpotLights::FakeSpotLight::setBackUV(const Float2& first, const Float2& second) {
    backUv0 = flipV(first);
    backUv1 = flipV(second);
}

void FakeSpotLights::FakeSpotLight::setBackSide(bool drawn) {
    backSide = drawn;
}

FakeSpotLights::FakeSpotLights(const char* name)
    : FakeSpotLights(model::createFakeSpotLightsNode(model::ClassRegistry::instance())) {
    m_node->setName(name);
}

FakeSpotLights::FakeSpotLights(model::FakeSpotLightsNodePtr node)
    : FakeLightSet(std::move(node), "fake_spot_lights2") {
    // The order of these calls is the order the uniforms are filed in; "luminance" comes last and
    // is not kept, since setLuminance replaces it.
    m_maxDistance = addFloatUniform("maxDistance", 1000.0f);
    m_minSizeInPixels = addFloatUniform("minSizeInPixels", 20.0f);
    m_coneSetup = addVec3fUniform("coneSetup", osg::Vec3f(1.0f, 0.8f, 0.05f));
    addFloatUniform("luminance", 1.0f);
}

void FakeSpotLights::set(const std::vector<FakeSpotLight>& lights) {
    ko::vector<model::FakeSpotLight> records;
    records.reserve(lights.size());
    for (const FakeSpotLight& light : lights) {
        records.push_back(
            {light.position, light.uv0, light.uv1, light.size, 0, light.backUv0, light.backUv1, light.backSide});
    }
    m_node->setLights(records);
}

void FakeSpotLights::setMinSizeInPixels(float value) {
    m_minSizeInPixels->value = value;
}

void FakeSpotLights::setMaxDistance(float value) {
    m_maxDistance->value = value;
}

void FakeSpotLights::setConeSetup(const Float3& setup) {
    m_coneSetup->value = toVec3f(setup);
}

void FakeSpotLights::setDirection(const Float3& direction) {
    // Link 0 is the only link the node keeps after set, so this is the direction of every light.
    m_node->setDirection(0, toVec3f(direction));
}

}  // namespace pykov
