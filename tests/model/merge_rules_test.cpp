/*
 * Tests three tree queries from MergeRules against one fixed tree: whether a visibility node lies
 * between two nodes, whether two nodes meet under a level-of-detail node, and which billboard node
 * a node sits under. Each test builds its own Tree, so no links carry over from one test to the
 * next.
 */
#include <gtest/gtest.h>

#include "model/MergeRules.h"
#include "model/support/TreeFixture.h"

namespace {

using model::NodePtr;

// root
// +- lod (LodNode)
// |  +- l1
// |  +- l2
// +- p
// |  +- s1
// |  +- vis (ArgVisibilityNode)
// |     +- v1
// |  +- bb (BillboardNode)
// |     +- b1
// +- q
struct Tree {
    // Must stay the first member: members are initialised in declaration order, and every node
    // member below is created through it.
    treetest::Nodes nodes;
    NodePtr root = nodes.node("root");
    NodePtr lod = nodes.add("model::LodNode", "lod");
    NodePtr l1 = nodes.node("l1"), l2 = nodes.node("l2");
    NodePtr p = nodes.node("p"), s1 = nodes.node("s1");
    NodePtr vis = nodes.add("model::ArgVisibilityNode", "vis"), v1 = nodes.node("v1");
    NodePtr bb = nodes.add("model::BillboardNode", "bb"), b1 = nodes.node("b1");
    NodePtr q = nodes.node("q");
    // Never inserted, so it shares no ancestor with any node of the tree.
    NodePtr alone = nodes.node("alone");  // in no tree

    // The links follow the diagram above; the expected results in the tests depend on exactly this
    // shape.
    Tree() {
        root->insertChild(lod, nullptr);
        root->insertChild(p, nullptr);
        root->insertChild(q, nullptr);
        lod->insertChild(l1, nullptr);
        lod->insertChild(l2, nullptr);
        p->insertChild(s1, nullptr);
        p->insertChild(vis, nullptr);
        p->insertChild(bb, nullptr);
        vis->insertChild(v1, nullptr);
        bb->insertChild(b1, nullptr);
    }
};

// Each pair is judged by the ancestors of both nodes below their common ancestor. A null side, or
// a node outside the tree, means the other node's whole chain up to the root is searched. So null
// with s1 gives false, and null with v1 gives true.
TEST(MergeRules, VisibilitySeparation) {
    Tree t;
    struct Case {
        const model::Node* a;
        const model::Node* b;
        bool separated;
    } cases[] = {
        {t.s1.get(), t.q.get(), false},
        {t.s1.get(), t.v1.get(), true},   // found on B's chain
        {t.v1.get(), t.s1.get(), true},   // found on A's chain
        {t.vis.get(), t.s1.get(), true},  // A itself is a visibility node
        {t.v1.get(), t.vis.get(), false}, // the visibility node is the common ancestor: not looked at
        {t.v1.get(), t.v1.get(), false},
        {t.v1.get(), t.alone.get(), true},  // no common ancestor: the whole chain
        {nullptr, t.s1.get(), false},
        {nullptr, t.v1.get(), true},
        {nullptr, nullptr, false},
    };
    // The streamed names, "null" for a missing side, tell which case of the table failed.
    for (const Case& c : cases) {
        EXPECT_EQ(model::isSeparatedByVisibility(c.a, c.b), c.separated)
            << (c.a ? c.a->getName() : "null") << " / " << (c.b ? c.b->getName() : "null");
    }
}

// True only when the nodes meet at a LodNode: l1 and l2 meet at lod, and l1 meets lod at lod
// itself. Null input, or a node in no tree, gives false.
TEST(MergeRules, LodJoin) {
    Tree t;
    EXPECT_TRUE(model::isJoinedUnderLod(t.l1.get(), t.l2.get()));
    EXPECT_TRUE(model::isJoinedUnderLod(t.l1.get(), t.lod.get()));
    EXPECT_FALSE(model::isJoinedUnderLod(t.l1.get(), t.s1.get()));  // meet at root
    EXPECT_FALSE(model::isJoinedUnderLod(t.l1.get(), t.alone.get()));
    EXPECT_FALSE(model::isJoinedUnderLod(nullptr, t.l1.get()));
}

// The node itself counts when it is a billboard node. Otherwise the billboard above it is
// returned, and null when there is none or the input is null.
TEST(MergeRules, BillboardParent) {
    Tree t;
    EXPECT_EQ(model::findBillboardParent(t.b1.get()), t.bb.get());
    EXPECT_EQ(model::findBillboardParent(t.bb.get()), t.bb.get());
    EXPECT_EQ(model::findBillboardParent(t.s1.get()), nullptr);
    EXPECT_EQ(model::findBillboardParent(nullptr), nullptr);
}

}  // namespace
