/*
 * Maps a node type identifier to the four-letter tag that opens its generation-20 record; each of
 * the seven listed kinds has its own tag, and every other type throws instead.
 */
#include "model/io/kov20/EnumConverter20.h"

#include "ko/Exception.h"
#include "model/INode.h"

namespace model::EnumConverter20 {

std::uint32_t toNodeTag(std::uint32_t type) {
    switch (type) {
        case ARG_ANIMATED_BONE_ID: return makeTag("ANBN");
        case ARG_ANIMATION_NODE_ID: return makeTag("ANND");
        case ARG_VISIBILITY_NODE_ID: return makeTag("ANVS");
        case BONE_ID: return makeTag("BONE");
        case NODE_ID: return makeTag("NODE");
        case SHELL_NODE_ID: return makeTag("SHLL");
        case TRANSFORM_NODE_ID: return makeTag("TRND");
        default: KO_THROW("Unknown node id.");
    }
}

}  // namespace model::EnumConverter20
