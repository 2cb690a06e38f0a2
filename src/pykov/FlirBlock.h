#pragma once
// The flir block: the texture that the infrared view shows, sampled with the
// first texture-coordinate set (TEXCOORD0, the base block's when it has one);
// the PBR node refuses a flir block when no block of the node claims a set.

#include "pykov/BlockSteps.h"
#include "pykov/IBlock.h"

namespace pykov {

class FlirBlock : public IBlock {
public:
    FlirBlock() = default;

    void setFlirMap(const char* name) { m_map = toText(name); }

    BlockType getType() const override { return BT_Flir; }
    std::string check() const override;
    // Channel entry 0 := TEXCOORD0, texture slot 16; claims no set.
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;

private:
    ko::string m_map;
};

}  // namespace pykov
