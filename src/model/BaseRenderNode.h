#pragma once
// The render nodes: leaf nodes that carry drawable geometry and its
// material. BaseRenderNode holds the material and declares what every render
// kind answers; the mesh kinds (RenderNode.h, SkinNode.h) and the fake-light
// kinds derive from it.

#include <cstdint>
#include <functional>

#include "model/BaseNode.h"
#include "model/BoundingBox.h"
#include "model/PropertiesSet.h"

namespace model {

class BaseRenderNode : public BaseNode {
public:
    BaseRenderNode() = default;
    // Shares the material.
    BaseRenderNode(const BaseRenderNode&) = default;
    ~BaseRenderNode() override = default;

    // The node's properties, then the animated uniforms of its material.
    void getArguments(std::function<void(std::uint32_t)> report) const override;

    // The animation argument of link i (-1: none).
    virtual void setLinkValue(std::uint32_t i, std::int32_t value) = 0;
    virtual std::int32_t getLinkValue(std::uint32_t i) const = 0;
    virtual std::uint32_t getNumPrimitives() const = 0;
    // Box of the geometry of one link.
    virtual BoundingBox getBounds(std::int32_t link) const = 0;

    // The material is shared between nodes; the previous one loses a reference.
    void setMaterial(MaterialPtr material) { m_material = std::move(material); }
    const MaterialPtr& getMaterial() const noexcept { return m_material; }

private:
    MaterialPtr m_material;
};

}  // namespace model
