#pragma once
// The plainly coloured base block: positions, normals and a colour filed as
// the uniform "color" of a "color_material".

#include "pykov/PropertyFloat.h"
#include "pykov/SurfaceBlock.h"

namespace pykov {

class ColorBaseBlock : public SurfaceBlock {
public:
    ColorBaseBlock() = default;

    // Shares the property that color holds now.
    void setColor(PropertyFloat3* color) { m_color = color->getProperty(); }

    std::string check() const override;
    // Positions and normals, the colour, material name "color_material".
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;

private:
    PropertyPtr m_color;
};

}  // namespace pykov
