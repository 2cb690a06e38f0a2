#pragma once
// What the render-node merge tests share: the refusal counters and the rules
// that look at where two control nodes sit in the transform tree.
//
// A is the control node of the first link of the node whose test runs, B the
// first control node of the other node. The chain of a node is the node, its
// parent, its parent's parent and so on up to the root; the nearest common
// ancestor C is the first node of A's chain that also lies on B's chain. A
// null control node is a chain of no nodes.

#include <cstdint>

#include "ko/Allocator.h"

namespace model {

class Node;

// Refusals of the merge tests, one counter per reason.
struct MergeStats {
    std::uint32_t materials = 0;   // different material objects
    std::uint32_t reserved = 0;    // never counted
    std::uint32_t properties = 0;  // the property lists differ
    std::uint32_t indexType = 0;   // primitive types differ or are not line or triangle lists
    std::uint32_t blocked = 0;     // blending mode 1, or a billboard above the first node
    std::uint32_t visibility = 0;  // a visibility node separates the control nodes
    std::uint32_t lod = 0;         // the control nodes meet at a level-of-detail node
    std::uint32_t direction = 0;   // the spot directions differ

    bool operator==(const MergeStats&) const = default;
};

// Whether a node of the given type identifier lies on A's chain below C, or
// else on B's chain below C (the whole chains when there is no C).
bool checkParentNodes(const Node* a, const Node* b, std::uint32_t type);

// Whether an animation-argument visibility node separates a and b.
bool isSeparatedByVisibility(const Node* a, const Node* b);

// Whether the nearest common ancestor of a and b is a level-of-detail node.
bool isJoinedUnderLod(const Node* a, const Node* b);

// The visibility rule, then the LOD rule; the first that refuses is counted.
// True when neither refuses.
bool passesAncestorRules(const Node* a, const Node* b, MergeStats& stats);

// a itself or its nearest ancestor whose type identifier is type; null when none is.
const Node* findNearestOfType(const Node* a, std::uint32_t type);

// a itself or its nearest ancestor that is a billboard node; null when none is.
const Node* findBillboardParent(const Node* a);

// The link list a merge gathers: a link equal to one already gathered is
// shared, otherwise appended. Links are looked up by control node, and among
// those with the same control node the first in list order that `same`
// accepts wins.
template <class Link>
class MergedLinks {
public:
    // The position of the link in the list, appending a copy when no equal one is there.
    template <class Same>
    std::uint32_t findOrAdd(const Node* control, const Link& link, Same&& same) {
        ko::vector<std::uint32_t>& candidates = m_byControl[control];
        for (std::uint32_t k : candidates) {
            if (same(m_links[k], link)) return k;
        }
        const auto k = static_cast<std::uint32_t>(m_links.size());
        m_links.push_back(link);
        candidates.push_back(k);
        return k;
    }

    ko::vector<Link>& links() noexcept { return m_links; }

private:
    ko::vector<Link> m_links;
    ko::unordered_map<const Node*, ko::vector<std::uint32_t>> m_byControl;
};

}  // namespace model
