#include "model/RootNode.h"

#include "model/ModelArguments.h"

namespace model {

RootNode::RootNode() { setVersion(3); }

RootNode::~RootNode() {
    if (root) takeTreeApart();
}

void RootNode::takeTreeApart() noexcept {
    ko::vector<NodePtr> nodes;
    traverseNodePtrs(root.get(), [&nodes](NodePtr n) {
        nodes.push_back(std::move(n));
        return true;
    });
    for (NodePtr& n : nodes) n->clearLinks();
    // First to last: the nodes that nothing else holds end here.
    for (NodePtr& n : nodes) n = nullptr;
}

void RootNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> RootNode::clone() const { return nullptr; }

void RootNode::setRoot(NodePtr node) {
    root = std::move(node);
}

void RootNode::addRenderNode(ObjectPtr<BaseRenderNode> node) {
    if (node) node->setRoot(this);
    renderNodes.push_back(std::move(node));
}

void RootNode::addShellNode(ObjectPtr<BaseShellNode> node) {
    if (node) node->setRoot(this);
    shellNodes.push_back(std::move(node));
}

void RootNode::collectMaterials() {
    materials.clear();
    ko::unordered_set<const PropertiesSet*> seen;
    for (const ObjectPtr<BaseRenderNode>& node : renderNodes) {
        if (!node) continue;
        const MaterialPtr& material = node->getMaterial();
        if (material && seen.insert(material.get()).second) materials.push_back(material);
    }
}

ko::vector<MaterialPtr> RootNode::getMaterials() {
    collectMaterials();
    return materials;
}

std::uint32_t RootNode::getMaterialIndex(const PropertiesSet* material) const {
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (materials[i].get() == material) return static_cast<std::uint32_t>(i);
    }
    return 0xFFFFFFFFu;
}

std::uint32_t RootNode::calcNumHandles() const {
    ko::unordered_set<unsigned int> arguments = getArgumentsList(root.get());
    const auto insert = [&arguments](std::uint32_t argument) { arguments.insert(argument); };
    const auto collect = [&insert](const auto& list) {
        for (const auto& node : list) {
            if (node) node->getArguments(insert);
        }
    };
    collect(connectors);
    collect(renderNodes);
    collect(lights);
    collect(shellNodes);
    if (arguments.empty()) return 0;
    unsigned int largest = 0;
    for (unsigned int a : arguments) largest = a > largest ? a : largest;
    return largest + 1;
}

template <class Visit>
void RootNode::forEachLeaf(Visit&& visit) const {
    const auto each = [&visit](const auto& list) {
        for (const auto& node : list) {
            if (node) visit(static_cast<BaseNode&>(*node));
        }
    };
    each(connectors);
    each(lights);
    each(shellNodes);
    each(renderNodes);
}

ko::vector<BaseNodePtr> RootNode::collectLeafNodes() const {
    ko::vector<BaseNodePtr> leaves;
    leaves.reserve(connectors.size() + lights.size() + shellNodes.size() + renderNodes.size());
    forEachLeaf([&leaves](BaseNode& leaf) { leaves.emplace_back(&leaf); });
    return leaves;
}

ko::vector<LeafLink> RootNode::getLinksTo(const Node* node) const {
    ko::vector<LeafLink> links;
    forEachLeaf([&](BaseNode& leaf) {
        for (std::uint64_t i = 0, n = leaf.getNumParents(); i < n; ++i) {
            if (leaf.getParent(i).get() == node) links.emplace_back(BaseNodePtr(&leaf), static_cast<int>(i));
        }
    });
    return links;
}

bool RootNode::isLinked(const Node* node) const {
    bool linked = false;
    forEachLeaf([&](BaseNode& leaf) {
        for (std::uint64_t i = 0, n = leaf.getNumParents(); i < n && !linked; ++i) {
            linked = leaf.getParent(i).get() == node;
        }
    });
    return linked;
}

bool RootNode::replaceParent(const Node* from, NodePtr to) {
    bool changed = false;
    forEachLeaf([&](BaseNode& leaf) {
        for (std::uint64_t i = 0, n = leaf.getNumParents(); i < n; ++i) {
            if (leaf.getParent(i).get() == from) {
                leaf.setParent(i, to);
                changed = true;
            }
        }
    });
    return changed;
}

ObjectPtr<RootNode> createRootNode(ClassRegistry* registry) { return createAs<RootNode>(registry, "model::RootNode"); }

}  // namespace model
