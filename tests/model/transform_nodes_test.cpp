/*
 * Tests the registered node classes: their type numbers, visitor overloads and object counts, how
 * transform-like nodes pass matrices down, the bone interface, the LOD and number-root range
 * lists, and how an ArgVisibilityNode normalises its ranges and decides visibility up a tree.
 * Nodes come from the registry through the tree fixture, and the registry's live-object count,
 * read before and after a scope, checks what creating, cloning, adding properties and deleting add
 * or release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/LodNode.h"
#include "model/Property.h"
#include "model/TmpNumberRoot.h"
#include "model/TransformNode.h"
#include "model/support/RecordingVisitor.h"
#include "model/support/MapArguments.h"
#include "model/support/TreeFixture.h"

namespace {

using model::Range;
using model::VisibilityEntry;
using treetest::Nodes;

// Tests compare this count before and after a scope to see what creating, cloning or deleting
// added or released.
std::uint64_t liveCount() {
    return model::ClassRegistry::instance()->getNumAlivedObjects();
}

using treetest::MapArguments;

// Collects the arguments the node reports, in the order its callback gives them.
ko::vector<std::uint32_t> argumentsOf(const model::Node& node) {
    ko::vector<std::uint32_t> out;
    node.getArguments([&out](std::uint32_t a) { out.push_back(a); });
    return out;
}

// Each registered tree class: its type, refined type, visit, category, the
// two kind queries and the number of objects that creating it adds.
TEST(TreeClasses, TypesVisitsAndCategories) {
    struct Case {
        const char* name;
        std::uint32_t type, refined;
        int visit;
        std::uint32_t category;
        bool lod, visibility;
        std::uint64_t objects;
    };
    // A BillboardNode counts two objects because it is made with its __VERSION__ property, as the
    // Defaults test shows; the four argument-animation classes share type 1 and refine to 3.
    const Case cases[] = {
        {"model::Node", 10, 10, 21, 2, false, false, 1},
        {"model::TransformNode", 18, 18, 20, 0, false, false, 1},
        {"model::BillboardNode", 12, 12, 16, 1, false, false, 2},
        {"model::Bone", 6, 6, 15, 1, false, false, 1},
        {"model::LodNode", 9, 9, 14, 1, true, false, 1},
        {"model::ArgVisibilityNode", 5, 5, 17, 2, false, true, 1},
        {"model::TmpNumberRoot", 25, 25, 21, 1, false, false, 1},
        {"model::ArgAnimationNode", 1, 3, 19, 0, false, false, 1},
        {"model::ArgScaleNode", 1, 3, 19, 0, false, false, 1},
        {"model::ArgRotationNode", 1, 3, 19, 0, false, false, 1},
        {"model::ArgPositionNode", 1, 3, 19, 0, false, false, 1},
        {"model::ArgAnimatedBone", 0, 0, 18, 1, false, false, 1},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const std::uint64_t before = liveCount();
        {
            model::NodePtr n = treetest::make(cs.name);
            ASSERT_TRUE(n);
            EXPECT_EQ(liveCount(), before + cs.objects);
            EXPECT_EQ(n->getType(), cs.type);
            EXPECT_EQ(n->getRefinedType(), cs.refined);
            EXPECT_EQ(n->getCategory(), cs.category);
            EXPECT_EQ(n->isLodType(), cs.lod);
            EXPECT_EQ(n->isVisibilityType(), cs.visibility);
            treetest::RecordingVisitor v;
            n->accept(v);
            EXPECT_EQ(v.calls, std::vector<int>{cs.visit});  // its own overload, once

            // A clone is of the same class and adds one object.
            model::ObjectPtr<model::INode> copy = n->clone();
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->getType(), cs.type);
            EXPECT_EQ(liveCount(), before + cs.objects + 1);
            copy->accept(v);
            EXPECT_EQ(v.calls, (std::vector<int>{cs.visit, cs.visit}));
        }
        EXPECT_EQ(liveCount(), before);
    }
}

TEST(TransformNode, IdentityTest) {
    Nodes nodes;
    auto t = nodes.add<model::TransformNode>("model::TransformNode");
    EXPECT_EQ(t->matrix, osg::Matrixd::identity());
    EXPECT_TRUE(t->isIdentity());
    // 9e-6 off the diagonal still counts as identity and 1e-5 does not, so the tolerance lies
    // between them.
    t->matrix(0, 1) = 9e-6;
    EXPECT_TRUE(t->isIdentity());
    t->matrix(0, 1) = 1e-5;  // above the single-precision tolerance
    EXPECT_FALSE(t->isIdentity());
}

TEST(TransformNode, MatricesMovedIntoAndBelowTheNode) {
    const osg::Matrixd T = osg::Matrixd::translate(1, 2, 3) * osg::Matrixd::rotate(0.3, osg::Vec3d(0, 1, 0));
    const osg::Matrixd m = osg::Matrixd::scale(2, 3, 4) * osg::Matrixd::translate(-1, 0, 5);
    const osg::Matrixd I;
    Nodes nodes;

    auto t = nodes.add<model::TransformNode>("model::TransformNode");
    t->matrix = T;
    // With release set, a transform node hands down T * m and keeps the identity itself; without
    // it, it keeps T * m and hands down the identity. In osg's row-vector order T * m applies T
    // first.
    EXPECT_EQ(t->handDownTransform(m, true), T * m);
    EXPECT_EQ(t->matrix, I);
    t->matrix = T;
    EXPECT_EQ(t->handDownTransform(m, false), I);
    EXPECT_EQ(t->matrix, T * m);
    t->matrix = T;
    t->applyMatrix(m);
    EXPECT_EQ(t->matrix, T * m);

    for (const char* cls : {"model::Bone", "model::BillboardNode"}) {
        SCOPED_TRACE(cls);
        // Bones and billboards ignore applyMatrix: their matrix stays T.
        auto n = nodes.add<model::TransformNode>(cls);
        n->matrix = T;
        n->applyMatrix(m);
        EXPECT_EQ(n->matrix, T);
    }

    auto bone = nodes.add<model::Bone>("model::Bone");
    for (bool release : {true, false}) {
        bone->matrix = T;
        // A bone keeps T * m and hands down the identity whatever release says.
        EXPECT_EQ(bone->handDownTransform(m, release), I);
        EXPECT_EQ(bone->matrix, T * m);
    }
    // A billboard node hands down like a transform node.
    auto billboard = nodes.add<model::BillboardNode>("model::BillboardNode");
    billboard->matrix = T;
    EXPECT_EQ(billboard->handDownTransform(m, true), T * m);
    EXPECT_EQ(billboard->matrix, I);
}

TEST(BillboardNode, Defaults) {
    Nodes nodes;
    auto b = nodes.add<model::BillboardNode>("model::BillboardNode");
    EXPECT_EQ(b->setting1, 0);
    EXPECT_EQ(b->setting2, 0);
    EXPECT_EQ(b->vector, osg::Vec3d(0, 0, 0));
    ASSERT_EQ(b->getProperties().size(), 1u);
    auto version = model::findUIntProperty(b->getProperties(), "__VERSION__", 11);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->value, 1u);

    // A clone shares the property instead of making a new one.
    const std::uint64_t before = liveCount();
    model::ObjectPtr<model::INode> copy = b->clone();
    // Only the node is new; the property is shared, so the count rises by one.
    EXPECT_EQ(liveCount(), before + 1);
    auto* copied = dynamic_cast<model::BillboardNode*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getProperties()[0].get(), version.get());
}

TEST(Bones, InterfaceAndLocalMatrix) {
    Nodes nodes;
    auto bone = nodes.add<model::Bone>("model::Bone");
    model::IBone* ib = bone.get();
    // getNode answers the same node through the const and non-const interface.
    EXPECT_EQ(ib->getNode(), bone.get());
    EXPECT_EQ(static_cast<const model::IBone*>(ib)->getNode(), bone.get());
    EXPECT_EQ(ib->getBoneMatrix(), osg::Matrixd::identity());
    const osg::Matrixd bm = osg::Matrixd::translate(0, 0, -4);
    ib->setBoneMatrix(bm);
    EXPECT_EQ(bone->boneMatrix, bm);
    bone->matrix = osg::Matrixd::translate(1, 0, 0);
    EXPECT_EQ(&ib->getLocalMatrix(), &bone->matrix);

    auto ab1 = nodes.add<model::ArgAnimatedBone>("model::ArgAnimatedBone");
    auto ab2 = nodes.add<model::ArgAnimatedBone>("model::ArgAnimatedBone");
    ab1->matrix = osg::Matrixd::translate(5, 0, 0);
    // An ArgAnimatedBone's local matrix is the identity whatever its own matrix holds, and the two
    // instances return one and the same object, so their addresses match.
    EXPECT_EQ(ab1->getLocalMatrix(), osg::Matrixd::identity());
    EXPECT_EQ(&ab1->getLocalMatrix(), &ab2->getLocalMatrix());
    EXPECT_EQ(static_cast<model::IBone*>(ab1.get())->getNode(), ab1.get());

    // The clone's bone interface answers the clone.
    model::ObjectPtr<model::INode> copy = bone->clone();
    auto* copiedBone = dynamic_cast<model::Bone*>(copy.get());
    ASSERT_NE(copiedBone, nullptr);
    EXPECT_EQ(static_cast<model::IBone*>(copiedBone)->getNode(), copiedBone);
    EXPECT_EQ(copiedBone->boneMatrix, bm);
}

// Either bone kind ends whole when deleted through its bone interface: the
// node's own destructor runs once and releases what the node holds.
TEST(Bones, DestroyedThroughTheBoneInterface) {
    for (const char* className : {"model::Bone", "model::ArgAnimatedBone"}) {
        SCOPED_TRACE(className);
        model::IBone* bone = nullptr;
        if (std::string(className) == "model::Bone")
            bone = new model::Bone;
        else
            bone = new model::ArgAnimatedBone;
        const std::uint64_t before = liveCount();
        // Adding one property raises the count by one, so a count back at before after delete
        // shows the property list was released with the node.
        model::setProperty(bone->getNode()->getProperties(),
                           model::PropertyPtr(model::ClassRegistry::instance()->createFloatProperty("f", 1.0f)));
        EXPECT_EQ(liveCount(), before + 1);
        delete bone;
        EXPECT_EQ(liveCount(), before);  // the property list went with the node
    }
}

TEST(LodNode, RangesKeptAsGiven) {
    Nodes nodes;
    auto lod = nodes.add<model::LodNode>("model::LodNode");
    EXPECT_TRUE(lod->getRangeList().empty());
    const ko::vector<Range> ranges{{0, 100}, {100, 2500}, {9, 1}};
    // Ranges are stored unsorted and unmerged, even the reversed {9, 1}; setting the list from
    // itself leaves it unchanged.
    lod->setRanges(ranges);
    EXPECT_EQ(lod->getRangeList(), ranges);
    lod->setRanges(lod->getRangeList());
    EXPECT_EQ(lod->getRangeList(), ranges);
}

TEST(TmpNumberRoot, ControlsAndClone) {
    Nodes nodes;
    auto root = nodes.add<model::TmpNumberRoot>("model::TmpNumberRoot");
    EXPECT_TRUE(root->getRangeList().empty());
    root->getRangeList().push_back({3, 0.5f, -1, 0.0f});
    // The clone carries the control entry pushed above.
    model::ObjectPtr<model::INode> copy = root->clone();
    auto* copied = dynamic_cast<model::TmpNumberRoot*>(copy.get());
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->getRangeList().size(), 1u);
    EXPECT_EQ(copied->getRangeList()[0].firstArgument, 3);
    EXPECT_EQ(copied->getRangeList()[0].firstValue, 0.5f);
}

// Formats entries as {argument: (first,second) ...} so each case's expectation reads as one
// string; %g prints 0.5 and 2 without trailing zeros.
std::string describe(const ko::vector<VisibilityEntry>& entries) {
    std::string s;
    for (const VisibilityEntry& e : entries) {
        s += "{" + std::to_string(e.argument) + ":";
        for (const Range& r : e.ranges) {
            char buf[64];
            std::snprintf(buf, sizeof buf, " (%g,%g)", r.first, r.second);
            s += buf;
        }
        s += "}";
    }
    return s;
}

TEST(ArgVisibilityNode, RangesNormalised) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ko::vector<VisibilityEntry> given;
        const char* expect;
    };
    // Normalising swaps reversed bounds, sorts each entry's ranges, merges overlapping or
    // contained ones ((0,1.5) and (1,2) give (0,2)) but keeps ranges that only touch apart, drops
    // entries with no ranges, and orders entries by unsigned argument with equal arguments in
    // given order.
    const Case cases[] = {
        {{{5, {{0.5, 0.2}}}, {2, {{0, 1}, {0.5, 2}, {3, 4}}}, {7, {}}}, "{2: (0,2) (3,4)}{5: (0.2,0.5)}"},
        {{{1, {{0, 1}, {1, 2}}}}, "{1: (0,1) (1,2)}"},
        {{{1, {{0, 1.5}, {1, 2}}}}, "{1: (0,2)}"},
        {{{1, {{0.7, 0.3}}}}, "{1: (0.3,0.7)}"},
        {{{1, {{5, 6}, {0, 10}, {2, 3}}}}, "{1: (0,10)}"},
        {{{1, {{3, 4}, {0, 1}, {2, 2.5}}}}, "{1: (0,1) (2,2.5) (3,4)}"},
        // Equal arguments stay separate entries, in their given order.
        {{{4, {{1, 2}}}, {0xFFFFFFFFu, {{0, 1}}}, {4, {{0, 1}}}}, "{4: (1,2)}{4: (0,1)}{4294967295: (0,1)}"},
        {{{1, {}}, {2, {}}}, ""},
        {{}, ""},
        // NaN bounds neither crash the sort nor merge with anything.
        {{{1, {{nan, 1}, {0, 2}, {1, nan}}}}, "{1: (0,2) (nan,1)}"},
    };
    // In the first case 7 has no ranges and is dropped, 5's reversed (0.5,0.2) becomes (0.2,0.5),
    // and 2's (0,1) and (0.5,2) merge into (0,2) while (3,4) stays apart; 2 then comes before 5.
    for (const Case& cs : cases) {
        Nodes nodes;
        auto v = nodes.add<model::ArgVisibilityNode>("model::ArgVisibilityNode");
        v->setRanges(cs.given);
        EXPECT_EQ(describe(v->getRangeList()), cs.expect) << describe(cs.given);
        // Normalising again changes nothing.
        v->setRanges(v->getRangeList());
        EXPECT_EQ(describe(v->getRangeList()), cs.expect);
    }
}

TEST(ArgVisibilityNode, NoRanges) {
    Nodes nodes;
    auto v = nodes.add<model::ArgVisibilityNode>("model::ArgVisibilityNode");
    // An entry with an empty range list counts as no range: hasNoRanges stays true until some
    // entry holds one.
    EXPECT_TRUE(v->hasNoRanges());
    v->getRangeList().push_back({3, {}});
    EXPECT_TRUE(v->hasNoRanges());
    v->getRangeList().push_back({4, {{0, 1}}});
    EXPECT_FALSE(v->hasNoRanges());
}

TEST(ArgVisibilityNode, ArgumentsAfterProperties) {
    Nodes nodes;
    auto v = nodes.add<model::ArgVisibilityNode>("model::ArgVisibilityNode");
    auto animated = model::createAs<model::AnimatedFloatProperty>(model::ClassRegistry::instance(),
                                                                  "model::AnimatedProperty<float>");
    ASSERT_TRUE(animated);
    animated->argument = 9;
    model::setProperty(v->getProperties(), model::PropertyPtr(animated));
    v->getRangeList() = {{3, {{0, 1}}}, {0xFFFFFFFFu, {{0, 1}}}, {3, {{0, 1}}}};
    // The animated property's argument 9 comes first, then each entry's argument in order; 3
    // appears twice, and the entry with 0xFFFFFFFF is left out.
    EXPECT_EQ(argumentsOf(*v), (ko::vector<std::uint32_t>{9, 3, 3}));
}

// root (visibility: argument 1 in [0, 1) or [2, 3); argument 2 in [0, 10))
//  +- plain
//      +- inner (visibility: argument 3 in [0.5, 1))
//          +- leaf
TEST(ArgVisibilityNode, VisibilityWalk) {
    Nodes nodes;
    auto root = nodes.add<model::ArgVisibilityNode>("model::ArgVisibilityNode", "root");
    model::NodePtr plain = nodes.node("plain");
    auto inner = nodes.add<model::ArgVisibilityNode>("model::ArgVisibilityNode", "inner");
    model::NodePtr leaf = nodes.node("leaf");
    root->setRanges({{1, {{0, 1}, {2, 3}}}, {2, {{0, 10}}}});
    inner->setRanges({{3, {{0.5, 1}}}});
    root->insertChild(plain, nullptr);
    plain->insertChild(inner, nullptr);
    inner->insertChild(leaf, nullptr);

    struct Case {
        float a1, a2, a3;
        bool visible;
    };
    // Ranges include their lower bound and exclude the upper: 0.5 for argument 3 passes, while 1.0
    // for argument 1 or 10 for argument 2 fails. 1.5 falls between [0, 1) and [2, 3), and NaN lies
    // in no range. Each visibility ancestor must pass: (0.5, 5, 0.25) passes root and fails only
    // at inner.
    const Case cases[] = {
        {0.5f, 5, 0.75f, true}, {2.0f, 0, 0.5f, true},   {1.0f, 5, 0.75f, false}, {1.5f, 5, 0.75f, false},
        {0.5f, 10, 0.75f, false}, {0.5f, 5, 1.0f, false}, {0.5f, 5, 0.25f, false}, {-1.0f, 5, 0.75f, false},
        {std::nanf(""), 5, 0.75f, false},
    };
    for (const Case& cs : cases) {
        MapArguments args;
        args.values = {{1, cs.a1}, {2, cs.a2}, {3, cs.a3}};
        bool visible = true;
        // visible starts true; the walk from leaf up through plain, inner and root decides whether
        // it stays so.
        leaf->checkVisibility(&args, nullptr, visible);
        EXPECT_EQ(visible, cs.visible) << cs.a1 << " " << cs.a2 << " " << cs.a3;
    }

    // A plain node does not pass on a question already answered "invisible";
    // a visibility node tests its own ranges whatever it is asked with.
    MapArguments inside;
    inside.values = {{1, 0.5f}, {2, 5}, {3, 0.75f}};
    bool visible = false;
    leaf->checkVisibility(&inside, nullptr, visible);
    EXPECT_FALSE(visible);
    MapArguments outsideRoot = inside;
    outsideRoot.values[1] = 7;
    visible = false;
    // Argument 1 at 7 lies outside root's ranges, so from inner the answer is false whether it
    // starts false or true, though inner's own argument 3 at 0.75 passes.
    inner->checkVisibility(&outsideRoot, nullptr, visible);
    EXPECT_FALSE(visible);
    visible = true;
    inner->checkVisibility(&outsideRoot, nullptr, visible);
    EXPECT_FALSE(visible);
}

}  // namespace
