#pragma once
// The parent links of the skinned leaf kinds: a list of bones held as plain
// pointers to their IBone parts (the transform tree that owns the bone nodes
// keeps them alive). Entries may be null.

#include <cstdint>

#include "ko/Allocator.h"
#include "model/BaseNode.h"
#include "model/TransformNode.h"

namespace model {

class BoneLinks {
public:
    std::uint64_t size() const noexcept { return m_bones.size(); }

    // The tree node that carries bone i; null for an empty entry.
    NodePtr getParent(std::uint64_t i) const {
        checkLinkIndex(i, m_bones.size());
        IBone* bone = m_bones[i];
        return bone ? NodePtr(bone->getNode()) : NodePtr();
    }
    // Entry i becomes node's bone. A null node, or one that is not a bone,
    // changes nothing (the index is not looked at then).
    void setParent(std::uint64_t i, const NodePtr& node) {
        IBone* bone = dynamic_cast<IBone*>(node.get());
        if (!bone) return;
        checkLinkIndex(i, m_bones.size());
        m_bones[i] = bone;
    }
    // Exactly n entries: later ones are dropped, new ones are null.
    void resize(std::uint32_t n) { m_bones.resize(n, nullptr); }

    ko::vector<IBone*>& bones() noexcept { return m_bones; }
    const ko::vector<IBone*>& bones() const noexcept { return m_bones; }

private:
    ko::vector<IBone*> m_bones;
};

}  // namespace model
