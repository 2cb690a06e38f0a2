/*
 * Tests model::BoundingBox as a float min/max box with an unset state and its transformation by a
 * matrix. Also tests DummyArguments as an argument source answering zero, and getArgumentsList,
 * which gathers the animation arguments used by a node and everything below it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <set>

#include <osg/Matrixd>
#include <osg/Quat>

#include "model/ArgVisibilityNode.h"
#include "model/BoundingBox.h"
#include "model/ModelArguments.h"
#include "model/Property.h"
#include "model/PropertyList.h"
#include "model/support/PropertyHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using model::BoundingBox;

BoundingBox box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return BoundingBox{x0, y0, z0, x1, y1, z1};
}

void expectNear(const BoundingBox& b, const BoundingBox& want) {
    const float got[] = {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ};
    const float exp[] = {want.minX, want.minY, want.minZ, want.maxX, want.maxY, want.maxZ};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], exp[i], 1e-6) << "component " << i;
}

TEST(BoundingBox, EmptyAndSet) {
    const BoundingBox empty;
    // The unset box holds minima at FLT_MAX and maxima at -FLT_MAX, so the first expandBy sets
    // both bounds to that point.
    EXPECT_EQ(empty.minX, FLT_MAX);
    EXPECT_EQ(empty.maxZ, -FLT_MAX);
    EXPECT_FALSE(empty.isSet());
    EXPECT_TRUE(box(0, 0, 0, 0, 0, 0).isSet());  // a single point is set
    // A box is set only when min is not above max on every axis; here y is inverted.
    EXPECT_FALSE(box(0, 0, 0, 1, -1, 1).isSet());

    BoundingBox grown;
    grown.expandBy(1, 2, 3);
    EXPECT_EQ(grown, box(1, 2, 3, 1, 2, 3));
    // Each coordinate is taken alone: y still extends the box to -1 while the NaN x and z leave
    // their bounds as they were.
    grown.expandBy(NAN, -1, NAN);  // NaN coordinates change nothing
    EXPECT_EQ(grown, box(1, -1, 3, 1, 2, 3));
}

TEST(BoundingBox, TransformedByTranslationAndRotation) {
    const BoundingBox unit = box(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(unit.transformed(osg::Matrixd::translate(1, 2, 3)), box(1, 2, 3, 2, 3, 4));
    EXPECT_EQ(unit.transformed(osg::Matrixd::identity()), unit);

    // A quarter turn about z takes (1, 0, 0) to (0, 1, 0).
    const osg::Matrixd turn = osg::Matrixd::rotate(osg::Quat(M_PI / 2, osg::Vec3d(0, 0, 1)));
    const osg::Vec3d x = osg::Vec3d(1, 0, 0) * turn;
    ASSERT_NEAR(x.y(), 1.0, 1e-12);
    // The result spans the rotated corners, so x now runs from -1 to 0, and expectNear absorbs the
    // rounding in the rotation matrix.
    expectNear(unit.transformed(turn), box(-1, 0, 0, 0, 1, 1));

    // A scale by -1 swaps the corners that give the minima and maxima.
    EXPECT_EQ(unit.transformed(osg::Matrixd::scale(-1, 1, 2)), box(-1, 0, 0, 0, 1, 2));
}

TEST(BoundingBox, TransformedDividesByTheFourthComponent) {
    osg::Matrixd m;  // identity with w = 2 for every point
    m(3, 3) = 2.0;
    // With w = 2 every point is halved, so (2, 4, 6) becomes (1, 2, 3) and (4, 8, 10) becomes (2,
    // 4, 5).
    EXPECT_EQ(box(2, 4, 6, 4, 8, 10).transformed(m), box(1, 2, 3, 2, 4, 5));
}

TEST(BoundingBox, TransformedEmptyBoxStaysEmpty) {
    for (const osg::Matrixd& m : {osg::Matrixd::identity(), osg::Matrixd::translate(1, 2, 3),
                                  osg::Matrixd::scale(-1, -1, -1), osg::Matrixd::scale(0, 0, 0)}) {
        // Scaling by -1 would swap the unset sentinels into a set box, and scaling by 0 would
        // collapse them to a set point at the origin. So an unset box must come back unchanged.
        const BoundingBox t = BoundingBox().transformed(m);
        EXPECT_EQ(t, BoundingBox());
        EXPECT_FALSE(t.isSet());
    }
    // One inverted axis holds no point either.
    EXPECT_FALSE(box(0, 0, 0, 1, -1, 1).transformed(osg::Matrixd::translate(5, 5, 5)).isSet());
}

TEST(DummyArguments, AnswersZeroForEveryArgument) {
    const model::DummyArguments dummy;
    const model::IModelArguments& source = dummy;
    EXPECT_EQ(source.getValue(0), 0.0f);
    EXPECT_EQ(source.getValue(17), 0.0f);
    EXPECT_EQ(source.getValue(0xFFFFFFFFu), 0.0f);
}

model::PropertyPtr animated(const char* name, std::uint32_t argument) {
    auto p = test::makeProperty<model::AnimatedFloatProperty>(name);
    p->argument = argument;
    return model::PropertyPtr(p);
}

TEST(ArgumentsList, CollectsEverySubtreeArgumentOnce) {
    treetest::Nodes nodes;
    auto r = nodes.node("r");
    auto a = nodes.node("a");
    auto vis = nodes.add<model::ArgVisibilityNode>("model::ArgVisibilityNode", "vis");
    auto outside = nodes.node("outside");
    r->insertChild(a, nullptr);
    a->insertChild(vis, nullptr);

    model::setProperty(r->getProperties(), animated("p", 4));
    // Argument 4 set on both r and a appears once in the set, and the NO_ARGUMENT property adds
    // nothing.
    model::setProperty(a->getProperties(), animated("q", 4));  // duplicates count once
    model::setProperty(a->getProperties(), animated("none", model::NO_ARGUMENT));
    model::setProperty(outside->getProperties(), animated("o", 99));
    model::VisibilityEntry entry;
    entry.argument = 7;
    entry.ranges.push_back({0.0, 1.0});
    // The visibility node contributes argument 7 from its ranges, not from a property.
    vis->setRanges({entry});

    using Set = std::set<unsigned>;
    // Results are compared as ordered sets because an unordered_set has no fixed order. outside is
    // not under r, so its 99 appears only in its own list.
    auto asSet = [](const ko::unordered_set<unsigned>& s) { return Set(s.begin(), s.end()); };
    EXPECT_EQ(asSet(model::getArgumentsList(r.get())), (Set{4, 7}));
    EXPECT_EQ(asSet(model::getArgumentsList(vis.get())), (Set{7}));
    EXPECT_EQ(asSet(model::getArgumentsList(outside.get())), (Set{99}));
    EXPECT_TRUE(model::getArgumentsList(nullptr).empty());
}

}  // namespace
