/*
 * Fills the TextureMapBlock settings for AO: type, entry and slot 9, its messages, label and shift
 * uniform.
 */
#include "pykov/AoBlock.h"

namespace pykov {

AoBlock::AoBlock()
    : TextureMapBlock({BT_Ao, 9, 9, "AO block: Invalid texture coordinates.", "AO block: AO texture isn't set.",
                       "AO texture coordinates", "ambientOcclusionShift"}) {}

}  // namespace pykov
