#pragma once
// Light sources (omni or spot). Their seven parameters are property objects
// held in fields of their own, apart from the node's property list, so that
// each can be a constant or animated by an argument.

#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "model/BaseNode.h"
#include "model/PropertyList.h"
#include "model/Texture.h"

namespace model {

enum LightType : std::uint32_t {
    LIGHT_OMNI = 0,
    LIGHT_SPOT = 1,
};

// The seven light parameters, in the order they are reported and written.
enum LightParameter : std::uint32_t {
    LIGHT_COLOR = 0,        // osg::Vec3f
    LIGHT_BRIGHTNESS,       // float
    LIGHT_PHI,              // float
    LIGHT_THETA,            // float
    LIGHT_DISTANCE,         // float
    LIGHT_SPECULAR_AMOUNT,  // float
    LIGHT_SOFTNESS,         // float
    NUM_LIGHT_PARAMETERS,
};

// "color", "brightness", "phi", "theta", "distance", "specularAmount",
// "softness"; "UnknownLightParameter" beyond them.
const char* getLightParameterName(std::uint32_t parameter) noexcept;

class LightNode : public SingleParentNode<BaseNode> {
public:
    // Version 2, omni, and the seven parameters made through the registry:
    // color (0, 0, 0), specularAmount 1, every other one 0.
    LightNode();
    // Shares the control node and the seven property objects; copies the
    // type and the texture.
    LightNode(const LightNode&) = default;
    ~LightNode() override = default;

    std::uint32_t getType() const override { return LIGHT_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // The properties of the list, then each animated light parameter.
    void getArguments(std::function<void(std::uint32_t)> report) const override;

    LightType getLightType() const noexcept { return m_lightType; }
    void setLightType(LightType type) noexcept { m_lightType = type; }

    // The property object of one parameter. A parameter beyond the seven
    // throws std::out_of_range.
    const PropertyPtr& getParameter(LightParameter parameter) const;
    // Replaces a parameter's property object (the previous one loses a
    // reference). The property must hold the parameter's value type, static
    // or animated: "model::Property<osg::Vec3f>" or
    // "model::AnimatedProperty<osg::Vec3f>" for the colour, the float classes
    // for the others. Null or any other class throws ko::ExtException and
    // changes nothing.
    void setParameter(LightParameter parameter, PropertyPtr property);

    // Counts as set when its name is not empty.
    Texture& getTexture() noexcept { return m_texture; }
    const Texture& getTexture() const noexcept { return m_texture; }

private:
    LightType m_lightType = LIGHT_OMNI;
    ko::array<PropertyPtr, NUM_LIGHT_PARAMETERS> m_parameters;
    Texture m_texture;
};

}  // namespace model
