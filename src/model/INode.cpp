/*
 * Maps a node type identifier to its class name through a table indexed by the identifier, so the
 * table's order must follow the NodeType values exactly.
 */
#include "model/INode.h"

namespace model {

const char* getNodeClassName(std::uint32_t id) {
    // Entry k names identifier k, so a new type needs its name at the same position.
    static const char* const names[] = {
        "model::ArgAnimatedBone",
        "model::ArgAnimationNode",
        "model::ArgRotationNode",
        "model::ArgScaleNode",
        "model::ArgPositionNode",
        "model::ArgVisibilityNode",
        "model::Bone",
        "model::Connector",
        "model::LightNode",
        "model::LodNode",
        "model::Node",
        "model::RenderNode",
        "model::BillboardNode",
        "model::ShellNode",
        "model::TreeShellNode",
        "model::SegmentsNode",
        "model::RootNode",
        "model::SkinNode",
        "model::TransformNode",
        "model::FakeOmniLightsNode",
        "model::FakeSpotLightsNode",
        "model::AnimatedFakeOmniLightsNode",
        "model::AnimatedFakeSpotLightsNode",
        "model::NumberNode",
        "model::ShellSkinNode",
        "model::TmpNumberRoot",
    };
    // Identifiers at or past the table length of 26 get the fallback text; identifier 19 gives
    // "model::FakeOmniLightsNode".
    return id < sizeof(names) / sizeof(names[0]) ? names[id] : "UNKNOWN_NODE_ID";
}

}  // namespace model
