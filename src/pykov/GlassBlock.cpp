/*
 * Turns the material into blended glass and picks its name from the instrumental flag.
 */
#include "pykov/GlassBlock.h"

namespace pykov {

std::string GlassBlock::check() const {
    return {};
}

std::string GlassBlock::apply(model::PropertiesSet& material, int&, const model::Indices&, model::Vertices&) {
    // Any nonzero m_instrumental selects the instrumental name.
    material.setMaterialName(m_instrumental != 0 ? "glass_instrumental_material" : "glass_material");
    material.blending = 1;
    setTextureSlot(material, 14, m_colorMap);
    return {};
}

}  // namespace pykov
