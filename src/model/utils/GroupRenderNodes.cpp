#include "model/utils/GroupRenderNodes.h"

#include "model/Node.h"
#include "model/RootNode.h"
#include "model/utils/HashMix.h"

namespace model::utils {

namespace {

// Where a node is placed by the grouping. A node that every group would
// refuse opens its own group without asking (joinsNone), and a group whose
// first node refuses every node is never asked (acceptsNone). Otherwise a
// group can only accept a node of its first node's key: the same material
// object, property count and primitive type, and the same nearest visibility
// node at or above the control node (two control nodes below different
// nearest visibility nodes, or below one and not the other, are separated by
// a visibility node).
struct GroupKey {
    const PropertiesSet* material;
    std::uint64_t properties;
    std::uint32_t indexType;
    const Node* visibility;

    bool operator==(const GroupKey&) const = default;
};

struct GroupKeyHash {
    std::size_t operator()(const GroupKey& k) const noexcept {
        std::uint64_t h = mixIn(reinterpret_cast<std::uintptr_t>(k.material), k.properties);
        return mixIn(mixIn(h, k.indexType), reinterpret_cast<std::uintptr_t>(k.visibility));
    }
};

struct Placement {
    GroupKey key;
    bool joinsNone;
    bool acceptsNone;
};

// control itself or its nearest ancestor that is a visibility node; null when none is.
const Node* nearestVisibility(const Node* control) { return findNearestOfType(control, ARG_VISIBILITY_NODE_ID); }

// A render node's merge test throws on a missing material before it looks at
// the tree, so nodes without a material are keyed and asked as the test
// needs to reach that point: by material, property count and primitive type.
Placement placementOf(const RenderNode& node) {
    const PropertiesSet* material = node.getMaterial().get();
    const std::uint32_t type = node.getIndices().type;
    Placement p{{material, node.getProperties().size(), type, nullptr}, false, false};
    if (node.getNumParents() != 1) {
        p.joinsNone = p.acceptsNone = true;
        return p;
    }
    if (!material) return p;
    const Node* control = node.getParent(0).get();
    p.key.visibility = nearestVisibility(control);
    p.joinsNone = material->blending == 1 || (type != 1 && type != PRIMITIVE_TRIANGLE_LIST);
    p.acceptsNone = p.joinsNone || findBillboardParent(control) != nullptr;
    return p;
}

template <class Light>
Placement placementOf(const Light& node) {
    Placement p{{node.getMaterial().get(), node.getProperties().size(), 0, nullptr}, false, false};
    if (node.getNumParents() != 1) {
        p.joinsNone = p.acceptsNone = true;
        return p;
    }
    p.key.visibility = nearestVisibility(node.getParent(0).get());
    return p;
}

// First fit against the first node of each group, in creation order. Only
// the groups that could accept the node are asked, in the same order, so the
// groups come out as asking every group would make them.
template <class Node>
NodeGroups<Node> groupNodes(RootNode& root, std::uint32_t type, MergeStats& stats) {
    NodeGroups<Node> groups;
    ko::unordered_map<GroupKey, ko::vector<std::uint32_t>, GroupKeyHash> byKey;
    ko::unordered_set<const BaseRenderNode*> seen;
    for (const ObjectPtr<BaseRenderNode>& entry : root.renderNodes) {
        if (!entry || entry->getType() != type || !seen.insert(entry.get()).second) continue;
        auto* node = static_cast<Node*>(entry.get());
        const Placement placement = placementOf(*node);
        if (!placement.joinsNone) {
            bool placed = false;
            for (std::uint32_t g : byKey[placement.key]) {
                if (groups[g].front()->canMergeWith(*node, stats)) {
                    groups[g].emplace_back(node);
                    placed = true;
                    break;
                }
            }
            if (placed) continue;
        }
        if (!placement.acceptsNone) byKey[placement.key].push_back(static_cast<std::uint32_t>(groups.size()));
        groups.emplace_back();
        groups.back().emplace_back(node);
    }
    return groups;
}

}  // namespace

NodeGroups<RenderNode> groupRenderNodes(RootNode& root, MergeStats& stats) {
    return groupNodes<RenderNode>(root, RENDER_NODE_ID, stats);
}

NodeGroups<FakeOmniLightsNode> groupFakeOmniLightsNodes(RootNode& root, MergeStats& stats) {
    return groupNodes<FakeOmniLightsNode>(root, FAKE_OMNI_LIGHTS_NODE_ID, stats);
}

NodeGroups<FakeSpotLightsNode> groupFakeSpotLightsNodes(RootNode& root, MergeStats& stats) {
    return groupNodes<FakeSpotLightsNode>(root, FAKE_SPOT_LIGHTS_NODE_ID, stats);
}

}  // namespace model::utils
