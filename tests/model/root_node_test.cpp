// The root node: lists, materials, argument handles, links to tree nodes and
// taking the tree apart.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "model/ArgVisibilityNode.h"
#include "model/FakeLightsNode.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/support/LeafHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::animatedFloat;
using leaftest::make;
using model::BaseNodePtr;
using model::MaterialPtr;
using model::NodePtr;
using model::RootNode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using RootPtr = model::ObjectPtr<RootNode>;

// Number of objects the class registry holds alive; the destructor and clone tests compare it with
// a baseline taken at their start to show that every object made in their block was released.
std::uint64_t liveCount() { return model::ClassRegistry::instance()->getNumAlivedObjects(); }

RootPtr makeRoot() { return model::createRootNode(model::ClassRegistry::instance()); }

// A registry-made render node holding the given material; a null material is allowed, and material
// collection skips it.
model::ObjectPtr<model::RenderNode> renderWith(MaterialPtr material) {
    auto node = make<model::RenderNode>("model::RenderNode");
    node->setMaterial(std::move(material));
    return node;
}

// Each call gives a new set with the same empty content, so materials can only be told apart by
// their address, which is what the index tests rely on.
MaterialPtr newMaterial() { return MaterialPtr(new model::PropertiesSet()); }

// A registry-made node with one child.
struct TwoNodes {
    NodePtr top = make<model::Node>("model::Node");
    NodePtr child = make<model::Node>("model::Node");
    // The child link is made here, so a root given top finds a two-level tree; the link remains
    // until the root or the test takes the tree apart.
    TwoNodes() { top->insertChild(child, nullptr); }
};

// A fresh root has no tree, empty lists, default boxes, version 3 and no handles.
TEST(RootNode, NewRootNode) {
    RootPtr root = makeRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getType(), model::ROOT_NODE_ID);
    EXPECT_EQ(root->getVersion(), 3);
    EXPECT_EQ(root->getName(), "");
    EXPECT_THAT(root->getProperties(), IsEmpty());
    EXPECT_FALSE(root->root);
    EXPECT_THAT(root->connectors, IsEmpty());
    EXPECT_THAT(root->renderNodes, IsEmpty());
    EXPECT_THAT(root->shellNodes, IsEmpty());
    EXPECT_THAT(root->lights, IsEmpty());
    EXPECT_THAT(root->materials(), IsEmpty());
    for (const model::BoundingBox* box : {&root->boundingBox, &root->userBox, &root->lightBox})
        EXPECT_EQ(*box, model::BoundingBox());
    EXPECT_EQ(root->calcNumHandles(), 0u);
    EXPECT_THAT(root->collectLeafNodes(), IsEmpty());

    // No parent links: getParent answers null, setParent only drops its argument.
    treetest::Nodes tree;
    NodePtr n = tree.node();
    EXPECT_EQ(root->getNumParents(), 0u);
    EXPECT_FALSE(root->getParent(5));
    // Refcount 2 is the test's n plus the tree holder's own reference, so the root kept no
    // reference to the node it was given.
    root->setParent(0, n);
    EXPECT_EQ(n->refCount(), 2u);
    // With no links there is nothing to bake, and the call answers false.
    EXPECT_FALSE(root->bakeTransform(0, osg::Matrixd::identity()));
}

// Adding a render or shell node points that node back at this root.
TEST(RootNode, AddingNodesSetsTheirRoot) {
    RootPtr root = makeRoot();
    auto render = renderWith(newMaterial());
    auto shell = make<model::ShellNode>("model::ShellNode");
    root->addRenderNode(render);
    root->addRenderNode(render);  // no test for duplicates
    root->addShellNode(shell);
    EXPECT_EQ(render->getRoot(), root.get());
    EXPECT_EQ(shell->getRoot(), root.get());
    // The render node added twice is listed twice, so the list has two entries.
    EXPECT_EQ(root->renderNodes.size(), 2u);
    EXPECT_EQ(root->shellNodes.size(), 1u);
}

TEST(RootNode, MaterialsInOrderOfFirstUse) {
    RootPtr root = makeRoot();
    MaterialPtr a = newMaterial(), b = newMaterial(), c = newMaterial(), unused = newMaterial();
    // The sequence a, b, a, c uses a twice; collection must keep only its first use.
    for (const MaterialPtr& m : {a, b, a, c}) root->addRenderNode(renderWith(m));
    root->addRenderNode(renderWith(nullptr));  // skipped

    EXPECT_EQ(root->getMaterialIndex(a.get()), 0xFFFFFFFFu);  // not collected yet
    // The fake lights node goes into the render list, so its material is collected with the rest,
    // after c.
    auto fake = make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
    fake->setMaterial(unused);
    root->addRenderNode(fake);
    // getMaterials collects first, so the index answers from here on, where it could not before.
    const ko::vector<MaterialPtr> materials = root->getMaterials();
    // The second use of a and the null material leave no entry: a, b, c, unused at positions 0 to
    // 3.
    EXPECT_THAT(materials, ElementsAre(a, b, c, unused));
    EXPECT_EQ(root->getMaterialIndex(c.get()), 2u);
    EXPECT_EQ(root->getMaterialIndex(unused.get()), 3u);
    // A new set with the same content as a listed one is still not found, because lookup is by
    // address.
    EXPECT_EQ(root->getMaterialIndex(newMaterial().get()), 0xFFFFFFFFu);
    // A null material never matches, even though a node with a null material was added.
    EXPECT_EQ(root->getMaterialIndex(nullptr), 0xFFFFFFFFu);

    // Identity decides, not content; collecting again starts afresh.
    root->renderNodes.clear();
    MaterialPtr twin = newMaterial();
    ASSERT_TRUE(*twin == *a);
    root->addRenderNode(renderWith(twin));
    root->addRenderNode(renderWith(a));
    root->collectMaterials();
    // twin and a are equal in content yet both listed, twin first because its node was added
    // first.
    EXPECT_THAT(root->materials(), ElementsAre(twin, a));
    // b was listed by the previous collection but is gone after this one, so the list is rebuilt
    // and not appended to.
    EXPECT_EQ(root->getMaterialIndex(b.get()), 0xFFFFFFFFu);
}

// The position of the first element of list that is material: what the index
// must answer, found the long way.
std::uint32_t firstPosition(const ko::vector<MaterialPtr>& list, const model::PropertiesSet* material) {
    // A plain linear scan, independent of whatever lookup the root keeps internally.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == material) return static_cast<std::uint32_t>(i);
    }
    return 0xFFFFFFFFu;
}

// Render nodes drawing their materials at random from a small pool (repeats,
// null materials, a node listed twice), collected, then edited and collected
// again, round after round: the list is each distinct material once in order
// of first use, and every material answers its first position in the list as
// last collected, before and after the edits that follow a collection.
TEST(RootNode, MaterialIndexIsTheFirstPositionAsLastCollected) {
    // Twenty fixed seeds make every run repeatable; SCOPED_TRACE names the seed of any failure.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Uniform in 0 to n - 1; callers keep n above zero, since n - 1 would wrap for zero.
        const auto below = [&random](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
        };
        std::vector<MaterialPtr> pool;
        for (int i = 0; i < 6; ++i) pool.push_back(newMaterial());
        // Never placed on a node, so it must always answer 0xFFFFFFFF.
        const MaterialPtr neverUsed = newMaterial();
        // A pool material, or null one time in seven.
        const auto draw = [&] { return below(7) == 0 ? MaterialPtr() : pool[below(pool.size())]; };

        RootPtr root = makeRoot();
        // materials() returns the list as last collected; each pool material must answer its first
        // position there, and a material not in it must answer 0xFFFFFFFF.
        const auto checkAnswers = [&] {
            for (const MaterialPtr& m : pool)
                EXPECT_EQ(root->getMaterialIndex(m.get()), firstPosition(root->materials(), m.get()));
            EXPECT_EQ(root->getMaterialIndex(neverUsed.get()), 0xFFFFFFFFu);
            EXPECT_EQ(root->getMaterialIndex(nullptr), 0xFFFFFFFFu);
        };
        // Nothing is collected yet, so materials() is empty and every answer is 0xFFFFFFFF.
        checkAnswers();  // nothing collected yet
        // Starts with zero to eleven nodes, some with null materials.
        for (std::size_t n = below(12); n > 0; --n) root->addRenderNode(renderWith(draw()));

        for (int round = 0; round < 8; ++round) {
            // Either call must collect: the check below expects the same list after both.
            if (below(2) == 0)
                root->collectMaterials();
            else
                root->getMaterials();
            // The expected list, built straight from the nodes: each distinct non-null material
            // once, in node order; a node listed twice adds nothing new.
            std::vector<const model::PropertiesSet*> firstUse;
            for (const auto& node : root->renderNodes) {
                const model::PropertiesSet* m = node->getMaterial().get();
                if (m && std::find(firstUse.begin(), firstUse.end(), m) == firstUse.end()) firstUse.push_back(m);
            }
            std::vector<const model::PropertiesSet*> collected;
            for (const MaterialPtr& m : root->materials()) collected.push_back(m.get());
            EXPECT_EQ(collected, firstUse);
            checkAnswers();

            // Edits that change what the next collection finds.
            for (std::size_t edits = 1 + below(4); edits > 0; --edits) {
                const std::size_t size = root->renderNodes.size();
                // With no nodes only case 0 (adding) can be picked, so below(size) is never called
                // with zero in the other cases.
                switch (below(size == 0 ? 1 : 5)) {
                    case 0: root->addRenderNode(renderWith(draw())); break;
                    // May set a null material or one already used elsewhere.
                    case 1: root->renderNodes[below(size)]->setMaterial(draw()); break;
                    case 2: root->swapRemoveRenderNodes({root->renderNodes[below(size)]}); break;
                    // The same node is listed a second time.
                    case 3: root->addRenderNode(root->renderNodes[below(size)]); break;
                    // The two picks may be equal, which leaves the list as it was.
                    default: std::swap(root->renderNodes[below(size)], root->renderNodes[below(size)]); break;
                }
            }
            checkAnswers();  // still the list as last collected
        }
        root->renderNodes.clear();
        // Collecting from no nodes yields an empty list, so every material answers 0xFFFFFFFF
        // afterwards.
        root->collectMaterials();
        EXPECT_THAT(root->materials(), IsEmpty());
        checkAnswers();
    }
}

// The handle count is the largest argument used plus one: argument 5 gives 6, then 11 gives 12, 20
// gives 21, 30 gives 31 and 40 gives 41.
TEST(RootNode, ArgumentHandles) {
    treetest::Nodes tree;
    RootPtr root = makeRoot();
    NodePtr top = tree.node("top");
    root->setRoot(top);
    EXPECT_EQ(root->calcNumHandles(), 0u);

    auto vis = tree.add<model::ArgVisibilityNode>("model::ArgVisibilityNode");
    top->insertChild(vis, nullptr);
    model::VisibilityEntry entry;
    entry.argument = 5;
    entry.ranges.push_back({0.0, 1.0});
    vis->setRanges({entry});
    model::setProperty(top->getProperties(), model::PropertyPtr(animatedFloat("t", 0)));
    // The visibility entry uses argument 5 and the animated property argument 0; the largest is 5,
    // so 6.
    EXPECT_EQ(root->calcNumHandles(), 6u);

    // An argument used by a light alone counts.
    auto light = make<model::LightNode>("model::LightNode");
    light->setParameter(model::LIGHT_SOFTNESS, model::PropertyPtr(animatedFloat("softness", 11)));
    root->lights.push_back(light);
    EXPECT_EQ(root->calcNumHandles(), 12u);

    // Link values of render nodes count too, and so do the properties of
    // connectors and shell nodes.
    auto render = renderWith(newMaterial());
    render->setLinkValue(0, 20);
    root->addRenderNode(render);
    EXPECT_EQ(root->calcNumHandles(), 21u);
    auto connector = make<model::Connector>("model::Connector");
    model::setProperty(connector->getProperties(), model::PropertyPtr(animatedFloat("c", 30)));
    root->connectors.push_back(connector);
    EXPECT_EQ(root->calcNumHandles(), 31u);
    auto shell = make<model::ShellNode>("model::ShellNode");
    model::setProperty(shell->getProperties(), model::PropertyPtr(animatedFloat("s", 40)));
    root->addShellNode(shell);
    EXPECT_EQ(root->calcNumHandles(), 41u);

    // Without a tree only the leaf nodes count.
    root->setRoot(nullptr);
    // The shell node still uses argument 40, so losing the tree's arguments (at most 5) changes
    // nothing: still 41.
    EXPECT_EQ(root->calcNumHandles(), 41u);
    root->shellNodes.clear();
    root->connectors.clear();
    root->renderNodes.clear();
    // The lights list was not cleared; its argument 11 alone gives 12.
    EXPECT_EQ(root->calcNumHandles(), 12u);
}

// Shared tree: top with children x and y; the render node links x, y, x; the connector links x;
// the light and the shell link y.
class RootLinksTest : public testing::Test {
protected:
    treetest::Nodes tree;
    NodePtr top = tree.node("top"), x = tree.node("x"), y = tree.node("y");
    RootPtr root = makeRoot();
    model::ObjectPtr<model::RenderNode> render = renderWith(newMaterial());
    model::ObjectPtr<model::Connector> connector = make<model::Connector>("model::Connector");
    model::ObjectPtr<model::LightNode> light = make<model::LightNode>("model::LightNode");
    model::ObjectPtr<model::ShellNode> shell = make<model::ShellNode>("model::ShellNode");

    void SetUp() override {
        top->insertChild(x, nullptr);
        top->insertChild(y, nullptr);
        root->setRoot(top);
        // Makes room for links 1 and 2, which are set next.
        render->getLinks().resize(3);
        render->setParent(0, x);
        render->setParent(1, y);
        render->setParent(2, x);
        connector->setParent(0, x);
        light->setParent(0, y);
        shell->setParent(0, y);
        root->addRenderNode(render);
        root->connectors.push_back(connector);
        root->lights.push_back(light);
        root->addShellNode(shell);
    }
};

// The order follows the kind of list (connectors, lights, shells, render nodes), not the order in
// which SetUp added them, where the render node came first.
TEST_F(RootLinksTest, LeafNodesInListOrder) {
    EXPECT_THAT(root->collectLeafNodes(),
                ElementsAre(BaseNodePtr(connector), BaseNodePtr(light), BaseNodePtr(shell), BaseNodePtr(render)));
}

// Each link is a leaf node and a link index; the render node's two links to x appear as two
// entries, in the same list order as collectLeafNodes.
TEST_F(RootLinksTest, LinksToANode) {
    using Link = model::LeafLink;
    EXPECT_THAT(root->getLinksTo(x.get()),
                ElementsAre(Link(BaseNodePtr(connector), 0), Link(BaseNodePtr(render), 0), Link(BaseNodePtr(render), 2)));
    EXPECT_THAT(root->getLinksTo(y.get()),
                ElementsAre(Link(BaseNodePtr(light), 0), Link(BaseNodePtr(shell), 0), Link(BaseNodePtr(render), 1)));
    // top is the tree's top but no leaf node links to it.
    EXPECT_THAT(root->getLinksTo(top.get()), IsEmpty());
    EXPECT_TRUE(root->isLinked(x.get()));
    EXPECT_TRUE(root->isLinked(y.get()));
    EXPECT_FALSE(root->isLinked(top.get()));  // only children, no leaf node
}

TEST_F(RootLinksTest, ReplaceParent) {
    NodePtr z = tree.node("z");
    // No link points at z, so the call answers false and changes nothing.
    EXPECT_FALSE(root->replaceParent(z.get(), top));
    EXPECT_EQ(render->getParent(0), x);

    // Every link to x moves to z, across the connector and all render links; the render node's
    // link to y stays.
    EXPECT_TRUE(root->replaceParent(x.get(), z));
    EXPECT_EQ(connector->getParent(0), z);
    EXPECT_EQ(render->getParent(0), z);
    EXPECT_EQ(render->getParent(1), y);
    EXPECT_EQ(render->getParent(2), z);
    EXPECT_FALSE(root->isLinked(x.get()));
    EXPECT_EQ(z->refCount(), 2u + 3u);  // test, tree holder and three links
}

TEST(RootNode, DestructorTakesTheTreeApart) {
    // Baseline of live objects before the block.
    const std::uint64_t start = liveCount();
    NodePtr kept;
    {
        RootPtr root = makeRoot();
        NodePtr top = make<model::Node>("model::Node");
        NodePtr a = make<model::Node>("model::Node"), b = make<model::Node>("model::Node");
        NodePtr a1 = make<model::Node>("model::Node");
        top->insertChild(a, nullptr);
        top->insertChild(b, nullptr);
        a->insertChild(a1, nullptr);
        root->setRoot(top);
        auto render = renderWith(newMaterial());
        render->setParent(0, a1);
        root->addRenderNode(render);
        // kept holds a past the end of the block, so it is the one object expected to stay alive.
        kept = a;
    }
    // Only the held node is left, without links.
    EXPECT_EQ(liveCount(), start + 1);
    // The root's destructor unlinked a from its parent and from its child a1, so no link keeps
    // either alive.
    EXPECT_FALSE(kept->parent);
    EXPECT_FALSE(kept->firstChild);
    EXPECT_FALSE(kept->lastChild);
    // The only reference left is kept itself.
    EXPECT_EQ(kept->refCount(), 1u);
    kept = nullptr;
    // Dropping it returns the count to the baseline.
    EXPECT_EQ(liveCount(), start);
}

TEST(RootNode, SetRootKeepsTheFormerTree) {
    const std::uint64_t start = liveCount();
    {
        RootPtr root = makeRoot();
        TwoNodes first;
        root->setRoot(first.top);
        // Replacing the tree does not take the former one apart: child is still under top.
        root->setRoot(make<model::Node>("model::Node"));
        EXPECT_EQ(first.child->parent, first.top);
        first.top->removeChild(first.child);  // the former tree is the caller's to take apart
    }
    // With the former tree unlinked by hand, both it and the second tree are released.
    EXPECT_EQ(liveCount(), start);
}

TEST(RootNode, CloneIsRefusedAndLeavesTheTreeWhole) {
    const std::uint64_t start = liveCount();
    {
        RootPtr root = makeRoot();
        TwoNodes tree;
        const NodePtr& top = tree.top;
        const NodePtr& child = tree.child;
        root->setRoot(top);
        root->addRenderNode(renderWith(newMaterial()));

        // A copy would share the tree and take it apart when destroyed.
        EXPECT_FALSE(root->clone());
        // Cloning through the registry is refused as well.
        EXPECT_FALSE(model::ClassRegistry::instance()->clone(root.get(), "model::RootNode"));
        // The refused copies did not touch the links.
        EXPECT_EQ(child->parent, top);
        EXPECT_EQ(top->firstChild, child);
    }
    // Everything, the tree included, is released when the root goes.
    EXPECT_EQ(liveCount(), start);
}

}  // namespace
