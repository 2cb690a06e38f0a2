/*
 * Checks, applies and validates the damage block: apply claims a texture-coordinate set for the
 * albedo and then for the normal map, derives the damage tangent frame from the normal-map
 * coordinates, and fills the mask slots.
 */
#include "pykov/DamageBlock.h"

namespace pykov {

std::string DamageBlock::check() const {
    // The argument is given exactly one way: a whole-node argument other than -1, or per-vertex
    // values, never both.
    if (m_argument == -1 && m_perVertex.empty()) return "Damage block: argument is not set.";
    if (m_argument != -1 && !m_perVertex.empty()) return "Damage block: Only one way to set argument is possible.";
    if (m_albedo.coordinates.empty()) return "Damage block: Invalid albedo texture coordinates.";
    if (m_normal.coordinates.empty()) return "Damage block: Invalid normal map texture coordinates.";
    if (m_albedo.name.empty()) return "Damage block: Albedo isn't set.";
    if (m_normal.name.empty()) return "Damage block: Normal map isn't set.";
    return {};
}

std::string DamageBlock::apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                               model::Vertices& vertices) {
    m_albedo.apply(material, counter, vertices, 5, 5);
    m_normal.apply(material, counter, vertices, 10, 10);
    // Computes TANGENT1 and BINORMAL1 from the normal-map coordinates; throws
    // std::invalid_argument when they or the indices don't fit the vertex count.
    applyTangentFrame(material, vertices, indices, m_normal.coordinates, model::TANGENT1, model::BINORMAL1);
    if (!m_perVertex.empty()) setVertexAttribute(material, vertices, model::COLOR2, 1, m_perVertex);
    setTextureSlot(material, 15, m_mask);
    setTextureSlot(material, 18, m_maskRGBA);
    return {};
}

void DamageBlock::checkGeometry(GeometryValidator& check) const {
    check.perVertex("Damage albedo texture coordinates", m_albedo.coordinates, 2)
        .perVertex("Damage normal map texture coordinates", m_normal.coordinates, 2)
        .notBelowMinusOne("Damage argument", m_argument);
    if (!m_perVertex.empty()) check.perVertex("Per-vertex damage values", m_perVertex, 1);
}

}  // namespace pykov
