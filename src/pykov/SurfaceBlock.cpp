/*
 * Holds a base block's positions, widened to four components, and its normals. checkSurface tests
 * that both are present and that the normals count matches, applySurface writes both into the
 * vertex store and the material's format, and checkGeometry hands both to the validator.
 */
#include "pykov/SurfaceBlock.h"

#include "model/Texts.h"
#include "pykov/BlockSteps.h"
#include "pykov/GeometryInput.h"

namespace pykov {

void SurfaceBlock::setPositions(ko::vector<float> positions) {
    ko::vector<float> widened;
    // widenPositions writes four floats per vertex into widened, which is why vertexCount divides
    // by 4.
    widenPositions(positions, widened);
    m_positions = std::move(widened);
}

const char* SurfaceBlock::checkSurface() const {
    if (m_positions.empty()) return model::texts::kPositionsNotSet;
    // Example: 3 vertices give 12 widened floats, so vertexCount is 3. Since size / 3 rounds down,
    // 9, 10 or 11 normal floats all pass.
    if (m_normals.empty() || m_normals.size() / 3 != vertexCount()) return "Invalid normals.";
    return nullptr;
}

void SurfaceBlock::applySurface(model::PropertiesSet& material, model::Vertices& vertices) const {
    material.vertexFormat[model::POSITION0] = 4;
    model::VertexAttribute& positions = vertices.attributes()[model::POSITION0];
    // An empty store takes the block's vector as it is. Otherwise edit sizes the data for the
    // combined length and the block's positions are appended after the existing ones.
    if (positions.data.empty()) {
        positions.data = m_positions;
    } else {
        ko::vector<float>& data = positions.data.edit(positions.data.size() + m_positions.size());
        data.insert(data.end(), m_positions.begin(), m_positions.end());
    }
    // The component count is set after either branch, so it is 4 whether the data was shared or
    // appended.
    positions.components = 4;
    setVertexAttribute(material, vertices, model::NORMAL0, 3, m_normals);
}

void SurfaceBlock::checkGeometry(GeometryValidator& check) const {
    check.widenedPositions("Positions", m_positions).perVertex("Normals", m_normals, 3);
}

}  // namespace pykov
