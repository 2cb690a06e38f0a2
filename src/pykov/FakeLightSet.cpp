/*
 * Builds the shared part of a fake-light set around one model node and a material made here. The
 * node gets the material before any uniform is added. Each add helper returns the property it
 * files, and setters later write that object's value, so the uniform changes with no copy. Only
 * the omni and spot node kinds are instantiated.
 */
#include "pykov/FakeLightSet.h"

#include "model/ClassRegistry.h"
#include "model/Texture.h"
#include "pykov/PropertyFactories.h"

namespace pykov {

template <class ModelNode>
FakeLightSet<ModelNode>::FakeLightSet(model::ObjectPtr<ModelNode> node, const char* materialKind)
    : m_node(std::move(node)), m_material(new model::PropertiesSet()) {
    // The node holds the material from here on, so uniforms added later by this constructor or the
    // subclass constructors reach it.
    m_node->setMaterial(m_material);
    m_material->setMaterialName(materialKind);
    // Filed first, so "shiftToCamera" leads the uniform order that both subclasses extend.
    m_shiftToCamera = addFloatUniform("shiftToCamera", 0.0f);
}

template <class ModelNode>
RenderNodeList FakeLightSet<ModelNode>::getNodes() {
    RenderNodeList nodes;
    nodes.emplace_back(m_node);
    return nodes;
}

template <class ModelNode>
void FakeLightSet<ModelNode>::setControlNode(Node* node) {
    m_node->setParent(0, node->getModelNode());
}

template <class ModelNode>
void FakeLightSet<ModelNode>::setTexture(const char* name) {
    m_material->setTexture(0, model::Texture(name));
}

template <class ModelNode>
void FakeLightSet<ModelNode>::setShiftToCamera(float value) {
    // Writes into the same property the material's uniforms hold, so the uniform follows at once.
    m_shiftToCamera->value = value;
}

template <class ModelNode>
void FakeLightSet<ModelNode>::setLuminance(PropertyFloat* property) {
    // Unlike the kept uniforms, this files the script property's value through addUniform, so
    // later script changes are not tracked through m_shiftToCamera-style pointers.
    addUniform(property->getProperty(), "luminance", *m_material);
}

template <class ModelNode>
model::ObjectPtr<model::FloatProperty> FakeLightSet<ModelNode>::addFloatUniform(const char* name, float value) {
    // The property is created through the class registry under the uniform's name and then filed
    // in the material's uniforms; the returned pointer is the filed object itself.
    model::ObjectPtr<model::FloatProperty> property = createFloatProperty(model::ClassRegistry::instance(), name, value);
    model::setProperty(m_material->getUniforms(), property);
    return property;
}

template <class ModelNode>
model::ObjectPtr<model::Vec3fProperty> FakeLightSet<ModelNode>::addVec3fUniform(const char* name,
                                                                                const osg::Vec3f& value) {
    model::ObjectPtr<model::Vec3fProperty> property = createVec3fProperty(model::ClassRegistry::instance(), name, value);
    model::setProperty(m_material->getUniforms(), property);
    return property;
}

// These two explicit instantiations match the header's extern declarations; any other node type
// would not link.
template class FakeLightSet<model::FakeOmniLightsNode>;
template class FakeLightSet<model::FakeSpotLightsNode>;

}  // namespace pykov
