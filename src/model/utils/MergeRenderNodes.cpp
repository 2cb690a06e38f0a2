#include "model/utils/MergeRenderNodes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ko/Exception.h"
#include "model/RootNode.h"

namespace model::utils {

namespace {

std::uint64_t mixIn(std::uint64_t h, std::uint64_t v) noexcept {
    h = (std::rotl(h, 23) ^ v) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = mixIn(h, p[i]);
    return mixIn(h, size);
}

// A hash of what two materials that are equal both ways hold alike: the
// fields compared exactly, which texture slots are set with their names,
// settings and index, and the distinct names and classes of the uniforms
// (their values compare within a tolerance and take no part). Materials
// with different keys are never equal.
std::uint64_t equalityKey(const PropertiesSet& m) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    h = hashBytes(h, m.name.data(), m.name.size());
    h = mixIn(h, static_cast<std::uint32_t>(m.blending));
    h = hashBytes(h, m.vertexFormat.data(), m.vertexFormat.size());
    h = hashBytes(h, m.texCoordChannels.data(), m.texCoordChannels.size() * sizeof(std::uint32_t));
    h = hashBytes(h, m.materialName.data(), m.materialName.size());
    for (std::uint64_t v : {std::uint64_t(m.depthBias), std::uint64_t(m.shadowFlag0), std::uint64_t(m.shadowFlag2),
                            std::uint64_t(m.decal), std::uint64_t(m.billboard), std::uint64_t(m.billboardParam1),
                            std::uint64_t(m.billboardParam2)})
        h = mixIn(h, v);
    for (const Texture& t : m.textures) {
        h = mixIn(h, t.isSet());
        if (!t.isSet()) continue;
        h = hashBytes(h, t.name.data(), t.name.size());
        h = hashBytes(h, t.settings.data(), t.settings.size() * sizeof(std::uint32_t));
        h = mixIn(h, static_cast<std::uint32_t>(t.index));
    }
    h = mixIn(h, m.uniforms.size());
    ko::vector<std::uint64_t> heads;
    for (const PropertyPtr& u : m.uniforms) {
        if (!u) continue;
        std::uint64_t head = hashBytes(0, u->name.data(), u->name.size());
        head = hashBytes(head, u->className(), std::strlen(u->className()));
        heads.push_back(head);
    }
    std::sort(heads.begin(), heads.end());
    heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
    for (std::uint64_t head : heads) h = mixIn(h, head);
    return h;
}

bool equalBothWays(const PropertiesSet& a, const PropertiesSet& b) { return a == b && b == a; }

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

    // The materials seen so far, by key, in order of first appearance; and
    // what each material of the list resolved to (the lookup gives the same
    // answer every time, as the seen list only grows at its end).
    struct Resolved {
        MaterialPtr original;  // kept so that its address is not reused meanwhile
        MaterialPtr target;
    };
    ko::unordered_map<std::uint64_t, ko::vector<MaterialPtr>> seen;
    ko::unordered_map<const PropertiesSet*, Resolved> resolved;
    for (const ObjectPtr<BaseRenderNode>& node : root.renderNodes) {
        if (!node || !node->getMaterial()) continue;
        const MaterialPtr material = node->getMaterial();
        auto found = resolved.find(material.get());
        if (found == resolved.end()) {
            MaterialPtr target;
            ko::vector<MaterialPtr>& bucket = seen[equalityKey(*material)];
            for (const MaterialPtr& entry : bucket) {
                if (entry.get() == material.get() || equalBothWays(*entry, *material)) {
                    target = entry;
                    break;
                }
            }
            if (!target) {
                target = material;
                bucket.push_back(material);
            }
            found = resolved.emplace(material.get(), Resolved{material, target}).first;
        }
        if (found->second.target.get() != material.get()) node->setMaterial(found->second.target);
    }

    // No two distinct materials of the list may still be equal both ways.
    for (const auto& entry : seen) {
        const ko::vector<MaterialPtr>& bucket = entry.second;
        for (std::size_t i = 0; i < bucket.size(); ++i) {
            for (std::size_t j = i + 1; j < bucket.size(); ++j) {
                if (equalBothWays(*bucket[i], *bucket[j]))
                    throw ko::ExtException("There is still equal properties sets.", nullptr, -1);
            }
        }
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
