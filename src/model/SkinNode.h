#pragma once
// A mesh render node bound to bones: its parent links are its bone list, and
// one link value and one box serve the whole node.

#include <cstdint>
#include <functional>

#include "model/BoneLinks.h"
#include "model/RenderNode.h"

namespace model {

class SkinNode : public BaseMeshRenderNode {
public:
    SkinNode() = default;
    // Copies the bone pointers, value and box.
    SkinNode(const SkinNode&) = default;
    ~SkinNode() override = default;

    std::uint32_t getType() const override { return SKIN_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    std::uint64_t getNumParents() const override { return m_bones.size(); }
    NodePtr getParent(std::uint64_t i) const override { return m_bones.getParent(i); }
    // Keeps node only when it is a bone (see BoneLinks::setParent).
    void setParent(std::uint64_t i, NodePtr node) override { m_bones.setParent(i, node); }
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

    // The bone list gets exactly n entries; new ones are null.
    void resizeBones(std::uint32_t n) { m_bones.resize(n); }
    ko::vector<IBone*>& getBones() noexcept { return m_bones.bones(); }
    const ko::vector<IBone*>& getBones() const noexcept { return m_bones.bones(); }
    BoundingBox& getBox() noexcept { return m_box; }
    const BoundingBox& getBox() const noexcept { return m_box; }

private:
    BoneLinks m_bones;
    std::int32_t m_value = -1;
    BoundingBox m_box;
};

}  // namespace model
