#pragma once
// A mesh render node bound to bones: its parent links are its bone list, and
// one link value and one box serve the whole node (BoneLinks.h).

#include <cstdint>
#include <functional>

#include "model/BoneLinks.h"
#include "model/RenderNode.h"

namespace model {

class SkinNode : public BoneLinkedNode<BaseMeshRenderNode> {
public:
    SkinNode() = default;
    SkinNode(const SkinNode&) = default;
    ~SkinNode() override = default;

    std::uint32_t getType() const override { return SKIN_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // Positions carry packed bone numbers in their fourth component, not link
    // numbers: the node cannot take a link's transform; false, unchanged.
    bool bakeTransform(std::int32_t link, const osg::Matrixd& m) override;
    // As BaseRenderNode, then the node's value.
    void getArguments(std::function<void(std::uint32_t)> report) const override;

    // One value for the whole node; the index is ignored.
    void setLinkValue(std::uint32_t, std::int32_t value) override { m_value = value; }
    std::int32_t getLinkValue(std::uint32_t) const override { return m_value; }

    // Copies of v and i when v fits the material; bones, value and box stay.
    void addGeometry(const Vertices& v, const Indices& i) override;
    // v and i taken over when v fits the material; else left as they were.
    void addGeometry(Vertices&& v, Indices&& i) override;
};

}  // namespace model
