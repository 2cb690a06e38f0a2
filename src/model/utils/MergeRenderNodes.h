#pragma once
// Render-node merging, a pass of the save: render nodes with equal
// materials come to share one material object, and the plain render nodes,
// the fake omni-light nodes and the fake spot-light nodes that their merge
// tests accept are replaced by one merged node per group.

#include "ko/Allocator.h"
#include "model/FakeLightsNode.h"
#include "model/MergeRules.h"
#include "model/RenderNode.h"

namespace model {
class RootNode;
}

namespace model::utils {

// The groups of one node kind in the order they were created; each lists
// its members in the order they joined, the group's first node first.
template <class Node>
using NodeGroups = ko::vector<ko::vector<ObjectPtr<Node>>>;

// Makes every render node whose material is equal to an earlier node's (the
// two compare equal both ways) share the earliest such material object.
// True when the number of distinct materials changed. Afterwards no two
// distinct materials of the list compare equal both ways. Nodes without a
// material are left as they are.
bool mergeEqualPropertiesSets(RootNode& root);

// The render nodes of exactly the kind (plain render nodes; not number,
// skin or animated nodes), each once, in list order, put in groups: a node
// joins the first group, in creation order, whose first node's merge test
// accepts it, and otherwise starts a group. Only groups that might accept
// the node are asked (the same material object, property count, primitive
// type and nearest visibility node above the control node); the refusals of
// the tests asked are counted in stats.
NodeGroups<RenderNode> groupRenderNodes(RootNode& root, MergeStats& stats);
NodeGroups<FakeOmniLightsNode> groupFakeOmniLightsNodes(RootNode& root, MergeStats& stats);
NodeGroups<FakeSpotLightsNode> groupFakeSpotLightsNodes(RootNode& root, MergeStats& stats);

// The pass: drops the render nodes without primitives, merges equal
// materials, groups the three kinds and builds one node per group (a group
// of one is its node). Every grouped node is then swap-removed from the
// render-node list in group order, and the built nodes are appended: the
// render nodes, then the fake omni-light nodes, then the fake spot-light
// nodes. Other kinds stay but may move by the swaps. At the end empty render
// and shell nodes leave their lists. The exceptions of the material merge,
// the merge tests and the merge builders end the pass before the list changes.
void mergeRenderNodes(RootNode& root);

}  // namespace model::utils
