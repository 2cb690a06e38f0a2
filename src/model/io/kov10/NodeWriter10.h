#pragma once
// The generation-10 node records: a node visitor that writes one record per
// visited node into the memory file, and nothing else (no length prefix, no
// terminator). Every record starts with a string reference to the node's
// class name, so a reader can tell the kind of each record.
//
// Transform-tree nodes are referred to by their numbers in the node-index
// map; a reference to a node that is not in the map throws std::out_of_range
// "invalid unordered_map<K, T> key".

#include <cstdint>

#include "ko/Allocator.h"
#include "model/Visitors.h"

namespace model {

class BaseNode;
class BaseRenderNode;
class BaseShellNode;
class IBone;
class MemBinaryFileW;
class Node;
struct BoundingBox;
struct FakeOmniLight;
struct FakeSpotLight;

// The number of each transform-tree node, in pre-order from 0.
using NodeIndexMap = ko::unordered_map<const Node*, int>;

class NodeWriter10 : public INodeVisitor {
public:
    NodeWriter10(MemBinaryFileW& file, const NodeIndexMap& nodeIndices) : m_file(&file), m_nodeIndices(&nodeIndices) {}
    ~NodeWriter10() override = default;

    // The model being written: render records take their material index
    // from its material list. Must be set before a render node is visited.
    void setModel(const RootNode* model) noexcept { m_model = model; }

    void visit(const RootNode& node) override;
    void visit(const Connector& node) override;
    void visit(const LightNode& node) override;
    void visit(const NumberNode& node) override;
    void visit(const SkinNode& node) override;
    void visit(const RenderNode& node) override;
    void visit(const AnimatedFakeSpotLightsNode& node) override;
    void visit(const FakeSpotLightsNode& node) override;
    void visit(const AnimatedFakeOmniLightsNode& node) override;
    void visit(const FakeOmniLightsNode& node) override;
    void visit(const SegmentsNode& node) override;
    void visit(const ShellSkinNode& node) override;
    void visit(const ShellNode& node) override;
    void visit(const LodNode& node) override;
    void visit(const Bone& node) override;
    void visit(const BillboardNode& node) override;
    void visit(const ArgVisibilityNode& node) override;
    void visit(const ArgAnimatedBone& node) override;
    void visit(const ArgAnimationNode& node) override;
    void visit(const TransformNode& node) override;
    void visit(const Node& node) override;

    // Class name, name, u32 0 and the property list (with "__VERSION__" set
    // in a copy when the node's version is not 0).
    void writeNodeHeader(const BaseNode& node);
    // The leaf head, u32 0 and the index of the node's material in the model.
    void writeRenderNodeHeader(const BaseRenderNode& node);
    // The leaf head and the number of the control node.
    void writeShellNodeHeader(const BaseShellNode& node);
    void writeFakeOmniLight(const FakeOmniLight& light);
    void writeFakeSpotLight(const FakeSpotLight& light);

private:
    void writeTreeNodeHeader(const Node& node);
    void writeName(const ko::string& name);
    // The node's number; std::out_of_range for a node outside the tree (null too).
    std::uint32_t nodeNumber(const Node* node) const;
    // The number of each bone's tree node, after the u32 count.
    void writeBones(const BaseNode& node, const ko::vector<IBone*>& bones);
    // Six f32, only when the box has max >= min on every axis.
    void writeSkinBox(const BoundingBox& box);
    void writeRenderNodeRecord(const RenderNode& node);
    void writeFakeOmniLightsRecord(const FakeOmniLightsNode& node);
    void writeFakeSpotLightsRecord(const FakeSpotLightsNode& node);
    void writeFakeLightAnimation(const BaseRenderNode& node, std::int32_t argument, const ko::vector<float>& samples,
                                 std::uint64_t numLights);
    void writeAnimationBlock(const ArgAnimationNode& node);

    MemBinaryFileW* m_file;
    const NodeIndexMap* m_nodeIndices;
    const RootNode* m_model = nullptr;
};

}  // namespace model
