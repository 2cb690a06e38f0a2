#pragma once
// The texture-coordinate clean-up of the save: every mesh render node gets a
// material of its own whose texture-coordinate sets are free of repeats and
// of sets no channel uses, numbered TEXCOORD0, TEXCOORD1, ... in the order
// the channels first use them, and checked against the vertices.

#include <cstdint>

#include "model/RootNode.h"
#include "model/Texture.h"
#include "model/Vertices.h"

namespace model::utils {

// Sets that differ by at most this much in every float are one set.
inline constexpr float TEXCOORD_MATCH_TOLERANCE = 0.001f;

// For every mesh render node of the model (render, number and skin nodes; the
// fake-light nodes keep their materials), in list order: the node's material
// becomes a copy of itself; repeated texture-coordinate sets are removed
// (their number is added to counter, which starts at 0) and the sets no
// channel uses are dropped; the copy's vertex format becomes the vertices'
// format; the used sets are renumbered from TEXCOORD0 in order of first use
// over the channel table. Returns whether the counter is non-zero or the last
// mesh node needed renumbering.
// Throws ko::ExtException "Material of render node isn't set." for a mesh
// node without material, "Empty texture channel" when one of the first 8
// channel entries names a set the vertices lack, and "Wrong vertex size."
// when the vertices' floats per vertex and the format's sum of counts
// disagree; the nodes before the failing one keep their changes.
bool optimizeVertexChannels(RootNode& root, std::uint32_t& counter);

// Erases every texture-coordinate set that repeats an earlier one (same
// component count, same float count, every float within
// TEXCOORD_MATCH_TOLERANCE) and points the channels that used it at the
// earlier set. Returns the number of sets erased.
std::uint32_t removeDuplicateTexCoords(Vertices& vertices, TexCoordChannels& channels);

// Erases the sets of the format that no channel uses, from the vertices and
// from the format. Throws ko::ExtException "Wrong vertex size." when the
// vertices and the format then disagree on the floats per vertex.
void removeUnreferencedTexCoords(Vertices& vertices, VertexFormat& format, const TexCoordChannels& channels);

// Moves every set old of the map to its new semantic, in the vertices and in
// the format (all moves at once, so sets may trade places); a set old that the
// vertices lack leaves new absent. A semantic past COLOR2 throws
// std::out_of_range "ko::array: index out of range" with nothing changed;
// ko::ExtException "Wrong vertex size." when the vertices and the format then
// disagree on the floats per vertex.
void applyTexCoordMap(const TexCoordMap& map, Vertices& vertices, VertexFormat& format);

}  // namespace model::utils
