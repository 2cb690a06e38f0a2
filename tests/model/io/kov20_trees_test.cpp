// The two trees of a generation-20 file and the connector links.

#include <gtest/gtest.h>

#include <string>

#include "ko/Exception.h"
#include "model/LodNode.h"
#include "model/io/kov20/NodeIndexList20.h"
#include "model/io/kov20/WriterTrees20.h"
#include "model/support/ModelBuilder.h"

namespace {

using model::NodePtr;
using writertest::Model;

// "name(child child(...))"; an empty name shows as "_".
std::string shape(const model::Node* n) {
    // getName gives a C string here; an empty one (first byte NUL) prints as "_", which is how the
    // unnamed roots and placeholders of the writer's trees show up in the expected strings.
    std::string s = *n->getName() ? n->getName() : "_";
    // A leaf prints as its bare name, so "r(a(t) b)" means t is a's only child and b has none.
    if (!n->firstChild) return s;
    s += '(';
    // Children are walked through firstChild and then the nextSibling chain, so the printed order
    // is the sibling order the trees really hold; the recursion goes one level per tree level,
    // which is why the deep-tree test counts with traverseNodes instead.
    for (const model::Node* c = n->firstChild.get(); c; c = c->nextSibling.get()) {
        if (c != n->firstChild.get()) s += ' ';
        s += shape(c);
    }
    return s + ')';
}

// Prepares the writer's trees from the model's root and control nodes and prints them as "rest |
// visibility". With links given, each link adds the first letter of the anchor's shape, ">", the
// parent's name or "_", then a space, or "? " where isConnectorAnchor rejects the anchor; a link
// from anchor v1 to an unnamed placeholder reads "v>_ ".
std::string prepared(const Model& m, std::string* links = nullptr) {
    const model::WriterTrees20 trees = model::prepareTrees(m.root.get(), m.controls());
    if (links) {
        for (const auto& [anchor, parent, connector] : trees.links) {
            *links += shape(anchor.get()).substr(0, 1) + ">" + (*parent->getName() ? parent->getName() : "_");
            *links += trees.isConnectorAnchor(anchor.get()) ? " " : "? ";
        }
    }
    return shape(trees.restRoot.get()) + " | " + shape(trees.visibilityRoot.get());
}

// Class name handed to Model::add to make visibility nodes; the cases below show where such nodes
// end up in the two trees.
const char* VIS = "model::ArgVisibilityNode";

TEST(Kov20Trees, WithoutVisibilityNodesTheRestTreeIsACopy) {
    Model m;
    auto r = m.node("r");
    auto a = m.node("a", r);
    m.add<model::TransformNode>("model::TransformNode", "t", a);
    m.node("b", r);
    // With no visibility node the visibility tree is only its unnamed root "_".
    EXPECT_EQ(prepared(m), "r(a(t) b) | _");
    // The model's tree is unchanged.
    EXPECT_EQ(shape(r.get()), "r(a(t) b)");
}

TEST(Kov20Trees, VisibilityNodesMoveOut) {
    struct Case {
        const char* what;
        void (*build)(Model&);
        const char* expected;
    };
    // In the first case r(a(x y) b) becomes r(b y x): a leaves, and its children are added to r
    // after b, last child first.
    const Case cases[] = {
        {"children of a moved node go to its parent in reverse order",
         [](Model& m) {
             auto r = m.node("r");
             auto a = m.add(VIS, "a", r);
             m.node("x", a);
             m.node("y", a);
             m.node("b", r);
         },
         "r(b y x) | _(a)"},
        {"a visibility root makes a new plain root",
         [](Model& m) {
             auto v = m.add(VIS, "v");
             m.node("x", v);
             m.node("y", v);
         },
         "_(y x) | _(v)"},
        {"visibility nodes below other nodes move under the nearest moved one",
         [](Model& m) {
             auto r = m.node("r");
             auto a = m.add(VIS, "a", r);
             auto x = m.node("x", a);
             // c sits below x, which stays in the rest tree, so c moves under a, its nearest moved
             // ancestor, giving _(a(c) d).
             m.add(VIS, "c", x);
             m.add(VIS, "d", r);
         },
         "r(x) | _(a(c) d)"},
        {"a visibility node directly below a moved one stays, re-attached like its siblings",
         [](Model& m) {
             auto r = m.node("r");
             auto a = m.add(VIS, "a", r);
             // b is a direct child of the moved a, so it stays and is re-attached to r just like
             // a's plain child y.
             auto b = m.add(VIS, "b", a);
             m.node("x", b);
             m.node("y", a);
         },
         "r(y b(x)) | _(a)"},
        {"visibility nodes below a re-attached one move under the moved one",
         [](Model& m) {
             auto r = m.node("r");
             auto a = m.add(VIS, "a", r);
             auto b = m.add(VIS, "b", a);
             m.node("x", b);
             // c lies below b, which stayed in the rest tree, so c goes under a, the nearest
             // ancestor that moved, while its child z joins b.
             auto c = m.add(VIS, "c", b);
             m.node("z", c);
         },
         "r(b(x z)) | _(a(c))"},
    };
    for (const Case& c : cases) {
        // Counted before the Model exists, so the model's nodes and every copy prepareTrees makes
        // must be gone once the inner scope closes.
        const auto before = model::ClassRegistry::instance()->getNumAlivedObjects();
        {
            Model m;
            c.build(m);
            EXPECT_EQ(prepared(m), c.expected) << c.what;
        }
        EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), before) << c.what;
    }
}

TEST(Kov20Trees, ConnectorAnchors) {
    {
        // On a visibility node: a placeholder in the rest tree, anchored at the node.
        Model m;
        auto r = m.node("r");
        auto v = m.add(VIS, "v", r);
        m.node("x", v);
        // Each connector on the moved v gets its own unnamed placeholder in the rest tree, placed
        // before v's re-attached child x: r(_ _ x).
        m.connector("c1", v);
        m.connector("c2", v);
        std::string links;
        EXPECT_EQ(prepared(m, &links), "r(_ _ x) | _(v)");
        EXPECT_EQ(links, "v>_ v>_ ");
    }
    {
        // Below a visibility node, and with none above: the visibility root.
        Model m;
        auto r = m.node("r");
        auto v = m.add(VIS, "v", r);
        auto x = m.node("x", v);
        m.connector("c1", x);
        // r has no visibility node above it, so its connector is anchored at the unnamed
        // visibility root and prints as "_>r".
        m.connector("c2", r);
        std::string links;
        EXPECT_EQ(prepared(m, &links), "r(x) | _(v)");
        EXPECT_EQ(links, "v>x _>r ");
    }
    {
        // On a visibility node whose children include another one: that one
        // stays in the rest tree beside the placeholder.
        Model m;
        auto r = m.node("r");
        auto v1 = m.add(VIS, "v1", r);
        m.node("a", v1);
        auto v2 = m.add(VIS, "v2", v1);
        m.node("ab", v2);
        m.connector("c", v1);
        std::string links;
        // v1's children a and v2 come back to r reversed, after the placeholder; the link prints
        // "v>_" because only the first letter of v1's shape is taken.
        EXPECT_EQ(prepared(m, &links), "r(_ v2(ab) a) | _(v1)");
        EXPECT_EQ(links, "v>_ ");
    }
    {
        // On and below a visibility node b that stays in the rest tree (a
        // direct child of the moved a): anchored at a, where their
        // visibility is decided. Below c, which moves under a: at c.
        Model m;
        auto r = m.node("r");
        auto a = m.add(VIS, "a", r);
        auto b = m.add(VIS, "b", a);
        auto x = m.node("x", b);
        auto c = m.add(VIS, "c", x);
        // b stays in the rest tree, so the connectors on b and below it are anchored at a; the one
        // below c, which moved, is anchored at c. The printed links a>_ a>x c>y match the order
        // the connectors were added.
        m.connector("on b", b);
        m.connector("below b", x);
        m.connector("below c", m.node("y", c));
        std::string links;
        EXPECT_EQ(prepared(m, &links), "r(b(x(y) _)) | _(a(c))");
        EXPECT_EQ(links, "a>_ a>x c>y ");
    }
    {
        // A visibility root moves, and its visibility child stays.
        Model m;
        auto v = m.add(VIS, "v");
        // The connector sits on w, which stays under the new plain root and receives the
        // placeholder; its anchor is the moved root v.
        m.connector("c", m.add(VIS, "w", v));
        std::string links;
        EXPECT_EQ(prepared(m, &links), "_(w(_)) | _(v)");
        EXPECT_EQ(links, "v>_ ");
    }
}

TEST(Kov20Trees, Refusals) {
    struct Case {
        const char* message;
        void (*build)(Model&);
    };
    const Case cases[] = {
        {"Remove connectors from lods.",
         [](Model& m) {
             auto r = m.node("r");
             m.connector("c", m.add("model::LodNode", "lod", r));
         }},
        {"Unknown node.",
         [](Model& m) {
             m.node("r");
             m.connector("c", treetest::make("model::Node", "outside"));
         }},
        {"Control node isn't set. Connector: c.",
         [](Model& m) {
             m.node("r");
             m.connector("c", nullptr);
         }},
    };
    for (const Case& c : cases) {
        Model m;
        c.build(m);
        // Taken after the build, so only objects prepareTrees creates count; after a refusal they
        // must all be released again.
        const auto before = model::ClassRegistry::instance()->getNumAlivedObjects();
        try {
            prepared(m);
            // Reached only if prepareTrees returned instead of throwing.
            ADD_FAILURE() << c.message;
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), before) << c.message;
    }
}

TEST(Kov20Trees, CopiesEndWithTheTrees) {
    Model m;
    auto r = m.node("r");
    auto v = m.add(VIS, "v", r);
    m.node("x", v);
    m.connector("c", v);
    const auto before = model::ClassRegistry::instance()->getNumAlivedObjects();
    {
        const model::WriterTrees20 trees = model::prepareTrees(r.get(), m.controls());
        // While the trees live, their node copies raise the live count; leaving the scope must
        // bring it back, so WriterTrees20 releases every copy it made.
        EXPECT_GT(model::ClassRegistry::instance()->getNumAlivedObjects(), before);
    }
    EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), before);
}

TEST(Kov20Trees, IndexListPutsAnchorsFirst) {
    Model m;
    auto r = m.node("r");
    auto a = m.node("a", r);
    auto b = m.node("b", a);
    m.node("c", r);
    // The predicate marks r and b as anchors. Tree order is r a b c; the list gives r0 b1 a2 c3,
    // the anchors first and then the rest, each group in tree order.
    const auto list = model::buildIndexList(r, [&](const model::Node* n) { return n == b.get() || n == r.get(); });
    std::string order;
    for (const auto& e : list.entries()) order += e.node->getName() + std::to_string(e.index) + " ";
    EXPECT_EQ(order, "r0 b1 a2 c3 ");
    EXPECT_EQ(model::getNodeIndex(list, a.get()), 2);
    try {
        // A node not in the list, here null, throws "Unknown node." instead of returning an index.
        model::getNodeIndex(list, nullptr);
        ADD_FAILURE();
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Unknown node.");
    }
}

TEST(Kov20Trees, DeepTreesDoNotGrowTheStack) {
    Model m;
    NodePtr n = m.node("r");
    // Each new node is the only child of the previous one, a chain 200000 deep; every third node
    // (i = 0, 3, 6 ...) is a visibility node.
    for (int i = 0; i < 200000; ++i) n = m.add(i % 3 ? "model::Node" : VIS, "n", n);
    // Empty controls: no connectors, so only the tree walk is exercised.
    const model::WriterTrees20 trees = model::prepareTrees(m.root.get(), {});
    std::size_t count = 0;
    // The comma expression counts the node and returns true so the walk continues.
    model::traverseNodes(trees.visibilityRoot.get(), [&](const model::Node*) { return ++count, true; });
    // i from 0 to 199998 in steps of 3 gives 66667 visibility nodes, which is (200000 + 2) / 3,
    // plus the unnamed visibility root: 66668.
    EXPECT_EQ(count, 1 + (200000 + 2) / 3);
}

}  // namespace
