/*
 * Implements BaseBlock on top of SurfaceBlock. check and checkGeometry add the albedo rules after
 * the surface ones, and apply files the albedo after the surface attributes.
 */
#include "pykov/BaseBlock.h"

namespace pykov {

std::string BaseBlock::check() const {
    if (const char* problem = checkSurface()) return problem;
    // Two floats per vertex, checked with a truncating division, so 8 vertices accept 16 or 17
    // values. The empty case is rejected separately, because zero vertices would otherwise pass.
    if (m_albedo.coordinates.empty() || m_albedo.coordinates.size() / 2 != vertexCount())
        return "Invalid albedo texture coordinates.";
    if (m_albedo.name.empty()) return "Albedo isn't set.";
    return {};
}

std::string BaseBlock::apply(model::PropertiesSet& material, int& counter, const model::Indices&,
                             model::Vertices& vertices) {
    applySurface(material, vertices);
    m_albedo.apply(material, counter, vertices, 0, 0);
    addUniform(m_shift, "diffuseShift", material);
    return {};
}

void BaseBlock::checkGeometry(GeometryValidator& check) const {
    SurfaceBlock::checkGeometry(check);
    check.perVertex("Albedo texture coordinates", m_albedo.coordinates, 2);
}

}  // namespace pykov
