#pragma once
// The aorms block: an aorms texture (ambient occlusion, roughness, metallic,
// specular) sampled with its own texture coordinates (channel entry 12,
// texture slot 13).

#include "pykov/TextureMapBlock.h"

namespace pykov {

class AormsBlock : public TextureMapBlock {
public:
    AormsBlock();

    void setAormsMap(const char* name) { setMap(name); }
    void setAormsMapUV(ko::vector<float> coordinates) { setCoordinates(std::move(coordinates)); }
};

}  // namespace pykov
