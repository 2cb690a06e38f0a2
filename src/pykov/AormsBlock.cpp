/*
 * Fills the TextureMapBlock settings for aorms: entry 12, slot 13, its messages and label, and a
 * null shift uniform.
 */
#include "pykov/AormsBlock.h"

namespace pykov {

AormsBlock::AormsBlock()
    : TextureMapBlock({BT_Aorms, 12, 13, "Aorms block: Invalid texture coordinates.",
                       "Aorms block: aorms texture isn't set.", "Aorms texture coordinates", nullptr}) {}

}  // namespace pykov
