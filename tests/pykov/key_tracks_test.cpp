#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "model/ArgAnimationNode.h"
#include "pykov/AnimationNode.h"
#include "pykov/KeyTracks.h"

namespace {

using pykov::FloatKey;
using pykov::QuatKey;
using pykov::Vec2fKey;
using pykov::Vec3dKey;
using pykov::Vec3fKey;

template <class Key>
std::vector<double> timesOf(const ko::vector<Key>& keys) {
    std::vector<double> times;
    for (const Key& k : keys) times.push_back(k.time);
    return times;
}

const float T = pykov::kValueTolerance;
const float aboveT = std::nextafter(T, 1.0f);

// Middle keys that the end keys give within T are dropped, others kept.
TEST(KeyReduction, FloatTracks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ko::vector<FloatKey> keys;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {{}, {}},
        {{{0.5, 3.0f}}, {0.5}},
        {{{0, 0}, {0.5, 1}, {1, 2}}, {0, 1}},     // collinear middle key dropped
        {{{0, 5}, {1, 5}, {2, 5}}, {0}},          // all equal: the first key alone
        {{{0, 0}, {0.5, T}, {1, 0}}, {0}},        // exactly T: stays out
        {{{0, 0}, {0.5, aboveT}, {1, 0}}, {0, 0.5, 1}},  // above T: in
        {{{0, 0}, {0.5, -aboveT}, {1, 0}}, {0, 0.5, 1}},
        {{{0, 0}, {1, 0}, {2, 1}}, {0, 1, 2}},
        {{{0, 0}, {0.5, nan}, {1, 0}}, {0, 0.5, 1}},  // a NaN difference counts as over
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timesOf(pykov::reduceFloatKeys(c.keys, T)), c.kept) << c.keys.size();
    }
}

// The same rule in two and three components: one component over T is enough.
TEST(KeyReduction, VectorTracks) {
    const ko::vector<Vec2fKey> flat2 = {{0, {0, 0}}, {0.5, {1, T}}, {1, {2, 0}}};
    EXPECT_EQ(timesOf(pykov::reduceVec2fKeys(flat2, T)), (std::vector<double>{0, 1}));
    const ko::vector<Vec2fKey> bent2 = {{0, {0, 0}}, {0.5, {1, aboveT}}, {1, {2, 0}}};
    EXPECT_EQ(timesOf(pykov::reduceVec2fKeys(bent2, T)), (std::vector<double>{0, 0.5, 1}));

    const ko::vector<Vec3fKey> flat3 = {{0, {0, 0, 0}}, {0.5, {1, 1, 1}}, {1, {2, 2, 2}}};
    EXPECT_EQ(timesOf(pykov::reduceVec3fKeys(flat3, T)), (std::vector<double>{0, 1}));
    const ko::vector<Vec3fKey> bent3 = {{0, {0, 0, 0}}, {0.5, {1, 1, 1 + 2 * T}}, {1, {2, 2, 2}}};
    EXPECT_EQ(timesOf(pykov::reduceVec3fKeys(bent3, T)), (std::vector<double>{0, 0.5, 1}));

    // Double keys compare in double against the tolerance widened from float.
    const double t4 = pykov::kAnimationTolerance;
    const ko::vector<Vec3dKey> exact = {{0, {0, 0, 0}}, {0.5, {0, t4, 0}}, {1, {0, 0, 0}}};  // exactly T
    EXPECT_EQ(timesOf(pykov::reduceVec3Keys(exact, pykov::kAnimationTolerance)), (std::vector<double>{0}));
    const ko::vector<Vec3dKey> over = {{0, {0, 0, 0}}, {0.5, {0, std::nextafter(t4, 1.0), 0}}, {1, {0, 0, 0}}};
    EXPECT_EQ(timesOf(pykov::reduceVec3Keys(over, pykov::kAnimationTolerance)), (std::vector<double>{0, 0.5, 1}));
}

// Rotations compare against the spherical sample, component by component.
TEST(KeyReduction, RotationTracks) {
    const osg::Quat identity(0, 0, 0, 1);
    const osg::Quat quarter(osg::PI_2, osg::Vec3d(0, 0, 1));
    const osg::Quat half(osg::PI, osg::Vec3d(0, 0, 1));
    // The halfway key lies on the arc: dropped.
    const ko::vector<QuatKey> onArc = {{0, identity}, {1, quarter}, {2, half}};
    EXPECT_EQ(timesOf(pykov::reduceRotationKeys(onArc, 1e-4f)), (std::vector<double>{0, 2}));
    // Linearly between the ends, but off the arc: kept.
    const osg::Quat lerped = (identity + half) * 0.5;
    const ko::vector<QuatKey> offArc = {{0, identity}, {1, lerped}, {2, half}};
    EXPECT_EQ(timesOf(pykov::reduceRotationKeys(offArc, 1e-4f)), (std::vector<double>{0, 1, 2}));
    // The negated quaternion is the same rotation, but it is compared as it stands.
    const ko::vector<QuatKey> negated = {{0, identity}, {1, identity * -1.0}};
    EXPECT_EQ(timesOf(pykov::reduceRotationKeys(negated, 1e-4f)), (std::vector<double>{0, 1}));
}

// Setting a track sorts, and reduces only when asked.
TEST(KeyTracks, SettingSortsThenReduces) {
    const ko::vector<FloatKey> keys = {{1, 2}, {0, 0}, {0.5, 1}};
    ko::vector<FloatKey> track = {{9, 9}};
    pykov::sortFloatKeys(track, keys, T, false);
    EXPECT_EQ(timesOf(track), (std::vector<double>{0, 0.5, 1}));
    pykov::sortFloatKeys(track, keys, T, true);
    EXPECT_EQ(timesOf(track), (std::vector<double>{0, 1}));
    EXPECT_EQ(track[1].value, 2.0f);

    // Non-finite times cannot break the sort: NaN goes last.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ko::vector<Vec3dKey> vectors;
    pykov::sortVec3dKeys(vectors, {{nan, {}}, {2, {}}, {-1, {}}}, 1e-4f, false);
    EXPECT_EQ(vectors[0].time, -1);
    EXPECT_EQ(vectors[1].time, 2);
    EXPECT_TRUE(std::isnan(vectors[2].time));
}

TEST(KeySampling, LinearWithClampedEnds) {
    const ko::vector<FloatKey> keys = {{0, 0}, {1, 10}, {1, 20}, {3, 40}};
    struct Case {
        double t;
        float value;
    };
    const Case cases[] = {
        {-5, 0}, {0, 0}, {0.25, 2.5}, {1, 20},  // equal times: the later value
        {2, 30}, {3, 40}, {7, 40},
    };
    for (const Case& c : cases) {
        float out = -1;
        EXPECT_TRUE(pykov::sampleFloatKeys(keys, c.t, out));
        EXPECT_FLOAT_EQ(out, c.value) << c.t;
    }
    float untouched = -1;
    EXPECT_FALSE(pykov::sampleFloatKeys({}, 0.5, untouched));
    EXPECT_EQ(untouched, -1);

    osg::Vec3f v(-1, -1, -1);
    EXPECT_FALSE(pykov::sampleVec3fKeys({}, 0, v));
    EXPECT_EQ(v, osg::Vec3f(-1, -1, -1));
    EXPECT_TRUE(pykov::sampleVec3fKeys({{0, {0, 0, 0}}, {2, {2, 4, 6}}}, 0.5, v));
    EXPECT_EQ(v, osg::Vec3f(0.5f, 1, 1.5f));
}

TEST(KeySampling, Resampling) {
    const ko::vector<float> samples = pykov::resampleFloatKeys({{0, 0}, {1, 1}}, 128, 0, 1);
    ASSERT_EQ(samples.size(), 128u);
    for (std::size_t k = 0; k < 128; ++k) EXPECT_FLOAT_EQ(samples[k], static_cast<float>(k) / 127.0f) << k;

    // Outside the keys the end values stand.
    const ko::vector<float> clamped = pykov::resampleFloatKeys({{0.25, 3}, {0.5, 5}}, 5, 0, 1);
    EXPECT_EQ(clamped, (ko::vector<float>{3, 3, 5, 5, 5}));
    // An empty track gives zeros; one sample is taken at the start; none gives none.
    EXPECT_EQ(pykov::resampleFloatKeys({}, 4, 0, 1), (ko::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(pykov::resampleFloatKeys({{0, 1}, {1, 2}}, 1, 0.5, 1), (ko::vector<float>{1.5f}));
    EXPECT_TRUE(pykov::resampleFloatKeys({{0, 1}}, 0, 0, 1).empty());
}

using Rows = pykov::MatrixRows;

model::ObjectPtr<model::ArgAnimationNode> modelOf(const pykov::AnimationNode& node) {
    return model::ObjectPtr<model::ArgAnimationNode>(static_cast<model::ArgAnimationNode*>(node.getModelNode().get()));
}

TEST(AnimationNode, ChannelsPerEntryReducedAndSorted) {
    pykov::AnimationNode node("anim");
    EXPECT_EQ(node.getModelNode()->getType(), model::ARG_ANIMATION_NODE_ID);
    node.setPositionAnimation({{3, {{1, {2, 2, 2}}, {0, {0, 0, 0}}, {0.5f, {1, 1, 1}}}},
                               {3, {{0.25f, {7, 8, 9}}}},
                               {5, {}}});
    const auto& positions = modelOf(node)->getPositionChannels();
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0].argument, 3u);
    EXPECT_EQ(timesOf(positions[0].keys), (std::vector<double>{0, 1}));
    EXPECT_EQ(positions[0].keys[1].value, osg::Vec3d(2, 2, 2));
    EXPECT_EQ(positions[1].argument, 3u);
    EXPECT_EQ(timesOf(positions[1].keys), (std::vector<double>{0.25}));
    EXPECT_EQ(positions[1].keys[0].value, osg::Vec3d(7, 8, 9));
    EXPECT_TRUE(positions[2].keys.empty());

    // Rotations arrive as (w, x, y, z).
    node.setRotationAnimation({{1, {{0, {1, 0, 0, 0}}, {1, {0.5f, 0.25f, 0.125f, 0.75f}}}}});
    const auto& rotations = modelOf(node)->getRotationChannels();
    ASSERT_EQ(rotations.size(), 1u);
    EXPECT_EQ(rotations[0].keys[0].value, osg::Quat(0, 0, 0, 1));
    EXPECT_EQ(rotations[0].keys[1].value, osg::Quat(0.25, 0.125, 0.75, 0.5));

    node.setScaleAnimation({{2, {{0, {1, 1, 1}}, {1, {2, 2, 2}}}}});
    const auto& scales = modelOf(node)->getScaleChannels();
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_EQ(scales[0].argument, 2u);
    EXPECT_TRUE(scales[0].orientationKeys.empty());
    EXPECT_EQ(timesOf(scales[0].scaleKeys), (std::vector<double>{0, 1}));

    // Each setter replaces its own kind only.
    node.setPositionAnimation({});
    EXPECT_TRUE(modelOf(node)->getPositionChannels().empty());
    EXPECT_EQ(modelOf(node)->getRotationChannels().size(), 1u);
}

// A non-finite time refuses the whole call.
TEST(AnimationNode, NonFiniteTimesAreRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    pykov::AnimationNode node("anim");
    node.setPositionAnimation({{1, {{0, {1, 2, 3}}}}});
    node.setRotationAnimation({{1, {{0, {1, 0, 0, 0}}}}});
    node.setScaleAnimation({{1, {{0, {1, 2, 3}}}}});
    for (const float bad : {inf, -inf, nan}) {
        EXPECT_THROW(node.setPositionAnimation({{1, {{0, {0, 0, 0}}}}, {2, {{bad, {0, 0, 0}}}}}),
                     std::invalid_argument);
        EXPECT_THROW(node.setRotationAnimation({{1, {{bad, {1, 0, 0, 0}}}}}), std::invalid_argument);
        EXPECT_THROW(node.setScaleAnimation({{1, {{bad, {0, 0, 0}}}}}), std::invalid_argument);
    }
    EXPECT_EQ(modelOf(node)->getPositionChannels().size(), 1u);
    EXPECT_EQ(modelOf(node)->getRotationChannels().size(), 1u);
    EXPECT_EQ(modelOf(node)->getScaleChannels().size(), 1u);
    try {
        node.setPositionAnimation({{1, {{nan, {0, 0, 0}}}}});
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Non-finite value in key times.");
    }
}

TEST(AnimationNode, BaseMatrix) {
    pykov::AnimationNode node("anim");
    node.setBaseMatrix({{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, {0, 0, 0, 1}});
    EXPECT_EQ(modelOf(node)->matrix.getTrans(), osg::Vec3d(5, 6, 7));
    EXPECT_THROW(node.setBaseMatrix(Rows(3, {0, 0, 0, 0})), std::invalid_argument);
    EXPECT_EQ(modelOf(node)->matrix.getTrans(), osg::Vec3d(5, 6, 7));
}

}  // namespace
