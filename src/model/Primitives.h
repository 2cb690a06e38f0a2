#pragma once
// The primitives an index list draws: their count, and the removal of
// degenerate triangles, shared by the mesh render nodes and the shell nodes.

#include <cstdint>

#include "model/Indices.h"
#include "model/Vertices.h"

namespace model {

// The tolerance of the degenerate-triangle test on the leaf meshes.
constexpr float DEGENERATE_TRIANGLE_TOLERANCE = 1e-4f;

// Number of primitives the index list draws, by its primitive type:
// 0 points, 1 line list, 2 line strip, 5 triangle list, 6 and 7 strips and
// fans; every other type draws none.
std::uint32_t countPrimitives(const Indices& indices) noexcept;

// Drops the triangles of a triangle list that isDegenerateTriangle finds
// (tolerance 1e-4), keeping the others in order, and returns how many went.
// Another primitive type returns 0 unchanged; a trailing group of fewer than
// three values is kept; vertices are not touched. A triangle naming a vertex
// that does not exist throws std::out_of_range "invalid vector subscript",
// leaving the triangles before it cleaned and the rest as they were.
std::uint32_t removeDegenerateTriangles(Indices& indices, const Vertices& vertices);

}  // namespace model
