// The root's render-node and shell-node list services: swap removal, removal
// by predicate, the mesh render nodes, and dropping empty nodes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/FakeLightsNode.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/ShellNode.h"
#include "model/SkinNode.h"
#include "model/support/LeafHelpers.h"
#include "model/support/RootNodeTest.h"

namespace {

using leaftest::make;
using model::BaseRenderNode;
using model::ObjectPtr;
using model::RenderNodeList;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds on RootNodeTest's root and checks its render- and shell-node list operations against
// named triangles.
class RenderListTest : public roottest::RootNodeTest {
protected:
    // A render node that draws one triangle, named name.
    ObjectPtr<BaseRenderNode> triangle(const char* name) {
        // Three positions of three components each, one triangle, with a material fitted to them.
        const model::Vertices v = leaftest::positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
        auto node = make<model::RenderNode>("model::RenderNode");
        node->setMaterial(leaftest::materialFor(v));
        node->addGeometry(v, leaftest::indices({0, 1, 2}));
        node->setName(name);
        return ObjectPtr<BaseRenderNode>(node);
    }

    // The names of the render-node list, in order.
    std::string names() const {
        std::string out;
        // Null entries show as "-", and one-letter names concatenate into a string that tables can
        // compare directly.
        for (const auto& node : root->renderNodes) out += node ? node->getName().c_str() : "-";
        return out;
    }
};

// The removal walk as literally stated, one step at a time.
void referenceSwapRemove(std::vector<int>& list, int x) {
    // Moves the last entry into each match and does not advance i, so the moved entry is checked
    // too; a match in the last slot is popped and ends the walk. Example: XAXBX without X goes
    // XAXB, then BAX, then BA.
    for (std::size_t i = 0; i < list.size();) {
        if (list[i] != x) {
            ++i;
        } else if (i + 1 == list.size()) {
            list.pop_back();
            break;
        } else {
            list[i] = list.back();
            list.pop_back();
        }
    }
}

// Each removed name removes every occurrence of its node, applied in the order given: ABAB without
// A becomes BBA, then BB, and the second A finds nothing. BD and DB land on the same list.
TEST_F(RenderListTest, SwapRemovalTable) {
    struct Case {
        const char* list;
        const char* removed;
        const char* expected;
    };
    const Case cases[] = {
        {"ABCDE", "B", "AECD"},
        {"ABCDE", "E", "ABCD"},
        {"ABCDE", "A", "EBCD"},
        {"ABCDE", "BD", "AEC"},
        {"ABCDE", "DB", "AEC"},
        {"A", "A", ""},
        {"ABC", "X", "ABC"},
        {"XAXBX", "X", "BA"},
        {"AXBXX", "X", "AB"},
        {"ABCDE", "EDCBA", ""},
        {"ABAB", "AA", "BB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " - " + c.removed);
        root->renderNodes.clear();
        std::map<char, ObjectPtr<BaseRenderNode>> byName;
        for (const char* p = c.list; *p; ++p) {
            // Repeated letters share one node object, so duplicate entries point at the same node.
            auto& node = byName[*p];
            if (!node) node = triangle(std::string(1, *p).c_str());
            root->addRenderNode(node);
        }
        RenderNodeList removed;
        // A name not in the list gets a fresh node that matches no entry, so removing it changes
        // nothing.
        for (const char* p = c.removed; *p; ++p) removed.push_back(byName.count(*p) ? byName[*p] : triangle("X"));
        root->swapRemoveRenderNodes(removed);
        EXPECT_EQ(names(), c.expected);
    }
    root->renderNodes.clear();
}

// The fixed seed keeps the 300 rounds the same from run to run; up to 39 entries over only six
// nodes makes repeats common, with up to four removals each round.
TEST_F(RenderListTest, SwapRemovalMatchesTheLiteralWalkOnListsWithRepeats) {
    std::mt19937 rng(7);
    std::vector<ObjectPtr<BaseRenderNode>> nodes;
    for (int i = 0; i < 6; ++i) nodes.push_back(triangle(std::string(1, char('a' + i)).c_str()));
    for (int round = 0; round < 300; ++round) {
        std::vector<int> list(rng() % 40);
        for (int& v : list) v = int(rng() % nodes.size());
        std::vector<int> removed(rng() % 5);
        for (int& v : removed) v = int(rng() % nodes.size());

        root->renderNodes.clear();
        for (int v : list) root->addRenderNode(nodes[v]);
        RenderNodeList toRemove;
        for (int v : removed) {
            toRemove.push_back(nodes[v]);
            // The reference list gets the same removals in the same order as toRemove.
            referenceSwapRemove(list, v);
        }
        root->swapRemoveRenderNodes(toRemove);
        std::string expected;
        for (int v : list) expected += char('a' + v);
        ASSERT_EQ(names(), expected) << "round " << round;
    }
    root->renderNodes.clear();
}

TEST_F(RenderListTest, RemoveByPredicateCallsItOncePerEntryInOrder) {
    for (const char* n : {"A", "B", "C", "D", "E"}) root->addRenderNode(triangle(n));
    std::string seen;
    // The predicate sees every entry once in the original order, even though removals move later
    // entries forward.
    const std::uint32_t removed = root->removeRenderNodes([&seen](ObjectPtr<BaseRenderNode> node) {
        seen += node->getName().c_str();
        return node->getName() == "A" || node->getName() == "C";
    });
    // The result is the number of entries removed.
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(seen, "ABCDE");
    // A takes E, then C takes D.
    EXPECT_EQ(names(), "EBD");

    // A predicate that never matches returns 0 and leaves the order alone.
    EXPECT_EQ(root->removeRenderNodes([](ObjectPtr<BaseRenderNode>) { return false; }), 0u);
    EXPECT_EQ(names(), "EBD");
}

TEST_F(RenderListTest, RemoveByPredicateFailures) {
    for (const char* n : {"A", "B", "C"}) root->addRenderNode(triangle(n));
    // An empty std::function throws std::bad_function_call when called.
    EXPECT_THROW(root->removeRenderNodes(nullptr), std::bad_function_call);
    int calls = 0;
    EXPECT_THROW(root->removeRenderNodes([&calls](ObjectPtr<BaseRenderNode>) -> bool {
        if (++calls == 3) throw std::runtime_error("stop");
        return true;
    }),
                 std::runtime_error);
    // The predicate asked for removals on its first two calls and threw on the third, yet the list
    // is still ABC, so no removal is applied before every call has returned.
    EXPECT_EQ(names(), "ABC");
}

// Only skin, render and number nodes come back, in list order; the three fake-light nodes and the
// null entry are left out.
TEST_F(RenderListTest, MeshRenderNodesLeaveTheFakeLightsOut) {
    auto render = triangle("render");
    auto omni = make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
    auto skin = make<model::SkinNode>("model::SkinNode");
    auto number = make<model::NumberNode>("model::NumberNode");
    auto spot = make<model::FakeSpotLightsNode>("model::FakeSpotLightsNode");
    auto animated = make<model::AnimatedFakeOmniLightsNode>("model::AnimatedFakeOmniLightsNode");
    for (ObjectPtr<BaseRenderNode> n : {ObjectPtr<BaseRenderNode>(omni), ObjectPtr<BaseRenderNode>(skin), render,
                                        ObjectPtr<BaseRenderNode>(), ObjectPtr<BaseRenderNode>(spot),
                                        ObjectPtr<BaseRenderNode>(number), ObjectPtr<BaseRenderNode>(animated)})
        root->addRenderNode(n);
    std::vector<const void*> meshes;
    // Pointers are compared through BaseMeshRenderNode so that base-class pointer adjustment is
    // taken into account.
    for (const auto& m : root->getMeshRenderNodes()) meshes.push_back(m.get());
    EXPECT_THAT(meshes, ElementsAre(static_cast<model::BaseMeshRenderNode*>(skin.get()),
                                    static_cast<model::BaseMeshRenderNode*>(
                                        static_cast<model::RenderNode*>(render.get())),
                                    static_cast<model::BaseMeshRenderNode*>(number.get())));
}

// Dropped: the lightless omni node, the null entry, the node without indices and the node with
// index type 9. Kept: A, o, p and B, in their original order rather than swap order.
TEST_F(RenderListTest, EmptyRenderNodesGoInOrder) {
    auto omniWithLight = make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
    omniWithLight->setLights({model::FakeOmniLight{}});
    omniWithLight->setName("o");
    auto omniEmpty = make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
    auto noIndices = make<model::RenderNode>("model::RenderNode");
    auto points = triangle("p");  // a point list of three draws three primitives
    // Index type 0 with three indices still counts as drawing something, so p is kept.
    static_cast<model::RenderNode&>(*points).getIndices().type = 0;
    auto unknownType = triangle("u");
    static_cast<model::RenderNode&>(*unknownType).getIndices().type = 9;

    for (ObjectPtr<BaseRenderNode> n :
         {triangle("A"), ObjectPtr<BaseRenderNode>(omniEmpty), ObjectPtr<BaseRenderNode>(omniWithLight),
          ObjectPtr<BaseRenderNode>(), ObjectPtr<BaseRenderNode>(noIndices), points, unknownType, triangle("B")})
        root->addRenderNode(n);
    root->removeEmptyRenderNodes();
    EXPECT_EQ(names(), "AopB");
    // The dropped node is released, leaving only this test's reference.
    EXPECT_EQ(omniEmpty->refCount(), 1u);
}

// Shell, segments and shell-skin nodes are kept only when they hold indices or segments; order is
// preserved and the null entry goes.
TEST_F(RenderListTest, EmptyShellNodesGoInOrder) {
    auto shell = model::createShellNode(model::ClassRegistry::instance());
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->getType(), model::SHELL_NODE_ID);
    shell->getIndices().values = {0, 1, 2};
    auto emptyShell = model::createShellNode(model::ClassRegistry::instance());
    auto segments = make<model::SegmentsNode>("model::SegmentsNode");
    segments->getSegments().push_back({});
    auto noSegments = make<model::SegmentsNode>("model::SegmentsNode");
    auto skin = make<model::ShellSkinNode>("model::ShellSkinNode");
    skin->getIndices().values = {0};
    auto emptySkin = make<model::ShellSkinNode>("model::ShellSkinNode");

    using ShellPtr = ObjectPtr<model::BaseShellNode>;
    for (ShellPtr n : {ShellPtr(emptyShell), ShellPtr(shell), ShellPtr(), ShellPtr(noSegments), ShellPtr(segments),
                       ShellPtr(emptySkin), ShellPtr(skin)})
        root->addShellNode(n);
    root->removeEmptyShellNodes();
    std::vector<const void*> kept;
    for (const auto& n : root->shellNodes) kept.push_back(n.get());
    EXPECT_THAT(kept, ElementsAre(static_cast<model::BaseShellNode*>(shell.get()),
                                  static_cast<model::BaseShellNode*>(segments.get()),
                                  static_cast<model::BaseShellNode*>(skin.get())));

    // An empty list stays empty without error.
    root->shellNodes.clear();
    root->removeEmptyShellNodes();
    EXPECT_THAT(root->shellNodes, IsEmpty());
}

}  // namespace
