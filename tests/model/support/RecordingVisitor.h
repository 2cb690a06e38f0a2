/*
 * Each visit overload passes its own fixed number to hit, from RootNode (1) to plain Node (21), so
 * a test can tell exactly which overload a node's dispatch reached. last and calls are public and
 * nothing resets them, so a visitor reused across several visits keeps adding to calls.
 */
#pragma once
// A node visitor that records the numbers (1 to 21) of the overloads reached.

#include <vector>

#include "model/Visitors.h"

namespace treetest {

class RecordingVisitor : public model::INodeVisitor {
public:
    int last = 0;            // the overload reached last
    std::vector<int> calls;  // every overload reached, in order

    // last keeps only the newest number, while calls keeps the whole history: visiting a Connector
    // and then a Node leaves calls as {2, 21} and last as 21.
    void hit(int n) {
        last = n;
        calls.push_back(n);
    }

    void visit(const model::RootNode&) override { hit(1); }
    void visit(const model::Connector&) override { hit(2); }
    void visit(const model::LightNode&) override { hit(3); }
    void visit(const model::NumberNode&) override { hit(4); }
    void visit(const model::SkinNode&) override { hit(5); }
    void visit(const model::RenderNode&) override { hit(6); }
    void visit(const model::AnimatedFakeSpotLightsNode&) override { hit(7); }
    void visit(const model::FakeSpotLightsNode&) override { hit(8); }
    void visit(const model::AnimatedFakeOmniLightsNode&) override { hit(9); }
    void visit(const model::FakeOmniLightsNode&) override { hit(10); }
    void visit(const model::SegmentsNode&) override { hit(11); }
    void visit(const model::ShellSkinNode&) override { hit(12); }
    void visit(const model::ShellNode&) override { hit(13); }
    void visit(const model::LodNode&) override { hit(14); }
    void visit(const model::Bone&) override { hit(15); }
    void visit(const model::BillboardNode&) override { hit(16); }
    void visit(const model::ArgVisibilityNode&) override { hit(17); }
    void visit(const model::ArgAnimatedBone&) override { hit(18); }
    void visit(const model::ArgAnimationNode&) override { hit(19); }
    void visit(const model::TransformNode&) override { hit(20); }
    void visit(const model::Node&) override { hit(21); }
};

}  // namespace treetest
