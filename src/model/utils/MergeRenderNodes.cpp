#include "model/utils/MergeRenderNodes.h"

#include "model/RootNode.h"
#include "model/utils/EqualMaterialIndex.h"
#include "model/utils/HashMix.h"

namespace model::utils {

namespace {

// What a merge test refuses at once: groups are only asked by nodes whose
// key equals their first node's.
struct GroupKey {
    const PropertiesSet* material;
    std::uint64_t properties;
    std::uint32_t indexType;

    bool operator==(const GroupKey&) const = default;
};

struct GroupKeyHash {
    std::size_t operator()(const GroupKey& k) const noexcept {
        return mixIn(mixIn(reinterpret_cast<std::uintptr_t>(k.material), k.properties), k.indexType);
    }
};

GroupKey keyOf(const RenderNode& node) {
    return {node.getMaterial().get(), node.getProperties().size(), node.getIndices().type};
}

template <class Light>
GroupKey keyOf(const Light& node) {
    return {node.getMaterial().get(), node.getProperties().size(), 0};
}

// First fit against the first node of each group, in creation order. A
// group whose key differs from the node's would refuse it (different
// material object, property count or primitive type), so only the groups
// of the node's key are asked, in the same order.
template <class Node>
NodeGroups<Node> groupNodes(RootNode& root, std::uint32_t type, MergeStats& stats) {
    NodeGroups<Node> groups;
    ko::unordered_map<GroupKey, ko::vector<std::uint32_t>, GroupKeyHash> byKey;
    ko::unordered_set<const BaseRenderNode*> seen;
    for (const ObjectPtr<BaseRenderNode>& entry : root.renderNodes) {
        if (!entry || entry->getType() != type || !seen.insert(entry.get()).second) continue;
        auto* node = static_cast<Node*>(entry.get());
        ko::vector<std::uint32_t>& candidates = byKey[keyOf(*node)];
        bool placed = false;
        for (std::uint32_t g : candidates) {
            if (groups[g].front()->canMergeWith(*node, stats)) {
                groups[g].emplace_back(node);
                placed = true;
                break;
            }
        }
        if (placed) continue;
        candidates.push_back(static_cast<std::uint32_t>(groups.size()));
        groups.emplace_back();
        groups.back().emplace_back(node);
    }
    return groups;
}

// Builds each group's node and lists the grouped nodes.
template <class Node>
void buildGroups(const NodeGroups<Node>& groups, RenderNodeList& removed, RenderNodeList& built) {
    for (const ko::vector<ObjectPtr<Node>>& members : groups) {
        built.emplace_back(Node::merge(members));
        for (const ObjectPtr<Node>& member : members) removed.emplace_back(member);
    }
}

}  // namespace

bool mergeEqualPropertiesSets(RootNode& root) {
    const std::size_t before = root.getMaterials().size();

    // The materials seen so far, in order of first appearance; and what each
    // material of the list resolved to (the lookup gives the same answer
    // every time, as the seen materials only grow at their end).
    struct Resolved {
        MaterialPtr original;  // kept so that its address is not reused meanwhile
        MaterialPtr target;
    };
    EqualMaterialIndex seen;
    ko::unordered_map<const PropertiesSet*, Resolved> resolved;
    for (const ObjectPtr<BaseRenderNode>& node : root.renderNodes) {
        if (!node || !node->getMaterial()) continue;
        const MaterialPtr material = node->getMaterial();
        auto found = resolved.find(material.get());
        if (found == resolved.end()) {
            MaterialPtr target = seen.findEqual(*material);
            if (!target) {
                target = material;
                seen.add(material);
            }
            found = resolved.emplace(material.get(), Resolved{material, target}).first;
        }
        if (found->second.target.get() != material.get()) node->setMaterial(found->second.target);
    }
    return root.getMaterials().size() != before;
}

NodeGroups<RenderNode> groupRenderNodes(RootNode& root, MergeStats& stats) {
    return groupNodes<RenderNode>(root, RENDER_NODE_ID, stats);
}

NodeGroups<FakeOmniLightsNode> groupFakeOmniLightsNodes(RootNode& root, MergeStats& stats) {
    return groupNodes<FakeOmniLightsNode>(root, FAKE_OMNI_LIGHTS_NODE_ID, stats);
}

NodeGroups<FakeSpotLightsNode> groupFakeSpotLightsNodes(RootNode& root, MergeStats& stats) {
    return groupNodes<FakeSpotLightsNode>(root, FAKE_SPOT_LIGHTS_NODE_ID, stats);
}

void mergeRenderNodes(RootNode& root) {
    root.removeEmptyRenderNodes();
    mergeEqualPropertiesSets(root);

    MergeStats stats;
    RenderNodeList removed;
    RenderNodeList built;
    buildGroups(groupRenderNodes(root, stats), removed, built);
    buildGroups(groupFakeOmniLightsNodes(root, stats), removed, built);
    buildGroups(groupFakeSpotLightsNodes(root, stats), removed, built);

    root.swapRemoveRenderNodes(removed);
    for (ObjectPtr<BaseRenderNode>& node : built) root.addRenderNode(std::move(node));

    root.removeEmptyRenderNodes();
    root.removeEmptyShellNodes();
}

}  // namespace model::utils
