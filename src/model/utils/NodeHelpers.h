#pragma once
// The tree and link operations that the transform-tree passes make on a
// model, as callbacks, so that the passes see the model only through them.
// optimizeTransformations binds them to a model, to an index of its leaf
// links and to its list of removed nodes.

#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "model/BaseNode.h"
#include "model/Node.h"
#include "model/RootNode.h"

namespace model::utils {

struct NodeHelpers {
    // Takes node out of its parent's children (when it has a parent) and
    // keeps it, alive, among the removed nodes.
    std::function<void(NodePtr node)> deleteNode;
    // Points every leaf link that points at from at to; true when there was one.
    std::function<bool(const Node* from, NodePtr to)> replaceParent;
    // node becomes the model's tree root.
    std::function<void(NodePtr node)> setRoot;
    // Whether any leaf link points at node.
    std::function<bool(const Node* node)> isLinked;
    // Every (leaf, link index) whose link points at node, leaves in the
    // model's leaf order and each leaf's links by ascending index.
    std::function<ko::vector<LeafLink>(const Node* node)> getLinks;
    // Points one leaf link at node (BaseNode::setParent), keeping whatever
    // the other callbacks read in step.
    std::function<void(BaseNode& leaf, std::uint64_t link, NodePtr node)> setLink;

    // Puts the children of node, first to last, in its place among its
    // parent's children, then deletes node; true. A node without a parent:
    // false, nothing changes.
    bool removeNode(const NodePtr& node) const;
    // replacement takes node's leaf links, then node's children (appended
    // after its own, first to last), then node's place: immediately before
    // node among its parent's children, or the tree root when node has no
    // parent; node is deleted. replacement must lie outside node's tree.
    void replaceNode(const NodePtr& node, const NodePtr& replacement) const;
};

}  // namespace model::utils
