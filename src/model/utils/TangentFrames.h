#pragma once
// Tangent frames of render-node vertices: four-component tangents with
// handedness in a vertex set, and three-component tangents and binormals
// computed from plain arrays.

#include <cstdint>
#include <span>

#include "model/Indices.h"
#include "model/Texture.h"
#include "model/Vertices.h"

namespace model::utils {

// Fills TANGENT0 from the texture coordinates that channel entry 1 names and
// TANGENT1 from those of entry 10, each only when the vertices hold that
// attribute with four components (x, y, z of the unit tangent and the
// handedness w = +1 or -1); other tangent attributes are left as they are.
// The triangles are the index values taken three at a time.
// Throws std::out_of_range "ko::array: index out of range" for a channel
// entry past the table, ko::ExtException "Vertices don't have {} attribute."
// for a missing POSITION0, NORMAL0 or named texture-coordinate set, and
// std::out_of_range for a corner past the vertices.
void calcTangents(const TexCoordChannels& channels, const Indices& indices, Vertices& vertices);

// Per-vertex tangent and binormal (three floats each, unit length where a
// direction exists) from positions (x, y, z as the first three of
// positionStride floats per vertex), unit normals (three floats per vertex),
// texture coordinates (two floats per vertex) and triangleCount triangles of
// three indices. The tangent follows the accumulated u direction of the
// vertex's triangles, made perpendicular to the normal; a vertex without a
// usable direction gets one perpendicular to its normal. The binormal is
// normal x tangent, turned to the side of the accumulated v direction.
// Triangles whose texture coordinates span no area (|det| < 1e-5), and
// triangles with a corner at or past vertexCount, add nothing.
// Throws std::invalid_argument when positionStride is below 3 or an array is
// shorter than the counts require; the outputs are then untouched.
void calcTangentsAndBinormals(std::uint32_t vertexCount, std::uint32_t positionStride, std::uint32_t triangleCount,
                              std::span<const float> positions, std::span<const float> normals,
                              std::span<const float> texcoords, std::span<const std::uint32_t> indices,
                              std::span<float> tangentsOut, std::span<float> binormalsOut);

}  // namespace model::utils
