#pragma once
// The emissive block: light the surface gives off, either from an emissive
// texture sampled with its own texture coordinates or from a colour, with an
// optional amount; the emissive type chooses the material kind.

#include <cstdint>

#include "pykov/BlockSteps.h"
#include "pykov/IBlock.h"
#include "pykov/PropertyFloat.h"

namespace pykov {

class EmissiveBlock : public IBlock {
public:
    EmissiveBlock() = default;

    void setEmissiveMap(const char* name) { m_map.name = toText(name); }
    void setEmissiveMapUV(ko::vector<float> coordinates) { m_map.coordinates = std::move(coordinates); }
    // Share the property that the object holds now.
    void setAmount(PropertyFloat* amount) { m_amount = amount->getProperty(); }
    void setColor(PropertyFloat3* color) { m_color = color->getProperty(); }
    void setEmissiveType(std::int32_t type) { m_type = type; }

    BlockType getType() const override { return BT_Emissive; }
    // Texture and coordinates without a colour, or a colour without them.
    std::string check() const override;
    // With a texture: TEXCOORD set under channel entry 8 and texture slot 8.
    // Then the uniforms "selfIlluminationValue" (amount) and
    // "selfIlluminationColor" (colour), and the material name of the
    // emissive type (types 2 to 6; any other leaves the name).
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;
    void checkGeometry(GeometryValidator& check) const override;
    // Only with a texture.
    bool claimsTexCoordSet() const override { return !m_map.name.empty(); }

private:
    TextureMap m_map;
    PropertyPtr m_amount;
    PropertyPtr m_color;
    std::int32_t m_type = 0;
};

}  // namespace pykov
