#pragma once
// Back faces for materials seen from both sides: each triangle of such a
// mesh gets a mirrored twin on copied vertices, so that both sides are drawn.

#include "model/RenderNode.h"
#include "model/RootNode.h"

namespace model::utils {

// addBackFaces on every distinct mesh render node of the model (render,
// number and skin nodes) whose material's one-sided flag is 0, in the order
// of the render-node list. The flag stays as it is, so a later call adds
// back faces again.
void makeDoubleSided(RootNode* root);

// For a triangle list of n vertices: the vertices are followed by a copy of
// themselves whose NORMAL0 and NORMAL1 are negated (vertex n + k is the twin
// of vertex k), and each triangle (a, b, c) of the list by (a + n, c + n,
// b + n), in the same order. Another primitive type changes nothing. A
// triangle list whose length is not a multiple of 3 throws std::out_of_range
// "invalid vector subscript" and changes nothing.
void addBackFaces(BaseMeshRenderNode& node);

}  // namespace model::utils
