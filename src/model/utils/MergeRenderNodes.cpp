/*
 * Runs the render-node merge pass in a fixed order: it drops empty render nodes, merges equal
 * materials, then builds one node for each group of the three kinds. The render-node list changes
 * only after all three builds have run. Empty render and shell nodes are dropped at the end.
 */
#include "model/utils/MergeRenderNodes.h"

#include "model/RootNode.h"
#include "model/utils/GroupRenderNodes.h"
#include "model/utils/MergeEqualPropertiesSets.h"

namespace model::utils {

namespace {

// Builds each group's node and lists the grouped nodes.
template <class Node>
void buildGroups(const NodeGroups<Node>& groups, RenderNodeList& removed, RenderNodeList& built) {
    for (const ko::vector<ObjectPtr<Node>>& members : groups) {
        built.emplace_back(Node::merge(members));
        for (const ObjectPtr<Node>& member : members) removed.emplace_back(member);
    }
}

}  // namespace

void mergeRenderNodes(RootNode& root) {
    root.removeEmptyRenderNodes();
    // Materials are merged before grouping, so nodes with equal materials already share one object
    // when the groups are formed.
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
