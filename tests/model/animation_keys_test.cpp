/*
 * Key-frame lookup in the model library: interpolateVec3Keys and interpolateRotationKeys find the
 * keys around a time and interpolate between them, clamping to the first or last key outside the
 * list's range. They return false and leave the output untouched for an empty list. Unsorted lists
 * and NaN times must still end with a result. isIdentity's tolerance is pinned to its exact value
 * and boundary.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/AnimationKeys.h"
#include "model/MatrixIdentity.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keys carry only an x value, so each lookup can be checked as a single number.
ko::vector<model::Vec3dKey> vecKeys(std::initializer_list<std::pair<double, double>> timesAndX) {
    ko::vector<model::Vec3dKey> keys;
    for (auto [t, x] : timesAndX) keys.push_back({t, osg::Vec3d(x, 0, 0)});
    return keys;
}

double lookupX(const ko::vector<model::Vec3dKey>& keys, double t) {
    // Seeded with -99, so a lookup that reports success without writing the output stands out.
    osg::Vec3d out(-99, -99, -99);
    EXPECT_TRUE(model::interpolateVec3Keys(keys, t, out));
    return out.x();
}

TEST(KeyLookup, Vec3Table) {
    const auto keys = vecKeys({{0, 0}, {1, 2}, {3, 10}, {4, 20}});
    struct Case {
        double t, x;
    };
    // Worked values: t = 2 lies halfway between (1, 2) and (3, 10), giving 6, and t = 3.5 lies
    // halfway between (3, 10) and (4, 20), giving 15. Both infinities clamp to the end keys.
    const Case cases[] = {
        {-1, 0},   {0, 0},        {0.25, 0.5}, {1, 2},  {2, 6},  {3, 10},
        {3.5, 15}, {4, 20},       {5, 20},     {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::infinity(), 20},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(lookupX(keys, c.t), c.x) << "t=" << c.t;
}

TEST(KeyLookup, EveryBracketOfALongSortedList) {
    ko::vector<model::Vec3dKey> keys;
    // Probes the middle and start of all 36 brackets of the 37 keys, so a search that fails on any
    // one split point shows up.
    for (int i = 0; i < 37; ++i) keys.push_back({double(i), osg::Vec3d(i * 10.0, 0, 0)});
    for (int i = 0; i < 36; ++i) {
        EXPECT_DOUBLE_EQ(lookupX(keys, i + 0.5), i * 10.0 + 5.0) << i;
        EXPECT_DOUBLE_EQ(lookupX(keys, double(i)), i * 10.0) << i;
    }
}

TEST(KeyLookup, EmptyListGivesNothing) {
    osg::Vec3d v(7, 8, 9);
    EXPECT_FALSE(model::interpolateVec3Keys({}, 0.5, v));
    EXPECT_EQ(v, osg::Vec3d(7, 8, 9));
    osg::Quat q(1, 2, 3, 4);
    EXPECT_FALSE(model::interpolateRotationKeys({}, 0.5, q));
    EXPECT_EQ(q, osg::Quat(1, 2, 3, 4));
}

TEST(KeyLookup, SingleKeyEverywhere) {
    const auto keys = vecKeys({{2, 5}});
    for (double t : {-10.0, 2.0, 10.0, kNaN}) EXPECT_EQ(lookupX(keys, t), 5.0);
}

TEST(KeyLookup, EqualTimesTakeTheLaterKey) {
    // At t = 1 the later of the two keys at time 1 wins, and from 1 to 2 the value runs from that
    // key's 5 to 6.
    const auto keys = vecKeys({{0, 0}, {1, 1}, {1, 5}, {2, 6}});
    EXPECT_EQ(lookupX(keys, 1.0), 5.0);
    EXPECT_DOUBLE_EQ(lookupX(keys, 1.5), 5.5);
    EXPECT_DOUBLE_EQ(lookupX(keys, 0.5), 0.5);
}

// Unsorted keys, NaN times and a NaN argument must end without reading past
// the list; the values are then whatever the search lands on, but finite
// inputs stay within the keys' values.
TEST(KeyLookup, BadInputAlwaysEnds) {
    const ko::vector<model::Vec3dKey> lists[] = {
        vecKeys({{5, 1}, {1, 2}, {3, 3}, {0, 4}, {9, 5}}),
        vecKeys({{0, 1}, {kNaN, 2}, {kNaN, 3}, {4, 4}}),
        vecKeys({{kNaN, 1}, {kNaN, 2}}),
        vecKeys({{0, 1}, {kNaN, 2}, {1, 3}, {kNaN, 4}, {2, 5}, {kNaN, 6}}),
        vecKeys({{3, 1}, {2, 2}, {1, 3}, {0, 4}}),
    };
    for (const auto& keys : lists) {
        for (double t : {-1.0, 0.0, 0.5, 1.5, 2.5, 3.5, 4.0, 8.0, 10.0, kNaN}) {
            osg::Vec3d out;
            EXPECT_TRUE(model::interpolateVec3Keys(keys, t, out));
            osg::Quat q;
            ko::vector<model::QuatKey> qkeys;
            // The rotation keys reuse the same times, so both lookups run on every bad list.
            for (const auto& k : keys) qkeys.push_back({k.time, osg::Quat(0, 0, 0, 1)});
            EXPECT_TRUE(model::interpolateRotationKeys(qkeys, t, q));
        }
    }
    // A NaN argument takes the first key.
    EXPECT_EQ(lookupX(vecKeys({{0, 1}, {1, 2}, {2, 3}}), kNaN), 1.0);
}

TEST(RotationKeys, SlerpBetweenKeys) {
    const osg::Quat qa(0, 0, 0, 1);
    const osg::Quat qb(osg::PI_2, osg::Vec3d(0, 0, 1));  // 90 degrees about z
    ko::vector<model::QuatKey> keys{{0, qa}, {1, qb}};
    osg::Quat out;
    ASSERT_TRUE(model::interpolateRotationKeys(keys, 0.5, out));
    // Half way: 45 degrees about z.
    const double s = std::sin(osg::PI / 8), c = std::cos(osg::PI / 8);
    EXPECT_NEAR(out.x(), 0, 1e-12);
    EXPECT_NEAR(out.y(), 0, 1e-12);
    EXPECT_NEAR(out.z(), s, 1e-12);
    EXPECT_NEAR(out.w(), c, 1e-12);
    // At and beyond the ends the key quaternions come back unchanged.
    for (double t : {-1.0, 0.0}) {
        ASSERT_TRUE(model::interpolateRotationKeys(keys, t, out));
        EXPECT_EQ(out, qa);
    }
    for (double t : {1.0, 2.0}) {
        ASSERT_TRUE(model::interpolateRotationKeys(keys, t, out));
        EXPECT_EQ(out, qb);
    }
}

TEST(RotationKeys, NegatedQuaternionGivesStartEverywhere) {
    const osg::Quat q(0.3, osg::Vec3d(1, 2, 3));
    // -q is the same rotation as q; the result staying q at every t means the second key's sign is
    // flipped before blending.
    ko::vector<model::QuatKey> keys{{0, q}, {1, -q}};
    for (double t : {0.1, 0.5, 0.9}) {
        osg::Quat out;
        ASSERT_TRUE(model::interpolateRotationKeys(keys, t, out));
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], q[i], 1e-12) << t;
    }
}

TEST(RotationKeys, NearlyEqualQuaternionsBlendLinearly) {
    // Dot product above 1 - 1e-5: plain weights 1 - f and f, not normalised.
    const osg::Quat a(0, 0, 0, 1);
    // b is not unit length, but its dot product with a is exactly 1. So at f = 0.25, x = 0.75 * 0
    // + 0.25 * 0.001 and w = 0.75 + 0.25 = 1.
    const osg::Quat b(0.001, 0, 0, 1);
    ko::vector<model::QuatKey> keys{{0, a}, {1, b}};
    osg::Quat out;
    ASSERT_TRUE(model::interpolateRotationKeys(keys, 0.25, out));
    EXPECT_DOUBLE_EQ(out.x(), 0.25 * 0.001);
    EXPECT_DOUBLE_EQ(out.w(), 1.0);
}

TEST(IsIdentity, Tolerance) {
    const double tol = model::kIdentityTolerance;
    // The tolerance is 1e-5 rounded to float and widened back to double, which lies just below
    // 1e-5. So a difference of exactly 1e-5 fails while one equal to the tolerance passes.
    EXPECT_EQ(tol, 9.999999747378752e-6);
    osg::Matrixd m;
    EXPECT_TRUE(model::isIdentity(m, tol));
    m(1, 2) = 9e-6;
    EXPECT_TRUE(model::isIdentity(m, tol));
    m(1, 2) = 1e-5;
    EXPECT_FALSE(model::isIdentity(m, tol));
    m(1, 2) = tol;  // a difference equal to the tolerance passes
    EXPECT_TRUE(model::isIdentity(m, tol));
    m(1, 2) = 0;
    m(3, 3) = 1 + 2e-5;
    EXPECT_FALSE(model::isIdentity(m, tol));
    m(3, 3) = std::numeric_limits<double>::quiet_NaN();  // NaN is not a difference
    EXPECT_TRUE(model::isIdentity(m, tol));
}

}  // namespace
