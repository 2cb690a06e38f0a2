/*
 * Checks and applies the bone block: check validates the weights and indices against the block's
 * bones, apply writes the weights as COLOR1 and packs each vertex's four indices into the fourth
 * position component, and checkGeometry asks for four values of each per vertex.
 */
#include "pykov/BoneBlock.h"

#include <stdexcept>

#include <fmt/format.h>

#include "pykov/BlockSteps.h"

namespace pykov {

void BoneBlock::setBoneNames(const std::vector<std::string>& names) {
    m_names.assign(names.begin(), names.end());
}

std::vector<std::string> BoneBlock::getBoneNames() const {
    return std::vector<std::string>(m_names.begin(), m_names.end());
}

std::string BoneBlock::check() const {
    if (m_weights.empty()) return "Bone weights aren't set.";
    if (m_indices.empty()) return "Bone indices aren't set.";
    if (m_indices.size() % 4 != 0) return "Invalid size of bone indices.";
    // The skin node built from the block lists the control node first, then the
    // given bones: index 0 is the control node and index n the n-th bone.
    for (const std::uint32_t index : m_indices) {
        if (index > 255) return fmt::format("Bone index {} is above 255.", index);
        // An index equal to the bone count passes, since index 0 is the control node: with 3
        // bones, index 3 passes and index 4 fails.
        if (index > m_bones.size())
            return fmt::format("Bone index {} names no bone: the block has {} bones.", index, m_bones.size());
    }
    return {};
}

std::string BoneBlock::apply(model::PropertiesSet& material, int&, const model::Indices&,
                             model::Vertices& vertices) {
    setVertexAttribute(material, vertices, model::COLOR1, 4, m_weights);
    model::VertexAttribute& positions = vertices.getAttribute(model::POSITION0);
    const std::size_t groups = m_indices.size() / 4;
    ko::vector<float>& data = positions.data.edit();
    // Positions have four components, so count is the vertex count; it comes from POSITION0, not
    // from the index groups.
    const std::size_t count = data.size() / 4;
    for (std::size_t k = 0; k < count; ++k) {
        if (k >= groups) ko::throwInvalidSubscript();
        const std::uint32_t* b = &m_indices[k * 4];
        // Indices 1, 2, 0, 0 pack to 1 | 2 << 8 = 513, stored as 513.0f in the fourth component.
        const std::uint32_t packed = (b[0] & 0xFFu) | (b[1] & 0xFFu) << 8 | (b[2] & 0xFFu) << 16 | (b[3] & 0xFFu) << 24;
        data[k * 4 + 3] = static_cast<float>(packed);
    }
    return {};
}

void BoneBlock::checkGeometry(GeometryValidator& check) const {
    check.perVertex("Bone weights", m_weights, 4).perVertex("Bone indices", m_indices, 4);
}

}  // namespace pykov
