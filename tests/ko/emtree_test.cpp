#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ko/EmTree.h"

namespace {

struct TNode;
using TPtr = ko::Ptr<TNode>;

struct TNode : ko::Shared, ko::EmTree<TNode, ko::EmTreePtrStorage<TNode, ko::DefaultDeleter>> {
    explicit TNode(char n) : name(n) {}
    ~TNode() override { ++destroyed; }
    char name;
    static inline int destroyed = 0;
};

// Owns a handful of nodes and clears their links at the end, so the counted
// parent/child cycles do not outlive the test.
struct Forest {
    std::vector<TPtr> all;
    TPtr make(char n) {
        all.emplace_back(new TNode(n));
        return all.back();
    }
    ~Forest() {
        for (auto& n : all) n->clearLinks();
    }
};

// Children of p as a string, checked in both directions and against their parent link.
std::string children(const TPtr& p) {
    std::string forward;
    const TNode* prev = nullptr;
    for (TNode* c = p->firstChild.get(); c; c = c->nextSibling.get()) {
        EXPECT_EQ(c->parent.get(), p.get()) << c->name;
        EXPECT_EQ(c->prevSibling.get(), prev) << c->name;
        prev = c;
        forward += c->name;
    }
    EXPECT_EQ(p->lastChild.get(), prev);
    std::string backward;
    for (TNode* c = p->lastChild.get(); c; c = c->prevSibling.get()) backward.insert(backward.begin(), c->name);
    EXPECT_EQ(forward, backward);
    return forward;
}

void expectDetached(const TPtr& n) {
    EXPECT_FALSE(n->parent);
    EXPECT_FALSE(n->nextSibling);
    EXPECT_FALSE(n->prevSibling);
}

TEST(EmTree, InsertIntoEmptyNode) {
    Forest f;
    TPtr p = f.make('p'), c = f.make('c');
    EXPECT_EQ(p->insertChild(c, nullptr).get(), c.get());
    EXPECT_EQ(children(p), "c");
    EXPECT_EQ(p->firstChild.get(), c.get());
    EXPECT_EQ(p->lastChild.get(), c.get());
    EXPECT_FALSE(c->nextSibling);
    EXPECT_FALSE(c->prevSibling);
}

// Starting from p with children a, b, c: insert or move one node and compare the child order.
TEST(EmTree, InsertAtEveryPosition) {
    struct Case {
        char node;    // 'd' is a fresh node, a/b/c are already children of p
        char before;  // 0 for "at the end"
        const char* expect;
    };
    const Case cases[] = {
        {'d', 0, "abcd"},   {'d', 'a', "dabc"}, {'d', 'b', "adbc"}, {'d', 'c', "abdc"},
        {'a', 0, "bca"},    {'b', 0, "acb"},    {'c', 0, "abc"},    {'c', 'a', "cab"},
        {'b', 'a', "bac"},  {'a', 'c', "bac"},  {'c', 'b', "acb"},  {'a', 'b', "abc"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(std::string(1, cs.node) + " before " + (cs.before ? std::string(1, cs.before) : "end"));
        Forest f;
        TPtr p = f.make('p');
        TPtr nodes[4] = {f.make('a'), f.make('b'), f.make('c'), f.make('d')};
        for (int i = 0; i < 3; ++i) p->insertChild(nodes[i], nullptr);
        TPtr before = cs.before ? nodes[cs.before - 'a'] : TPtr();
        p->insertChild(nodes[cs.node - 'a'], before);
        EXPECT_EQ(children(p), cs.expect);
    }
}

TEST(EmTree, RemoveAtEveryPosition) {
    const std::pair<char, const char*> cases[] = {{'a', "bc"}, {'b', "ac"}, {'c', "ab"}};
    for (const auto& [which, expect] : cases) {
        SCOPED_TRACE(which);
        Forest f;
        TPtr p = f.make('p');
        TPtr nodes[3] = {f.make('a'), f.make('b'), f.make('c')};
        for (auto& n : nodes) p->insertChild(n, nullptr);
        TPtr gone = nodes[which - 'a'];
        const auto refsBefore = gone->refCount();
        p->removeChild(gone);
        EXPECT_EQ(children(p), expect);
        expectDetached(gone);
        // The parent and both neighbours dropped their references to it (one less for each link that named it).
        EXPECT_LT(gone->refCount(), refsBefore);
    }
}

TEST(EmTree, RemoveOnlyChildEmptiesParent) {
    Forest f;
    TPtr p = f.make('p'), c = f.make('c');
    p->insertChild(c, nullptr);
    p->removeChild(c);
    EXPECT_FALSE(p->firstChild);
    EXPECT_FALSE(p->lastChild);
    expectDetached(c);
}

TEST(EmTree, MoveToAnotherParentTakesSubtree) {
    Forest f;
    TPtr p = f.make('p'), q = f.make('q');
    TPtr a = f.make('a'), b = f.make('b'), c = f.make('c'), x = f.make('x'), y = f.make('y');
    for (auto& n : {a, b, c}) p->insertChild(n, nullptr);
    b->insertChild(x, nullptr);
    q->insertChild(y, nullptr);
    q->insertChild(b, y);
    EXPECT_EQ(children(p), "ac");
    EXPECT_EQ(children(q), "by");
    EXPECT_EQ(children(b), "x");
    // Moving the first and then the last child corrects the former parent's ends.
    q->insertChild(a, nullptr);
    q->insertChild(c, nullptr);
    EXPECT_EQ(children(p), "");
    EXPECT_FALSE(p->firstChild);
    EXPECT_EQ(children(q), "byac");
}

TEST(EmTree, RefusesCyclesAndForeignPositions) {
    Forest f;
    TPtr root = f.make('r'), mid = f.make('m'), leaf = f.make('l'), other = f.make('o');
    root->insertChild(mid, nullptr);
    mid->insertChild(leaf, nullptr);
    EXPECT_THROW(root->insertChild(root, nullptr), std::invalid_argument);
    EXPECT_THROW(leaf->insertChild(root, nullptr), std::invalid_argument);
    EXPECT_THROW(leaf->insertChild(mid, nullptr), std::invalid_argument);
    EXPECT_THROW(root->insertChild(nullptr, nullptr), std::invalid_argument);
    EXPECT_THROW(root->insertChild(other, leaf), std::invalid_argument);  // leaf is a grandchild
    EXPECT_THROW(mid->insertChild(leaf, leaf), std::invalid_argument);
    EXPECT_THROW(root->removeChild(leaf), std::invalid_argument);
    EXPECT_THROW(root->removeChild(other), std::invalid_argument);
    EXPECT_THROW(root->removeChild(nullptr), std::invalid_argument);
    // Nothing moved.
    EXPECT_EQ(children(root), "m");
    EXPECT_EQ(children(mid), "l");
    EXPECT_EQ(children(other), "");
    expectDetached(other);
}

// The cycle test walks up from the new parent and down the moved subtree;
// every pairing of a deep/shallow parent with a large/small subtree must answer right.
TEST(EmTree, CycleTestOverTreeShapes) {
    Forest f;
    // r -> x1 -> x2 -> x3 (a chain) and r -> y with children y1..y5, y3 -> z
    TPtr r = f.make('r'), x1 = f.make('1'), x2 = f.make('2'), x3 = f.make('3'), y = f.make('y'), z = f.make('z');
    r->insertChild(x1, nullptr);
    x1->insertChild(x2, nullptr);
    x2->insertChild(x3, nullptr);
    r->insertChild(y, nullptr);
    TPtr ys[5];
    for (int i = 0; i < 5; ++i) y->insertChild(ys[i] = f.make(char('a' + i)), nullptr);
    ys[2]->insertChild(z, nullptr);

    EXPECT_THROW(z->insertChild(y, nullptr), std::invalid_argument);    // deep parent, ancestor with a subtree
    EXPECT_THROW(x3->insertChild(x1, nullptr), std::invalid_argument);  // chain
    EXPECT_THROW(z->insertChild(r, nullptr), std::invalid_argument);
    EXPECT_EQ(children(y), "abcde");
    // Not cycles: a subtree moved under a deep node of another branch, and back.
    x3->insertChild(y, nullptr);
    EXPECT_EQ(children(x3), "y");
    EXPECT_EQ(children(r), "1");
    EXPECT_THROW(z->insertChild(x2, nullptr), std::invalid_argument);  // x2's subtree now holds z
    r->insertChild(y, nullptr);
    EXPECT_EQ(children(r), "1y");
    EXPECT_EQ(children(x3), "");
    z->insertChild(x2, nullptr);
    EXPECT_EQ(children(z), "2");
    EXPECT_EQ(children(x1), "");
}

TEST(EmTree, LinksKeepNodesAliveUntilCleared) {
    TNode::destroyed = 0;
    TNode* parent = new TNode('p');
    TNode* child = new TNode('c');
    {
        TPtr p(parent), c(child);
        p->insertChild(c, nullptr);
        EXPECT_EQ(child->refCount(), 3u);  // c, the parent's first and last child links
        EXPECT_EQ(parent->refCount(), 2u);  // p, the child's parent link
    }
    EXPECT_EQ(TNode::destroyed, 0);  // the parent/child cycle keeps both alive
    TPtr hold(child);
    parent->clearLinks();  // the child still names the parent
    EXPECT_EQ(TNode::destroyed, 0);
    hold->clearLinks();  // the child's parent link was the last reference to the parent
    EXPECT_EQ(TNode::destroyed, 1);
    hold.reset();
    EXPECT_EQ(TNode::destroyed, 2);
}

// A parent that only its child's link keeps alive ends when the child leaves
// it, but not before the operation that takes the child out is done with it.
TEST(EmTree, ParentHeldOnlyByItsChildOutlivesTheRemoval) {
    TNode::destroyed = 0;
    TPtr q(new TNode('q')), c(new TNode('c')), d(new TNode('d')), e(new TNode('e'));
    const auto orphan = [](const TPtr& child) {
        TPtr p(new TNode('p'));
        p->insertChild(child, nullptr);
    };

    orphan(c);
    q->insertChild(c, nullptr);  // moves c out of a parent held only by c
    EXPECT_EQ(TNode::destroyed, 1);
    EXPECT_EQ(children(q), "c");

    orphan(d);
    d->parent->removeChild(d);  // the call runs on the parent that d's link alone holds
    EXPECT_EQ(TNode::destroyed, 2);
    expectDetached(d);

    orphan(e);
    e->parent->insertChild(e, nullptr);  // re-inserting under the same parent keeps it
    EXPECT_EQ(TNode::destroyed, 2);
    ASSERT_TRUE(e->parent);
    EXPECT_EQ(children(e->parent), "e");
    TPtr p = e->parent;
    p->clearLinks();
    e->clearLinks();
    q->clearLinks();
    c->clearLinks();
}

}  // namespace
