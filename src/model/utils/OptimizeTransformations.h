#pragma once
// Reshapes a model's transform tree before it is written, keeping the
// product of matrices between every leaf's geometry and the tree root (up to
// the identity tolerance): nodes without effect become plain nodes, plain
// nodes and branches that carry nothing go, and fixed transforms sink into
// the matrices of child transforms and into linked geometry.
//
// Every sub-pass walks the tree in pre-order from the model's current tree
// root, collects its candidates, then handles them in that order (dead ends:
// level by level), reading a candidate's parent and children again when it
// is handled. Each returns the number of changes it made. Nodes taken out of
// the tree are passed to NodeHelpers::deleteNode.

#include <cstdint>

#include "model/Node.h"
#include "model/RootNode.h"
#include "model/utils/NodeHelpers.h"

namespace model {

// Repeats the sub-passes below (replaceEmptyNodes, removeDummyNodes,
// removeDeadEnds, then the moves of fixed transforms)
// until a whole cycle changes nothing. Every node the cycles took out of the
// tree is then named "_DELETED_", in the order of removal, and released:
// one that nothing else holds ends there.
void optimizeTransformations(RootNode* root);

namespace utils {

// Replaces, each by a new node with its name: a transform node whose matrix
// is the identity within tolerance, and a visibility node without ranges, by
// a plain node; an animation node without keys by a plain node, or by a
// transform node holding its pose at argument 0 when that is not the
// identity; an animated bone without keys by a bone with its static matrix
// and its bone matrix. Returns the number replaced.
std::uint64_t replaceEmptyNodes(NodePtr root, const NodeHelpers& helpers);
// Removes the plain nodes (exactly model::Node) whose parent is not a LOD,
// handing their links and children to the parent. Returns the number removed.
std::uint64_t removeDummyNodes(NodePtr root, const NodeHelpers& helpers);
// Removes the childless, unlinked nodes whose parent is not a LOD, and with
// them every such node that their removal leaves childless, up the tree, in
// one walk: what repeating a one-level removal until it finds nothing would
// remove, in its order (first the nodes childless at the start, in pre-order,
// then those their removal left childless, in pre-order, and so on). Returns
// the number removed.
std::uint64_t removeDeadEnds(NodePtr root, const NodeHelpers& helpers);

}  // namespace utils

}  // namespace model
