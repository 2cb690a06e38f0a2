/*
 * The flir block: check refuses a block with no map name, and apply points the material at
 * TEXCOORD0 and files the map in texture slot 16.
 */
#include "pykov/FlirBlock.h"

namespace pykov {

std::string FlirBlock::check() const {
    if (m_map.empty()) return "Flir map isn't set.";
    return {};
}

std::string FlirBlock::apply(model::PropertiesSet& material, int&, const model::Indices&, model::Vertices&) {
    // Sets channel entry 0 to set 0 without claiming a set through counter, which is left
    // unchanged.
    material.texCoordChannels[0] = 0;
    setTextureSlot(material, 16, m_map);
    return {};
}

}  // namespace pykov
