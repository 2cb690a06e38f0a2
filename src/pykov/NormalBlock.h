#pragma once
// The normal-map block: a normal texture sampled with its own texture
// coordinates (channel entry 1, texture slot 1), and the tangent frame
// (TANGENT0, BINORMAL0) that the normal map is read in.

#include "pykov/TextureMapBlock.h"

namespace pykov {

class NormalBlock : public TextureMapBlock {
public:
    NormalBlock();

    void setNormalMap(const char* name) { setMap(name); }
    void setNormalMapUV(ko::vector<float> coordinates) { setCoordinates(std::move(coordinates)); }

    // The texture map, then TANGENT0 and BINORMAL0 computed from the
    // positions, normals and this block's coordinates (applyTangentFrame).
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;
};

}  // namespace pykov
