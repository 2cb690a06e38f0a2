#pragma once
// Vertex welding: dropping the vertices no index names, merging the vertices
// that match within a tolerance (the match rule of KdTree.h), and the save
// pass that does both for every mesh render node and shell node of a model
// on the task system's workers.

#include <cstdint>
#include <utility>

namespace model {
class Indices;
class RootNode;
class Vertices;
}  // namespace model

namespace model::utils {

// The tolerance the save welds with.
inline constexpr float WELD_TOLERANCE = 1e-5f;

// Drops the vertices that no index value names, keeping the others in their
// order, and renumbers the index values; returns how many vertices went.
// Every attribute is refilled with exactly the vertex count of the lowest
// one. Without vertices nothing changes and 0 is returned. An index value at
// or past the vertex count throws std::out_of_range "invalid vector<bool>
// subscript" with nothing changed.
std::uint32_t removeUnreferencedVertices(Vertices& vertices, Indices& indices);

// removeUnreferencedVertices, then the merge: walking the vertices in
// ascending order, every vertex not yet claimed claims each later vertex that
// matches it (a vertex can be claimed by several; its last claimant wins).
// The claimed vertices go, the index values of each name its last claimant,
// and the other vertices keep their order. Returns the vertices dropped plus
// the claims made (modulo 2^32). Fails as removeUnreferencedVertices does,
// with nothing changed.
std::uint32_t weldMeshVertices(Vertices& vertices, Indices& indices, float tolerance);

// The save pass: welds every mesh render node (render, number and skin
// nodes) and then every shell node (shell-skin and segments nodes are left
// alone), one task "RIDUDIVURUDEV" per distinct node on the below-normal pool
// of the task system (on the calling thread when the task system is not
// running), and removes their degenerate triangles. After the render nodes,
// those without primitives leave the render-node list; after the shell
// nodes, the empty ones leave the shell-node list. Returns {vertices
// dropped and claimed, triangles removed}, summed over the nodes.
//
// A node whose weld fails (an index value past its vertices) is left as it
// was; its task's exception is logged by the pool, and once the tasks of that
// list have run this throws ko::ExtException "Can't weld vertices of node
// <name>: <message>" naming the first such node of the list. A task that
// runs out of memory, on whichever thread, makes this throw its
// std::bad_alloc instead (which the pool does not log); the nodes may then
// be left part-welded.
std::pair<std::uint32_t, std::uint32_t> weldVertices(RootNode& root, float tolerance);

}  // namespace model::utils
