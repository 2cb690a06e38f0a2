#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <osg/Vec3d>

#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/Node.h"
#include "model/Property.h"
#include "model/TransformNode.h"
#include "model/support/TreeFixture.h"

namespace {

using model::Node;
using model::NodePtr;
using treetest::names;
using treetest::Nodes;

std::uint64_t liveCount() {
    return model::ClassRegistry::instance()->getNumAlivedObjects();
}

// r
// +- a
// |  +- a1
// |  +- a2
// +- b
// |  +- b1
// +- c
struct SampleTree {
    Nodes nodes;
    NodePtr r = nodes.node("r"), a = nodes.node("a"), a1 = nodes.node("a1"), a2 = nodes.node("a2");
    NodePtr b = nodes.node("b"), b1 = nodes.node("b1"), c = nodes.node("c");
    SampleTree() {
        r->insertChild(a, nullptr);
        r->insertChild(b, nullptr);
        r->insertChild(c, nullptr);
        a->insertChild(a1, nullptr);
        a->insertChild(a2, nullptr);
        b->insertChild(b1, nullptr);
    }
};

std::string walk(const Node* from, std::function<bool(const Node*)> descend = {}) {
    ko::vector<const Node*> seen;
    model::traverseNodes(from, [&](const Node* n) {
        seen.push_back(n);
        return descend ? descend(n) : true;
    });
    return names(seen);
}

TEST(TreeWalk, PreOrder) {
    SampleTree t;
    EXPECT_EQ(walk(t.r.get()), "r a a1 a2 b b1 c");
    EXPECT_EQ(walk(t.a.get()), "a a1 a2");
    EXPECT_EQ(walk(t.c.get()), "c");
    // Not descending below a skips a1 and a2 and goes on with b.
    EXPECT_EQ(walk(t.r.get(), [&](const Node* n) { return n != t.a.get(); }), "r a b b1 c");
    EXPECT_EQ(walk(t.r.get(), [&](const Node* n) { return n != t.r.get(); }), "r");
    EXPECT_EQ(walk(nullptr), "");
}

TEST(TreeWalk, CountedPointerWalkHoldsAReference) {
    SampleTree t;
    ko::vector<std::string> seen;
    model::traverseNodePtrs(t.r.get(), [&](NodePtr n) {
        // The test's own pointer and the walk's: at least two beyond the tree links.
        EXPECT_GE(n->refCount(), 2u) << n->getName();
        seen.push_back(n->getName());
        return true;
    });
    EXPECT_EQ(seen.size(), 7u);
}

// The next sibling is read after the subtree is walked: changes below are seen,
// and a node that visit takes out of the tree ends the walk at its level.
TEST(TreeWalk, ChangesDuringTheWalk) {
    {
        SampleTree t;
        NodePtr extra = t.nodes.node("x");
        EXPECT_EQ(walk(t.r.get(),
                       [&](const Node* n) {
                           if (n == t.a1.get()) t.a->insertChild(extra, nullptr);
                           return true;
                       }),
                  "r a a1 a2 x b b1 c");
    }
    {
        SampleTree t;
        EXPECT_EQ(walk(t.r.get(),
                       [&](const Node* n) {
                           if (n == t.b.get()) t.r->removeChild(t.b);
                           return true;
                       }),
                  "r a a1 a2 b b1");
    }
}

TEST(TreeWalk, EmptyVisitThrows) {
    SampleTree t;
    EXPECT_THROW(model::traverseNodes(t.r.get(), {}), std::bad_function_call);
    EXPECT_THROW(model::traverseNodePtrs(t.r.get(), {}), std::bad_function_call);
    EXPECT_THROW(model::traverseParents(t.r.get(), {}), std::bad_function_call);
}

TEST(TreeWalk, DeepChainDoesNotExhaustTheStack) {
    const std::uint64_t before = liveCount();
    constexpr int kDepth = 200000;
    {
        NodePtr root = treetest::make("model::TransformNode", "root");
        model::ObjectPtr<model::TransformNode> last;
        Node* parent = root.get();
        for (int i = 0; i < kDepth; ++i) {
            last = treetest::make<model::TransformNode>("model::TransformNode");
            last->matrix = osg::Matrixd::translate(1, 0, 0);
            parent->insertChild(last, nullptr);
            parent = last.get();
        }
        int count = 0;
        model::traverseNodes(root.get(), [&](const Node*) { return ++count, true; });
        EXPECT_EQ(count, kDepth + 1);
        EXPECT_EQ(model::getAncestors(last.get()).size(), std::size_t(kDepth) + 1);
        EXPECT_EQ(model::findCommonAncestor(last.get(), root.get()), root.get());
        osg::Matrixd m;
        last->getWorldMatrix(nullptr, m);
        EXPECT_DOUBLE_EQ(m.getTrans().x(), kDepth);
        bool visible = true;
        last->checkVisibility(nullptr, nullptr, visible);
        EXPECT_TRUE(visible);
        // Taking a deep tree apart, and a node being inserted under its deepest descendant.
        EXPECT_THROW(last->insertChild(root, nullptr), std::invalid_argument);
        model::takeTreeApart(root.get());
    }
    EXPECT_EQ(liveCount(), before);
}

TEST(TreeQueries, ChildrenAncestorsAndCommonAncestor) {
    SampleTree t;
    Nodes other;
    NodePtr lone = other.node("lone");

    ko::vector<const Node*> children;
    for (const NodePtr& n : model::getChildren(t.r.get())) children.push_back(n.get());
    EXPECT_EQ(names(children), "a b c");
    EXPECT_TRUE(model::getChildren(t.c.get()).empty());
    EXPECT_TRUE(model::getChildren(nullptr).empty());

    EXPECT_EQ(names(model::getAncestors(t.a2.get())), "a2 a r");
    EXPECT_EQ(names(model::getAncestors(t.r.get())), "r");
    EXPECT_TRUE(model::getAncestors(nullptr).empty());

    struct Case {
        const Node* x;
        const Node* y;
        const Node* expect;
    };
    const Case cases[] = {
        {t.a1.get(), t.a1.get(), t.a1.get()}, {t.a1.get(), t.a2.get(), t.a.get()}, {t.a1.get(), t.b1.get(), t.r.get()},
        {t.a.get(), t.a2.get(), t.a.get()},   {t.a2.get(), t.a.get(), t.a.get()},  {t.c.get(), t.r.get(), t.r.get()},
        {t.a1.get(), lone.get(), nullptr},    {nullptr, t.a.get(), nullptr},
    };
    for (const Case& cs : cases) {
        EXPECT_EQ(model::findCommonAncestor(cs.x, cs.y), cs.expect)
            << (cs.x ? cs.x->getName() : "null") << " / " << (cs.y ? cs.y->getName() : "null");
    }

    ko::vector<const Node*> up;
    model::traverseParents(t.b1.get(), [&](const Node* n) {
        up.push_back(n);
        return n != t.b.get();
    });
    EXPECT_EQ(names(up), "b1 b");
}

TEST(TreeLinks, CycleRefusedAndTreeUnchanged) {
    SampleTree t;
    EXPECT_THROW(t.a1->insertChild(t.r, nullptr), std::invalid_argument);
    EXPECT_THROW(t.a->insertChild(t.a, nullptr), std::invalid_argument);
    EXPECT_THROW(t.a2->insertChild(t.a, nullptr), std::invalid_argument);
    EXPECT_EQ(walk(t.r.get()), "r a a1 a2 b b1 c");
    // Moving a subtree elsewhere in the same tree is fine.
    t.b1->insertChild(t.a, nullptr);
    EXPECT_EQ(walk(t.r.get()), "r b b1 a a1 a2 c");
}

TEST(TreeLinks, NodesLiveUntilTheirLinksAreCleared) {
    const std::uint64_t before = liveCount();
    Node* parentRaw = nullptr;
    {
        NodePtr parent = treetest::make("model::Node", "p");
        NodePtr child = treetest::make("model::Node", "c");
        parent->insertChild(child, nullptr);
        parentRaw = parent.get();
    }
    EXPECT_EQ(liveCount(), before + 2);
    model::takeTreeApart(parentRaw);
    EXPECT_EQ(liveCount(), before);
}

// Taking apart a whole tree, a subtree still under its parent, a subtree
// already taken out with removeChild, and a leaf: the nodes taken apart end,
// the rest of the tree stays whole.
TEST(TreeLinks, TakingATreeApartReleasesItsNodes) {
    struct Case {
        const char* target;  // null: take nothing apart
        bool removeFirst;    // take the target out with removeChild first
        const char* left;    // walk of the tree from r afterwards
    };
    const Case cases[] = {
        {"r", false, "r"},
        {"a", false, "r b b1 c"},
        {"b", true, "r a a1 a2 c"},
        {"c", false, "r a a1 a2 b b1"},
        {nullptr, false, "r a a1 a2 b b1 c"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.target ? cs.target : "null");
        const std::uint64_t before = liveCount();
        NodePtr r = treetest::make("model::Node", "r");
        Node* target = cs.target && std::string(cs.target) == "r" ? r.get() : nullptr;
        {
            // Only the tree links and r hold the nodes.
            auto add = [&target, &cs](const NodePtr& parent, const char* name) {
                NodePtr n = treetest::make("model::Node", name);
                parent->insertChild(n, nullptr);
                if (cs.target && std::string(cs.target) == name) target = n.get();
                return n;
            };
            NodePtr a = add(r, "a"), b = add(r, "b");
            add(r, "c");
            add(a, "a1");
            add(a, "a2");
            add(b, "b1");
        }
        ASSERT_EQ(liveCount(), before + 7);
        if (cs.removeFirst) target->parent->removeChild(NodePtr(target));
        model::takeTreeApart(target);
        EXPECT_EQ(walk(r.get()), cs.left);
        int kept = 0;
        model::traverseNodes(r.get(), [&kept](const Node*) { return ++kept, true; });
        EXPECT_EQ(liveCount(), before + kept);
        model::takeTreeApart(r.get());
        r = nullptr;
        EXPECT_EQ(liveCount(), before);
    }
}

// Nodes that keep their subtree leave a tree taken apart with that subtree
// whole, however deep they lie; every other node loses all its links, and
// the nodes that only the tree held end.
TEST(TreeLinks, KeptSubtreesLeaveATreeTakenApartWhole) {
    const std::uint64_t before = liveCount();
    {
        // r - a (kept) - a1, a - a2; r - b - b1 (kept) - b11; r - c (kept);
        // the test holds r and the kept nodes.
        NodePtr r = treetest::make("model::Node", "r");
        NodePtr a = treetest::make("model::Node", "a"), b1 = treetest::make("model::Node", "b1");
        NodePtr c = treetest::make("model::Node", "c");
        {
            NodePtr b = treetest::make("model::Node", "b");
            r->insertChild(a, nullptr);
            r->insertChild(b, nullptr);
            r->insertChild(c, nullptr);
            a->insertChild(treetest::make("model::Node", "a1"), nullptr);
            a->insertChild(treetest::make("model::Node", "a2"), nullptr);
            b->insertChild(b1, nullptr);
            b1->insertChild(treetest::make("model::Node", "b11"), nullptr);
        }
        for (const NodePtr& kept : {a, b1, c}) kept->setKeepsSubtree(true);
        ASSERT_EQ(liveCount(), before + 8);
        model::takeTreeApart(r.get());
        EXPECT_EQ(walk(r.get()), "r");
        EXPECT_FALSE(r->firstChild);
        EXPECT_EQ(walk(a.get()), "a a1 a2");
        EXPECT_EQ(walk(b1.get()), "b1 b11");
        EXPECT_EQ(walk(c.get()), "c");
        for (const NodePtr& kept : {a, b1, c}) {
            EXPECT_FALSE(kept->parent || kept->prevSibling || kept->nextSibling) << kept->getName();
            EXPECT_TRUE(kept->keepsSubtree());
        }
        EXPECT_EQ(liveCount(), before + 7);  // b is gone
        // The top's own mark does not matter: it is taken apart.
        a->setKeepsSubtree(false);
        a->firstChild->setKeepsSubtree(true);
        model::takeTreeApart(a.get());
        EXPECT_EQ(liveCount(), before + 5);  // a1 (kept, but held by nothing else) and a2 end
        for (const NodePtr& n : {b1, c}) model::takeTreeApart(n.get());
    }
    EXPECT_EQ(liveCount(), before);
}

TEST(TreeLinks, CloneKeepsItsSourcesLinksOnly) {
    SampleTree t;
    t.a->setName("a");
    auto property = model::ClassRegistry::instance()->createFloatProperty("f", 1.0f);
    model::setProperty(t.a->getProperties(), model::PropertyPtr(property));
    const auto propertyRefs = property->refCount();

    model::ObjectPtr<model::INode> copy = t.a->clone();
    ASSERT_TRUE(copy);
    auto* node = dynamic_cast<Node*>(copy.get());
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node, t.a.get());
    EXPECT_EQ(copy->refCount(), 1u);
    EXPECT_STREQ(node->getName(), "a");
    EXPECT_EQ(node->parent.get(), t.r.get());
    EXPECT_EQ(node->firstChild.get(), t.a1.get());
    EXPECT_EQ(node->nextSibling.get(), t.b.get());
    EXPECT_EQ(walk(t.r.get()), "r a a1 a2 b b1 c");  // nobody names the copy
    EXPECT_EQ(property->refCount(), propertyRefs + 1);  // properties are shared
    node->clearLinks();
}

TEST(NodeVersion, AddedReplacedOrLeftAlone) {
    Nodes nodes;
    NodePtr n = nodes.node("n");
    auto version = [&]() -> const model::UIntProperty* {
        auto p = model::findUIntProperty(n->getProperties(), "__VERSION__", 11);
        return p.get();
    };
    auto other = model::ClassRegistry::instance()->createFloatProperty("other");
    model::setProperty(n->getProperties(), model::PropertyPtr(other));

    n->setVersion(0);
    EXPECT_EQ(n->getProperties().size(), 1u);

    n->setVersion(1);
    ASSERT_EQ(n->getProperties().size(), 2u);
    const model::UIntProperty* first = version();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 1u);
    EXPECT_EQ(n->getProperties()[1].get(), first);

    n->setVersion(1);
    EXPECT_EQ(version(), first);

    n->setVersion(2);
    ASSERT_EQ(n->getProperties().size(), 2u);
    ASSERT_NE(version(), nullptr);
    EXPECT_NE(version(), first);
    EXPECT_EQ(version()->value, 2u);
    EXPECT_EQ(n->getProperties()[1].get(), version());

    // A "__VERSION__" of another class is not a version: setVersion replaces it.
    auto wrongClass = model::ClassRegistry::instance()->createFloatProperty("__VERSION__", 3.0f);
    model::setProperty(n->getProperties(), model::PropertyPtr(wrongClass));
    EXPECT_EQ(version(), nullptr);
    n->setVersion(0);  // current counts as 0: nothing changes
    EXPECT_EQ(n->getProperties()[1].get(), wrongClass.get());
}

TEST(NodeBasics, PlainNodeDefaults) {
    const std::uint64_t before = liveCount();
    {
        NodePtr made = model::createNode(model::ClassRegistry::instance());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->refCount(), 1u);
        EXPECT_EQ(made->getType(), 10u);
        EXPECT_EQ(liveCount(), before + 1);
        EXPECT_TRUE(made->getProperties().empty());
        EXPECT_FALSE(made->parent || made->firstChild || made->lastChild || made->nextSibling || made->prevSibling);
    }
    EXPECT_EQ(liveCount(), before);
    Nodes nodes;
    NodePtr n = nodes.node();
    EXPECT_STREQ(n->getName(), "");
    n->setName("abc");
    EXPECT_STREQ(n->getName(), "abc");
    n->setName(nullptr);
    EXPECT_STREQ(n->getName(), "");
    EXPECT_EQ(n->getCategory(), 2u);
    EXPECT_FALSE(n->isLodType());
    EXPECT_FALSE(n->isVisibilityType());
    EXPECT_EQ(n->getType(), 10u);
    EXPECT_EQ(n->getRefinedType(), 10u);

    const osg::Matrixd m = osg::Matrixd::translate(1, 2, 3);
    osg::Matrixd world = m;
    n->getWorldMatrix(nullptr, world);
    EXPECT_EQ(world, m);
    EXPECT_EQ(n->handDownTransform(m, true), m);
    EXPECT_EQ(n->handDownTransform(m, false), m);
    n->applyMatrix(m);  // nothing to change
}

// A three-level chain: A (translation) under a plain node under B (rotation
// of 90 degrees about z) under C (uniform scale 2).
TEST(WorldMatrix, ThreeLevelChain) {
    Nodes nodes;
    auto c = nodes.add<model::TransformNode>("model::TransformNode", "C");
    auto b = nodes.add<model::TransformNode>("model::TransformNode", "B");
    NodePtr plain = nodes.node("plain");
    auto a = nodes.add<model::TransformNode>("model::TransformNode", "A");
    c->matrix = osg::Matrixd::scale(2, 2, 2);
    b->matrix = osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(0, 0, 1));
    a->matrix = osg::Matrixd::translate(1, 2, 3);
    c->insertChild(b, nullptr);
    b->insertChild(plain, nullptr);
    plain->insertChild(a, nullptr);

    osg::Matrixd world;
    a->getWorldMatrix(nullptr, world);
    // (1, 0, 0) moves to (2, 2, 3), turns to (-2, 2, 3), then scales to (-4, 4, 6).
    const osg::Vec3d p = osg::Vec3d(1, 0, 0) * world;
    EXPECT_NEAR(p.x(), -4, 1e-12);
    EXPECT_NEAR(p.y(), 4, 1e-12);
    EXPECT_NEAR(p.z(), 6, 1e-12);
    // The origin of A: (1, 2, 3) -> (-2, 1, 3) -> (-4, 2, 6).
    const osg::Vec3d o = osg::Vec3d(0, 0, 0) * world;
    EXPECT_NEAR(o.x(), -4, 1e-12);
    EXPECT_NEAR(o.y(), 2, 1e-12);
    EXPECT_NEAR(o.z(), 6, 1e-12);

    // The incoming matrix acts first.
    osg::Matrixd fromPlain = osg::Matrixd::translate(10, 0, 0);
    plain->getWorldMatrix(nullptr, fromPlain);
    const osg::Vec3d q = osg::Vec3d(0, 0, 0) * fromPlain;  // (10, 0, 0) -> (0, 10, 0) -> (0, 20, 0)
    EXPECT_NEAR(q.x(), 0, 1e-12);
    EXPECT_NEAR(q.y(), 20, 1e-12);
    EXPECT_NEAR(q.z(), 0, 1e-12);
}

}  // namespace
