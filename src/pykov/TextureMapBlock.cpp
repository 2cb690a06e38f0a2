/*
 * A texture-map block driven entirely by its Kind. check tests for coordinates and then a texture
 * name, apply passes the kind's channel and slot to TextureMap::apply and files the shift, and
 * checkGeometry measures the coordinates at two floats per vertex.
 */
#include "pykov/TextureMapBlock.h"

namespace pykov {

std::string TextureMapBlock::check() const {
    if (m_map.coordinates.empty()) return m_kind.noCoordinates;
    if (m_map.name.empty()) return m_kind.noTexture;
    return {};
}

std::string TextureMapBlock::apply(model::PropertiesSet& material, int& counter, const model::Indices&,
                                   model::Vertices& vertices) {
    m_map.apply(material, counter, vertices, m_kind.channel, m_kind.slot);
    // The shift is filed only for a kind that names a shift uniform. A block whose shift was never
    // set holds null, and addUniform then files nothing.
    if (m_kind.shiftUniform) addUniform(m_shift, m_kind.shiftUniform, material);
    return {};
}

void TextureMapBlock::checkGeometry(GeometryValidator& check) const {
    check.perVertex(m_kind.coordinatesName, m_map.coordinates, 2);
}

}  // namespace pykov
