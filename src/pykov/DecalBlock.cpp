/*
 * Sets the decal block up as BT_Decal on channel entry and texture slot 3, with the uniform
 * "decalShift".
 */
#include "pykov/DecalBlock.h"

namespace pykov {

DecalBlock::DecalBlock()
    : TextureMapBlock({BT_Decal, 3, 3, "Decal block: Invalid texture coordinates.",
                       "Decal block: decal texture isn't set.", "Decal texture coordinates", "decalShift"}) {}

}  // namespace pykov
