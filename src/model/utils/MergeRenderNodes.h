#pragma once
// Render-node merging, a pass of the save: render nodes with equal
// materials come to share one material object (MergeEqualPropertiesSets.h),
// and the plain render nodes, the fake omni-light nodes and the fake
// spot-light nodes that their merge tests accept (GroupRenderNodes.h) are
// replaced by one merged node per group.

namespace model {
class RootNode;
}

namespace model::utils {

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
