/*
 * Checks and applies the emissive block: check refuses a block whose colour property was never
 * set, and apply files the amount and colour as uniforms and names the material kind.
 */
#include "pykov/EmissiveColorBlock.h"

#include "model/Texts.h"

namespace pykov {

std::string EmissiveColorBlock::check() const {
    // An unset amount is not refused here; only the colour is required.
    if (!m_color) return model::texts::kColorNotSet;
    return {};
}

std::string EmissiveColorBlock::apply(model::PropertiesSet& material, int&, const model::Indices&,
                                      model::Vertices&) {
    addUniform(m_amount, "selfIlluminationValue", material);
    addUniform(m_color, "selfIlluminationColor", material);
    material.setMaterialName("self_illum_material");
    return {};
}

}  // namespace pykov
