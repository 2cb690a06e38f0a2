#pragma once
// The parent links of the skinned leaf kinds (skin and shell-skin nodes): a
// list of bones held as plain pointers to their IBone parts (the transform
// tree that owns the bone nodes keeps them alive), with one link value and
// one box for the whole node. Bone entries may be null.

#include <cstdint>

#include "ko/Allocator.h"
#include "model/BaseNode.h"
#include "model/BoundingBox.h"
#include "model/TransformNode.h"

namespace model {

template <class Base>
class BoneLinkedNode : public Base {
public:
    BoneLinkedNode() = default;
    // Copies the bone pointers, value and box.
    BoneLinkedNode(const BoneLinkedNode&) = default;

    std::uint64_t getNumParents() const override { return m_bones.size(); }
    // The tree node that carries bone i; null for an empty entry.
    NodePtr getParent(std::uint64_t i) const override {
        checkLinkIndex(i, m_bones.size());
        IBone* bone = m_bones[i];
        return bone ? NodePtr(bone->getNode()) : NodePtr();
    }
    // Entry i becomes node's bone. A null node, or one that is not a bone,
    // changes nothing (the index is not looked at then).
    void setParent(std::uint64_t i, NodePtr node) override {
        IBone* bone = dynamic_cast<IBone*>(node.get());
        if (!bone) return;
        checkLinkIndex(i, m_bones.size());
        m_bones[i] = bone;
    }

    // The bone list gets exactly n entries: later ones are dropped, new ones are null.
    void resizeBones(std::uint32_t n) { m_bones.resize(n, nullptr); }
    ko::vector<IBone*>& getBones() noexcept { return m_bones; }
    const ko::vector<IBone*>& getBones() const noexcept { return m_bones; }
    // Empty at creation; nothing here computes it.
    BoundingBox& getBox() noexcept { return m_box; }
    const BoundingBox& getBox() const noexcept { return m_box; }

protected:
    std::int32_t m_value = -1;  // animation argument of the whole node; -1: none

private:
    ko::vector<IBone*> m_bones;
    BoundingBox m_box;
};

}  // namespace model
