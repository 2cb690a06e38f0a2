/*
 * Sets up the texture-map base with the normal map's block type, channel entry, slot and problem
 * texts; apply runs the base's texture step, then derives the tangent frame from this block's
 * coordinates.
 */
#include "pykov/NormalBlock.h"

namespace pykov {

NormalBlock::NormalBlock()
    : TextureMapBlock({BT_Normal, 1, 1, "Normal block: Invalid texture coordinates.",
                       "Normal block: normal texture isn't set.", "Normal map texture coordinates", nullptr}) {}

std::string NormalBlock::apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                               model::Vertices& vertices) {
    TextureMapBlock::apply(material, counter, indices, vertices);
    applyTangentFrame(material, vertices, indices, map().coordinates, model::TANGENT0, model::BINORMAL0);
    return {};
}

}  // namespace pykov
