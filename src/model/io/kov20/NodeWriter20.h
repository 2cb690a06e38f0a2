#pragma once
// Generation-20 node records: the tag of the node's kind, the offset of its
// name in the data block, then what the kind carries. Only the tree nodes,
// shell nodes and connectors have records; level-of-detail and billboard
// nodes are refused (ko::ExtException "Unsupported node.").

#include "model/Visitors.h"

namespace model {

class ClassWriter20;
class INode;

class NodeWriter20 final : public INodeVisitor {
public:
    explicit NodeWriter20(ClassWriter20& writer) : m_writer(writer) {}

    void visit(const RootNode&) override {}
    void visit(const Connector& node) override;
    void visit(const LightNode&) override {}
    void visit(const NumberNode&) override {}
    void visit(const SkinNode&) override {}
    void visit(const RenderNode&) override {}
    void visit(const AnimatedFakeSpotLightsNode&) override {}
    void visit(const FakeSpotLightsNode&) override {}
    void visit(const AnimatedFakeOmniLightsNode&) override {}
    void visit(const FakeOmniLightsNode&) override {}
    void visit(const SegmentsNode&) override {}
    void visit(const ShellSkinNode&) override {}
    void visit(const ShellNode& node) override;
    void visit(const LodNode& node) override;
    void visit(const Bone& node) override;
    void visit(const BillboardNode& node) override;
    void visit(const ArgVisibilityNode& node) override;
    void visit(const ArgAnimatedBone& node) override;
    void visit(const ArgAnimationNode& node) override;
    void visit(const TransformNode& node) override;
    void visit(const Node& node) override;

private:
    void writeHead(const INode& node, const char* name);
    void writeNode(const Node& node);
    void writeTransform(const TransformNode& node);
    void writeAnimation(const ArgAnimationNode& node);

    ClassWriter20& m_writer;
};

}  // namespace model
