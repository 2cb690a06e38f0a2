/*
 * Keeps a model's tree root together with flat lists of render nodes, shell nodes, connectors and
 * lights, and answers questions across those lists. Adding a non-null render or shell node points
 * it back at this root. getMaterialIndex reads the index built by the last collectMaterials, which
 * getMaterials runs. The leaf walks in collectLeafNodes, getLinksTo, isLinked and replaceParent
 * all go through forEachLeaf, which visits connectors, lights, shell nodes and render nodes in
 * that order and skips nulls.
 */
#include "model/RootNode.h"

#include <set>

#include "model/ModelArguments.h"

namespace model {

RootNode::RootNode() { setVersion(3); }

RootNode::~RootNode() {
    takeTreeApart(root.get());
}

void RootNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

// A root is not copied through clone(): it gives null.
ObjectPtr<INode> RootNode::clone() const { return nullptr; }

void RootNode::setRoot(NodePtr node) {
    root = std::move(node);
}

void RootNode::addRenderNode(ObjectPtr<BaseRenderNode> node) {
    if (node) node->setRoot(this);
    // A null node is still appended; only non-null nodes get their root set.
    renderNodes.push_back(std::move(node));
}

void RootNode::addShellNode(ObjectPtr<BaseShellNode> node) {
    if (node) node->setRoot(this);
    shellNodes.push_back(std::move(node));
}

std::uint32_t RootNode::removeRenderNodes(std::function<bool(ObjectPtr<BaseRenderNode>)> predicate) {
    // The check makes an empty predicate throw even when there are no render nodes to test.
    if (!predicate) throw std::bad_function_call();
    RenderNodeList accepted;
    for (const ObjectPtr<BaseRenderNode>& node : renderNodes) {
        // Matches are gathered first, so the predicate sees the list unchanged; a node held by
        // several entries is counted once per entry.
        if (predicate(node)) accepted.push_back(node);
    }
    swapRemoveRenderNodes(accepted);
    return static_cast<std::uint32_t>(accepted.size());
}

void RootNode::swapRemoveRenderNodes(const RenderNodeList& nodes) {
    if (nodes.empty() || renderNodes.empty()) return;
    // The positions of every node in the list, so that each removal touches
    // only the entries it moves.
    using Positions = std::set<std::size_t, std::less<>, ko::allocator<std::size_t>>;
    ko::unordered_map<const BaseRenderNode*, Positions> positions;
    // Maps each node to the sorted positions of the entries that hold it.
    for (std::size_t i = 0; i < renderNodes.size(); ++i) positions[renderNodes[i].get()].insert(i);

    for (const ObjectPtr<BaseRenderNode>& node : nodes) {
        auto found = positions.find(node.get());
        if (found == positions.end()) continue;
        Positions& at = found->second;
        // The first entry holding the node; the walk never finds one before it.
        while (!at.empty()) {
            const std::size_t p = *at.begin();
            const std::size_t last = renderNodes.size() - 1;
            // The smallest position can equal the last entry only when it is the node's only
            // remaining one; popping it finishes that node.
            if (p == last) {
                renderNodes.pop_back();
                at.erase(at.begin());
                break;
            }
            const BaseRenderNode* moved = renderNodes[last].get();
            // When the last entry holds the node too, its position (the set's largest) is dropped,
            // and p still holds the node for the next pass.
            if (moved == node.get()) {
                at.erase(std::prev(at.end()));
            } else {
                at.erase(at.begin());
                // Another node moves from last to p, so its largest position, which is last,
                // becomes p. Example: removing A from [A,B,A,C] moves C to 0, giving [C,B,A]; then
                // A at 2 is last and is popped, leaving [C,B].
                Positions& movedAt = positions[moved];
                movedAt.erase(std::prev(movedAt.end()));
                movedAt.insert(p);
            }
            renderNodes[p] = std::move(renderNodes[last]);
            renderNodes.pop_back();
        }
        // Erased so that a node listed again in nodes is skipped.
        positions.erase(node.get());
    }
}

ko::vector<ObjectPtr<BaseMeshRenderNode>> RootNode::getMeshRenderNodes() const {
    ko::vector<ObjectPtr<BaseMeshRenderNode>> meshes;
    for (const ObjectPtr<BaseRenderNode>& node : renderNodes) {
        // dynamic_cast on a null pointer gives null, so both null and non-mesh nodes are left out.
        if (auto* mesh = dynamic_cast<BaseMeshRenderNode*>(node.get())) meshes.emplace_back(mesh);
    }
    return meshes;
}

void RootNode::removeEmptyRenderNodes() {
    RenderNodeList kept;
    kept.reserve(renderNodes.size());
    for (ObjectPtr<BaseRenderNode>& node : renderNodes) {
        // Keeps the order; null nodes and nodes with no primitives are dropped.
        if (node && node->getNumPrimitives() != 0) kept.push_back(std::move(node));
    }
    renderNodes = std::move(kept);
}

void RootNode::removeEmptyShellNodes() {
    ko::vector<ObjectPtr<BaseShellNode>> kept;
    kept.reserve(shellNodes.size());
    for (ObjectPtr<BaseShellNode>& node : shellNodes) {
        if (node && !node->isEmpty()) kept.push_back(std::move(node));
    }
    shellNodes = std::move(kept);
}

void RootNode::collectMaterials() {
    // Cleared, so materials of nodes removed since the last call do not stay.
    m_materials.clear();
    m_materialIndex.clear();
    for (const ObjectPtr<BaseRenderNode>& node : renderNodes) {
        if (!node) continue;
        const MaterialPtr& material = node->getMaterial();
        if (!material) continue;
        const auto position = static_cast<std::uint32_t>(m_materials.size());
        // Indices follow first appearance: nodes with materials M1, M2, M1 give M1 index 0 and M2
        // index 1.
        if (m_materialIndex.try_emplace(material.get(), position).second) m_materials.push_back(material);
    }
}

ko::vector<MaterialPtr> RootNode::getMaterials() {
    collectMaterials();
    return m_materials;
}

std::uint32_t RootNode::getMaterialIndex(const PropertiesSet* material) const {
    const auto found = m_materialIndex.find(material);
    // All bits set when the material was not collected.
    return found == m_materialIndex.end() ? 0xFFFFFFFFu : found->second;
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
    // One more than the largest argument, or 0 when none is found. Example: arguments {0, 5, 2}
    // give 6.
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
    // Reserves the full total; null entries are skipped, so fewer leaves can be stored.
    leaves.reserve(connectors.size() + lights.size() + shellNodes.size() + renderNodes.size());
    forEachLeaf([&leaves](BaseNode& leaf) { leaves.emplace_back(&leaf); });
    return leaves;
}

ko::vector<LeafLink> RootNode::getLinksTo(const Node* node) const {
    ko::vector<LeafLink> links;
    forEachLeaf([&](BaseNode& leaf) {
        for (std::uint64_t i = 0, n = leaf.getNumParents(); i < n; ++i) {
            // A leaf linked to node through several parent slots gives one LeafLink per slot.
            if (leaf.getParent(i).get() == node) links.emplace_back(BaseNodePtr(&leaf), static_cast<int>(i));
        }
    });
    return links;
}

bool RootNode::isLinked(const Node* node) const {
    bool linked = false;
    forEachLeaf([&](BaseNode& leaf) {
        // Stops a leaf's loop at the first match, but forEachLeaf still visits the remaining
        // leaves.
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
                // Every matching slot of every leaf is changed, not just the first.
                leaf.setParent(i, to);
                changed = true;
            }
        }
    });
    return changed;
}

ObjectPtr<RootNode> createRootNode(ClassRegistry* registry) { return createAs<RootNode>(registry, "model::RootNode"); }

}  // namespace model
