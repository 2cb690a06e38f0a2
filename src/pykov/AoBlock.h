#pragma once
// The ambient-occlusion block: an AO texture sampled with its own texture
// coordinates (channel entry 9, texture slot 9), and an optional shift filed
// as the uniform "ambientOcclusionShift".

#include "pykov/TextureMapBlock.h"

namespace pykov {

class AoBlock : public TextureMapBlock {
public:
    AoBlock();

    void setAoMap(const char* name) { setMap(name); }
    void setAoMapUV(ko::vector<float> coordinates) { setCoordinates(std::move(coordinates)); }
    void setAoShift(PropertyFloat2* shift) { setShift(shift); }
};

}  // namespace pykov
