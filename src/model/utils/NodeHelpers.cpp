#include "model/utils/NodeHelpers.h"

namespace model::utils {

bool NodeHelpers::removeNode(const NodePtr& node) const {
    const NodePtr parent = node->parent;
    if (!parent) return false;
    // A child of node cannot be above parent: the unchecked link is safe.
    for (NodePtr& child : getChildren(node.get())) parent->linkChild(std::move(child), node);
    deleteNode(node);
    return true;
}

void NodeHelpers::replaceNode(const NodePtr& node, const NodePtr& replacement) const {
    replaceParent(node.get(), replacement);
    for (NodePtr& child : getChildren(node.get())) replacement->insertChild(std::move(child), nullptr);
    if (const NodePtr parent = node->parent)
        parent->linkChild(replacement, node);
    else
        setRoot(replacement);
    deleteNode(node);
}

}  // namespace model::utils
