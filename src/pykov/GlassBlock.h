#pragma once
// The glass block: makes the material a blended glass material, optionally
// with a glass colour texture.

#include <cstdint>

#include "pykov/BlockSteps.h"
#include "pykov/IBlock.h"

namespace pykov {

class GlassBlock : public IBlock {
public:
    GlassBlock() = default;

    void setInstrumental(bool instrumental) { m_instrumental = instrumental ? 1 : 0; }
    void setColorMap(const char* name) { m_colorMap = toText(name); }

    BlockType getType() const override { return BT_Glass; }
    // Always complete.
    std::string check() const override;
    // Material name "glass_instrumental_material" or "glass_material",
    // blending 1, texture slot 14 := the colour map.
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;

private:
    std::int32_t m_instrumental = 0;
    ko::string m_colorMap;
};

}  // namespace pykov
