#pragma once
// Geometry as the render-node builders take it in: script positions widened
// to four components, and the vertex-format tables of the builders with fixed
// geometry with their construction and their common build checks.
//
// Render-node positions have four components: x, y, z and the number of the
// parent link the vertex follows (0.0 as the builders write it: the control
// node). Indices are vertex numbers, three per triangle.

#include <cstdint>
#include <span>
#include <string>

#include "ko/Allocator.h"
#include "model/PropertiesSet.h"
#include "model/Texts.h"
#include "model/Vertices.h"

namespace pykov {

// Appends input to destination as four-component positions: before every
// input float whose index is a positive multiple of 3 a 0.0, and one 0.0
// after the last (an empty input appends nothing). 3n floats give 4n; a
// trailing group of fewer than three is closed by 0.0 all the same.
void widenPositions(const ko::vector<float>& input, ko::vector<float>& destination);

// One attribute of a vertex format: its component count and semantic.
struct VertexFormatEntry {
    std::uint8_t components;
    std::int32_t semantic;
};

// For each row in order: the material's format gets the row's count for its
// semantic, and vertices an empty attribute of that semantic and count.
void applyFormatTable(std::span<const VertexFormatEntry> table, model::PropertiesSet& material,
                      model::Vertices& vertices);

// The common checks of a build: for each row in order, "Vetex attribute {}
// isn't set." (the semantic's name) when its attribute is missing or holds no
// float; then emptyIndices when there are no indices; else "".
std::string checkFormatTable(std::span<const VertexFormatEntry> table, const model::Vertices& vertices,
                             const ko::vector<std::uint32_t>& indices,
                             const char* emptyIndices = model::texts::kIndicesNotSet);

}  // namespace pykov
