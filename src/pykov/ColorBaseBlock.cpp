/*
 * Checks the surface inputs and that a colour is set, then applies the surface, files the colour
 * as the uniform "color" and names the material "color_material".
 */
#include "pykov/ColorBaseBlock.h"

#include "model/Texts.h"

namespace pykov {

std::string ColorBaseBlock::check() const {
    if (const char* problem = checkSurface()) return problem;
    if (!m_color) return model::texts::kColorNotSet;
    return {};
}

std::string ColorBaseBlock::apply(model::PropertiesSet& material, int&, const model::Indices&,
                                  model::Vertices& vertices) {
    applySurface(material, vertices);
    addUniform(m_color, "color", material);
    material.setMaterialName("color_material");
    return {};
}

}  // namespace pykov
