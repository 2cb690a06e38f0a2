/*
 * Helpers for builder geometry: widenPositions turns script positions into the four-component form
 * the render nodes store, applyFormatTable lays out a material and vertex store from a builder's
 * format table, and checkFormatTable runs the presence checks every build shares.
 */
#include "pykov/GeometryInput.h"

#include <fmt/format.h>

#include "model/Texts.h"

namespace pykov {

void widenPositions(const ko::vector<float>& input, ko::vector<float>& destination) {
    if (input.empty()) return;
    // Reserves input plus one link float per group and one spare: 6 floats reserve 6 + 2 + 1 = 9
    // for the 8 written.
    destination.reserve(destination.size() + input.size() + input.size() / 3 + 1);
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Closes the previous group with link 0.0 before the first float of each new group: for 6
        // floats, before index 3.
        if (i > 0 && i % 3 == 0) destination.push_back(0.0f);
        destination.push_back(input[i]);
    }
    // Closes the last group, whole or not: 7 floats give 7 + 2 + 1 = 10.
    destination.push_back(0.0f);
}

void applyFormatTable(std::span<const VertexFormatEntry> table, model::PropertiesSet& material,
                      model::Vertices& vertices) {
    for (const VertexFormatEntry& row : table) {
        const auto semantic = static_cast<std::uint32_t>(row.semantic);
        material.vertexFormat[semantic] = row.components;
        model::VertexAttribute& attribute = vertices.attributes()[static_cast<model::VertexSemantic>(semantic)];
        // Clears any data the attribute already holds, so a repeated row leaves it empty with the
        // later row's count.
        attribute.data.clear();
        attribute.components = row.components;
    }
}

std::string checkFormatTable(std::span<const VertexFormatEntry> table, const model::Vertices& vertices,
                             const ko::vector<std::uint32_t>& indices, const char* emptyIndices) {
    for (const VertexFormatEntry& row : table) {
        // Rows are checked in table order and the first missing or empty attribute is reported;
        // later rows are not looked at.
        const model::VertexAttribute* attribute = vertices.find(static_cast<std::uint32_t>(row.semantic));
        if (!attribute || attribute->data.empty())
            return fmt::format(model::texts::kVertexAttributeNotSet,
                               model::getVertexSemanticName(static_cast<std::uint32_t>(row.semantic)));
    }
    // Indices are checked only after every attribute is present.
    if (indices.empty()) return emptyIndices;
    return {};
}

}  // namespace pykov
