#pragma once
// The emissive colour block: light of one colour, with an optional amount.

#include "pykov/IBlock.h"
#include "pykov/PropertyFloat.h"

namespace pykov {

class EmissiveColorBlock : public IBlock {
public:
    EmissiveColorBlock() = default;

    // Share the property that the object holds now.
    void setColor(PropertyFloat3* color) { m_color = color->getProperty(); }
    void setAmount(PropertyFloat* amount) { m_amount = amount->getProperty(); }

    BlockType getType() const override { return BT_Emissive; }
    // The colour must be set.
    std::string check() const override;
    // The uniforms "selfIlluminationValue" (amount) and
    // "selfIlluminationColor" (colour); material name "self_illum_material".
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;

private:
    PropertyPtr m_color;
    PropertyPtr m_amount;
};

}  // namespace pykov
