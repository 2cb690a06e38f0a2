/*
 * Numbers the nodes of one tree: add appends an entry whose index is its position and maps the
 * node's address to that index for indexOf; buildIndexList sorts the nodes into two groups in a
 * single walk, then adds them group by group.
 */
#include "model/io/kov20/NodeIndexList20.h"

#include "ko/Exception.h"
#include "model/Texts.h"

namespace model {

void NodeIndexList20::add(NodePtr node) {
    const int index = static_cast<int>(m_entries.size());
    // emplace keeps an existing key, so a node added twice keeps its first index in the map while
    // both entries stay listed.
    m_indices.emplace(node.get(), index);
    m_entries.push_back({std::move(node), index});
}

int NodeIndexList20::indexOf(const Node* node) const {
    const auto found = m_indices.find(node);
    if (found == m_indices.end()) KO_THROW(texts::kUnknownNode);
    return found->second;
}

NodeIndexList20 buildIndexList(const NodePtr& root, const std::function<bool(const Node*)>& predicate) {
    ko::vector<NodePtr> first;
    ko::vector<NodePtr> rest;
    traverseNodePtrs(root.get(), [&](NodePtr n) {
        (predicate(n.get()) ? first : rest).push_back(std::move(n));
        return true;
    });
    NodeIndexList20 list;
    for (NodePtr& n : first) list.add(std::move(n));
    for (NodePtr& n : rest) list.add(std::move(n));
    return list;
}

int getNodeIndex(const NodeIndexList20& list, const Node* node) { return list.indexOf(node); }

}  // namespace model
