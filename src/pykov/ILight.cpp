/*
 * Creates a light node through the class registry and fills its parameter slots from script
 * property objects, with each typed setter passing its slot and object to setSlot. The setters and
 * setControlNode dereference both m_light and their argument, so both must be non-null.
 */
#include "pykov/ILight.h"

#include "model/ClassRegistry.h"
#include "pykov/NodeName.h"

namespace pykov {

ILight::ILight(const char* name, model::LightType type)
    : m_light(model::createAs<model::LightNode>(model::ClassRegistry::instance(), "model::LightNode")) {
    // A failed creation leaves a bare light, which Model::addLight rejects.
    if (!m_light) return;
    m_light->setName(name);
    m_light->setLightType(type);
}

void ILight::setSlot(model::LightParameter parameter, const PropertyValue& property) {
    m_light->setParameter(parameter, property.getProperty());
}

void ILight::setColor(PropertyFloat3* color) {
    setSlot(model::LIGHT_COLOR, *color);
}

void ILight::setBrightness(PropertyFloat* brightness) {
    setSlot(model::LIGHT_BRIGHTNESS, *brightness);
}

void ILight::setDistance(PropertyFloat* distance) {
    setSlot(model::LIGHT_DISTANCE, *distance);
}

void ILight::setSpecularAmount(PropertyFloat* amount) {
    setSlot(model::LIGHT_SPECULAR_AMOUNT, *amount);
}

void ILight::setSoftness(PropertyFloat* softness) {
    setSlot(model::LIGHT_SOFTNESS, *softness);
}

void ILight::setControlNode(Node* node) {
    m_light->setParent(0, node->getModelNode());
}

std::string ILight::getNodeName() const { return nodeNameOrEmpty(m_light); }

}  // namespace pykov
