/*
 * Checks and applies the emissive block: a colour and a texture exclude each other, and apply
 * claims a coordinate set only for a texture, files amount and colour as uniforms and picks the
 * material kind from the emissive type.
 */
#include "pykov/EmissiveBlock.h"

namespace pykov {

namespace {

// The material kind of an emissive type, null when the type names none.
const char* materialNameOf(std::int32_t type) {
    // Types 2 to 6 have a material kind; 0, 1 and any other value give null.
    switch (type) {
        case 2: return "self_illum_material";
        case 3: return "transparent_self_illum_material";
        case 4: return "additive_self_illum_material";
        case 5: return "additive_self_illum_color_material";
        case 6: return "additive_self_illum_tex_material";
        default: return nullptr;
    }
}

}  // namespace

std::string EmissiveBlock::check() const {
    if (!m_color) {
        if (m_map.coordinates.empty()) return "Emissive block: Texture coordinates are not set.";
        if (m_map.name.empty()) return "Emissive block: Emissive texture isn't set.";
    } else if (!m_map.coordinates.empty() || !m_map.name.empty()) {
        return "Emissive block: need to set either color or texture.";
    }
    return {};
}

std::string EmissiveBlock::apply(model::PropertiesSet& material, int& counter, const model::Indices&,
                                 model::Vertices& vertices) {
    // Keyed on the name, as claimsTexCoordSet is, so the counter advances only when a texture is
    // set.
    if (!m_map.name.empty()) m_map.apply(material, counter, vertices, 8, 8);
    addUniform(m_amount, "selfIlluminationValue", material);
    addUniform(m_color, "selfIlluminationColor", material);
    if (const char* name = materialNameOf(m_type)) material.setMaterialName(name);
    return {};
}

void EmissiveBlock::checkGeometry(GeometryValidator& check) const {
    if (!m_map.name.empty()) check.perVertex("Emissive texture coordinates", m_map.coordinates, 2);
}

}  // namespace pykov
