#pragma once
// The decal block: a decal texture sampled with its own texture coordinates
// (channel entry 3, texture slot 3), and an optional shift filed as the
// uniform "decalShift".

#include "pykov/TextureMapBlock.h"

namespace pykov {

class DecalBlock : public TextureMapBlock {
public:
    DecalBlock();

    void setDecalMap(const char* name) { setMap(name); }
    void setDecalMapUV(ko::vector<float> coordinates) { setCoordinates(std::move(coordinates)); }
    void setDecalShift(PropertyFloat2* shift) { setShift(shift); }
};

}  // namespace pykov
