#pragma once
// A node visitor that records the number (1 to 21) of the overload reached.

#include "model/Visitors.h"

namespace treetest {

class RecordingVisitor : public model::INodeVisitor {
public:
    int last = 0;
    void visit(const model::RootNode&) override { last = 1; }
    void visit(const model::Connector&) override { last = 2; }
    void visit(const model::LightNode&) override { last = 3; }
    void visit(const model::NumberNode&) override { last = 4; }
    void visit(const model::SkinNode&) override { last = 5; }
    void visit(const model::RenderNode&) override { last = 6; }
    void visit(const model::AnimatedFakeSpotLightsNode&) override { last = 7; }
    void visit(const model::FakeSpotLightsNode&) override { last = 8; }
    void visit(const model::AnimatedFakeOmniLightsNode&) override { last = 9; }
    void visit(const model::FakeOmniLightsNode&) override { last = 10; }
    void visit(const model::SegmentsNode&) override { last = 11; }
    void visit(const model::ShellSkinNode&) override { last = 12; }
    void visit(const model::ShellNode&) override { last = 13; }
    void visit(const model::LodNode&) override { last = 14; }
    void visit(const model::Bone&) override { last = 15; }
    void visit(const model::BillboardNode&) override { last = 16; }
    void visit(const model::ArgVisibilityNode&) override { last = 17; }
    void visit(const model::ArgAnimatedBone&) override { last = 18; }
    void visit(const model::ArgAnimationNode&) override { last = 19; }
    void visit(const model::TransformNode&) override { last = 20; }
    void visit(const model::Node&) override { last = 21; }
};

}  // namespace treetest
