#pragma once
// The second step of render-node merging: the plain render nodes, the fake
// omni-light nodes and the fake spot-light nodes are put in groups, each of
// which the merge builders make one node.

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

}  // namespace model::utils
