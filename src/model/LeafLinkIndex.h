#pragma once
// An index from transform-tree nodes to the leaf links that point at them,
// for passes that ask "which leaves hang here" once per tree node. Answers
// what RootNode::getLinksTo, isLinked and replaceParent answer by walking
// every link of every leaf, at the cost of the links of the asked node.
//
// The index is taken from a model's leaf lists when it is made and stays
// right while every change of a leaf link goes through setParent or
// replaceParent below; a link changed directly on a leaf, or a leaf added to
// the model afterwards, is not seen. Each (leaf, link) is indexed once, at the
// first place its leaf takes in the model's leaf order, even when a list holds
// the leaf twice.

#include <cstdint>
#include <functional>

#include <absl/container/flat_hash_map.h>

#include "ko/Allocator.h"
#include "model/BaseNode.h"
#include "model/Node.h"
#include "model/RootNode.h"

namespace model {

class LeafLinkIndex {
public:
    // Indexes every parent link of the leaves of root (RootNode::collectLeafNodes).
    explicit LeafLinkIndex(const RootNode& root);
    LeafLinkIndex(const LeafLinkIndex&) = delete;
    LeafLinkIndex& operator=(const LeafLinkIndex&) = delete;

    // Every (leaf, link index) whose link points at node: leaves in the
    // model's leaf order (connectors, lights, shell nodes, render nodes),
    // each leaf's links by ascending index.
    ko::vector<LeafLink> getLinksTo(const Node* node);
    // Whether any leaf link points at node.
    bool isLinked(const Node* node);
    // Calls setParent(link, to) on every leaf link that points at from, in
    // getLinksTo order; true when there was one. A leaf that refuses the new
    // node keeps its link where it was, and the index follows what the leaf
    // then reports.
    bool replaceParent(const Node* from, NodePtr to);
    // leaf.setParent(link, node), then indexes the node that the link reports
    // afterwards. A leaf that is not in the model is only changed.
    void setParent(BaseNode& leaf, std::uint64_t link, NodePtr node);

private:
    struct Entry {
        std::uint32_t leaf;  // position in m_leaves
        std::uint32_t link;
        bool operator<(const Entry& o) const noexcept { return leaf != o.leaf ? leaf < o.leaf : link < o.link; }
        bool operator==(const Entry& o) const noexcept = default;
    };
    // The entries of one node: every link that points at it, and possibly
    // links that have moved away since (stale) or entries listed twice.
    struct Links {
        ko::vector<Entry> entries;
        bool sorted = true;  // ascending, without repeats
        bool stale = false;  // some entry may point elsewhere now
    };

    const Node* parentOf(const Entry& e) const;
    // Appends e to the entries of node.
    void add(const Node* node, Entry e);
    // Sorts the entries of links and drops repeats and the entries that no
    // longer point at node.
    void tidy(const Node* node, Links& links) const;

    template <class K, class V>
    using Map = absl::flat_hash_map<K, V, absl::Hash<K>, std::equal_to<K>, ko::allocator<std::pair<const K, V>>>;

    ko::vector<BaseNodePtr> m_leaves;
    Map<const BaseNode*, std::uint32_t> m_positions;
    Map<const Node*, Links> m_links;
};

}  // namespace model
