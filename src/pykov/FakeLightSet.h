#pragma once
// What the script's fake-light sets share: one fake-light render node of the
// model, made with the set, and its own material, which the set makes and
// the node holds. The material's uniforms are the set's kept properties
// themselves, so a setter that changes a kept property's value changes the
// uniform. A set's build checks nothing: its records are copied into the
// node as they are set.

#include <string>

#include <osg/Vec3f>

#include "model/FakeLightsNode.h"
#include "model/PropertiesSet.h"
#include "model/Property.h"
#include "pykov/IRenderNode.h"
#include "pykov/Node.h"
#include "pykov/PropertyFloat.h"

namespace pykov {

template <class ModelNode>
class FakeLightSet : public IRenderNode {
public:
    ~FakeLightSet() override = default;

    // A list holding the set's node.
    RenderNodeList getNodes() override;

    // Parent link 0 of the node becomes node's model node (a spot link keeps
    // its direction).
    void setControlNode(Node* node);
    // Texture slot 0 of the material: a texture of that file name.
    void setTexture(const char* name);
    // The value of the "shiftToCamera" uniform.
    void setShiftToCamera(float value);
    // A copy of property's held property becomes the "luminance" uniform, in
    // the place of the one there.
    void setLuminance(PropertyFloat* property);

    const model::ObjectPtr<ModelNode>& getModelNode() const noexcept { return m_node; }
    const model::MaterialPtr& getMaterial() const noexcept { return m_material; }

protected:
    // Takes node; a new material of the kind materialKind becomes its
    // material, with the "shiftToCamera" uniform 0.
    FakeLightSet(model::ObjectPtr<ModelNode> node, const char* materialKind);

    // New uniforms of the material, filed after the others; the set keeps them.
    model::ObjectPtr<model::FloatProperty> addFloatUniform(const char* name, float value);
    model::ObjectPtr<model::Vec3fProperty> addVec3fUniform(const char* name, const osg::Vec3f& value);

    model::ObjectPtr<ModelNode> m_node;
    model::MaterialPtr m_material;

private:
    model::ObjectPtr<model::FloatProperty> m_shiftToCamera;
};

extern template class FakeLightSet<model::FakeOmniLightsNode>;
extern template class FakeLightSet<model::FakeSpotLightsNode>;

}  // namespace pykov
