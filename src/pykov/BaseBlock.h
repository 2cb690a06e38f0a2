#pragma once
// The textured base block: positions, normals, the albedo texture with its
// texture coordinates, and an optional coordinate shift filed as the uniform
// "diffuseShift".

#include "pykov/BlockSteps.h"
#include "pykov/PropertyFloat.h"
#include "pykov/SurfaceBlock.h"

namespace pykov {

class BaseBlock : public SurfaceBlock {
public:
    BaseBlock() = default;

    void setAlbedoMapUV(ko::vector<float> coordinates) { m_albedo.coordinates = std::move(coordinates); }
    void setAlbedoMap(const char* name) { m_albedo.name = toText(name); }
    // Shares the property that shift holds now.
    void setAlbedoMapUVShift(PropertyFloat2* shift) { m_shift = shift->getProperty(); }

    std::string check() const override;
    // Positions and normals, then the albedo coordinates as a TEXCOORD set
    // under channel entry 0, texture slot 0, the shift.
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;
    void checkGeometry(GeometryValidator& check) const override;
    bool claimsTexCoordSet() const override { return true; }

private:
    TextureMap m_albedo;
    PropertyPtr m_shift;
};

}  // namespace pykov
