#pragma once
// The lights of a model: each wraps one "model::LightNode", named and marked
// omni or spot, whose seven parameter slots it fills from the script's
// property objects. Model::addLight files the light node in the model.
//
// A setter puts the very model property that the script's object holds at
// the time of the call into the slot (a second reference, not a copy): later
// set/setAnim calls on that object, or its end, leave the light as it is.

#include <string>

#include "model/LightNode.h"
#include "pykov/Node.h"
#include "pykov/PropertyFloat.h"

namespace pykov {

using LightNodePtr = model::ObjectPtr<model::LightNode>;

class ILight {
public:
    // A light without light node: a model refuses to file it.
    ILight() = default;
    ILight(const ILight&) = delete;
    ILight& operator=(const ILight&) = delete;
    virtual ~ILight() = default;

    // The slots shared by both kinds; each takes the object's held property.
    void setColor(PropertyFloat3* color);
    void setBrightness(PropertyFloat* brightness);
    void setDistance(PropertyFloat* distance);
    void setSpecularAmount(PropertyFloat* amount);
    void setSoftness(PropertyFloat* softness);
    // The light hangs from node's model node (parent link 0).
    void setControlNode(Node* node);

    // The light node's name, or "EMPTY_NODE" without a light node.
    std::string getNodeName() const;
    // A new reference to the light node (null for a bare light).
    LightNodePtr getLightNode() const { return m_light; }

protected:
    // A "model::LightNode" named name, of the given type.
    ILight(const char* name, model::LightType type);

    // Slot parameter := property.
    void setSlot(model::LightParameter parameter, const PropertyValue& property);

    LightNodePtr m_light;
};

}  // namespace pykov
