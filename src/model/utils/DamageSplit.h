#pragma once
// The split of a render node by the damage argument its vertices carry.

#include <cstdint>

#include "ko/Allocator.h"
#include "model/RenderNode.h"

namespace model {

struct DamageSplit {
    // One new render node per damage value, in the order of each value's
    // first triangle; empty when the node cannot be split.
    ko::vector<ObjectPtr<BaseRenderNode>> nodes;
    // Triangles left out of every node because their corners carry different
    // damage values.
    std::uint64_t mixedTriangles = 0;
};

// Cuts a single-link triangle-list render node into one render node per
// damage value (the first COLOR2 component of a vertex, truncated toward zero;
// NaN and values outside the 32-bit range give INT32_MIN). Each new node holds
// the triangles whose three corners carry its value, with the vertices they
// use (renumbered from 0 in ascending order of their old numbers) less COLOR2;
// it hangs on the input node's parent, with the value as its link value. All
// new nodes share one new material: a copy of the input node's material
// without COLOR2 in its vertex format. The input node is not changed.
// A node with other than one link, other than a triangle list or without
// COLOR2 gives no nodes. Throws ko::ExtException "Material of render node
// isn't set." when there is something to split and the node has no material,
// and std::out_of_range "invalid vector subscript" for a corner past the
// vertices.
DamageSplit splitRenderNodeByDamageArgument(const RenderNode& node);

}  // namespace model
