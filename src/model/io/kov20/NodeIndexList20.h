#pragma once
// The numbering of one tree of a generation-20 file: the order its records
// are written in, and each node's index in that order.

#include <functional>

#include "ko/Allocator.h"
#include "model/Node.h"

namespace model {

struct NodeIndexEntry20 {
    NodePtr node;
    int index = 0;  // equals the entry's position
};

class NodeIndexList20 {
public:
    void add(NodePtr node);
    // The index of node; ko::ExtException "Unknown node." when absent.
    int indexOf(const Node* node) const;
    const ko::vector<NodeIndexEntry20>& entries() const noexcept { return m_entries; }
    std::size_t size() const noexcept { return m_entries.size(); }

private:
    ko::vector<NodeIndexEntry20> m_entries;
    ko::unordered_map<const Node*, int> m_indices;
};

// The nodes of the tree of root: those for which the predicate holds first,
// then the others, each group in pre-order.
NodeIndexList20 buildIndexList(const NodePtr& root, const std::function<bool(const Node*)>& predicate);

// list.indexOf(node).
int getNodeIndex(const NodeIndexList20& list, const Node* node);

}  // namespace model
