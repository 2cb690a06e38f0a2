/*
 * Tests how pykov tracks are sorted, reduced, sampled and resampled, and how AnimationNode stores
 * them as channels on its model node. A track is reduced by dropping each key whose value the kept
 * keys already give within a tolerance at its time. Sampling is linear between keys and clamped at
 * both ends. A seeded random check compares every reduction with reduceByInsertion, a plain
 * reference that uses the same sampling. timesOf and sameKeys compare tracks by their key times,
 * or bit for bit, so NaN values can match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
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

// Keeps only the time of each key, so an expectation can name which keys survived a reduction
// without restating their values.
template <class Key>
std::vector<double> timesOf(const ko::vector<Key>& keys) {
    std::vector<double> times;
    for (const Key& k : keys) times.push_back(k.time);
    return times;
}

// T is the library's float tolerance, and aboveT is the next float above it. A difference of
// exactly T counts as near, so the key is dropped; one ulp more and the key is kept.
const float T = pykov::kValueTolerance;
const float aboveT = std::nextafter(T, 1.0f);

// Middle keys that the end keys give within T are dropped, others kept.
TEST(KeyReduction, FloatTracks) {
    // NaN is never `<= T`, so a key with a NaN value always differs from its sample and is kept.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ko::vector<FloatKey> keys;
        std::vector<double> kept;
    };
    // Each case gives the input keys and the times expected to survive. In the collinear case the
    // kept key at 0 gives 0 at time 1, so the key at 1 is added; sampling at 0.5 then gives 1 and
    // that key is dropped. In the last integer case the key at 1 samples to 0.5 between 0 and 1,
    // which is far over T, so it stays.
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
        // The key count is streamed so that a failing case can be told apart.
        EXPECT_EQ(timesOf(pykov::reduceFloatKeys(c.keys, T)), c.kept) << c.keys.size();
    }
}

// The same rule in two and three components: one component over T is enough.
TEST(KeyReduction, VectorTracks) {
    // The middle y differs from the sample {1, 0} by exactly T, so the key is dropped. In bent2 it
    // differs by one ulp more, and the key is kept.
    const ko::vector<Vec2fKey> flat2 = {{0, {0, 0}}, {0.5, {1, T}}, {1, {2, 0}}};
    EXPECT_EQ(timesOf(pykov::reduceVec2fKeys(flat2, T)), (std::vector<double>{0, 1}));
    const ko::vector<Vec2fKey> bent2 = {{0, {0, 0}}, {0.5, {1, aboveT}}, {1, {2, 0}}};
    EXPECT_EQ(timesOf(pykov::reduceVec2fKeys(bent2, T)), (std::vector<double>{0, 0.5, 1}));

    const ko::vector<Vec3fKey> flat3 = {{0, {0, 0, 0}}, {0.5, {1, 1, 1}}, {1, {2, 2, 2}}};
    EXPECT_EQ(timesOf(pykov::reduceVec3fKeys(flat3, T)), (std::vector<double>{0, 1}));
    // Only z is off, by 2T, and one component over the tolerance is enough to keep the key.
    const ko::vector<Vec3fKey> bent3 = {{0, {0, 0, 0}}, {0.5, {1, 1, 1 + 2 * T}}, {1, {2, 2, 2}}};
    EXPECT_EQ(timesOf(pykov::reduceVec3fKeys(bent3, T)), (std::vector<double>{0, 0.5, 1}));

    // Double keys compare in double against the tolerance widened from float.
    const double t4 = pykov::kAnimationTolerance;
    const ko::vector<Vec3dKey> exact = {{0, {0, 0, 0}}, {0.5, {0, t4, 0}}, {1, {0, 0, 0}}};  // exactly T
    EXPECT_EQ(timesOf(pykov::reduceVec3Keys(exact, pykov::kAnimationTolerance)), (std::vector<double>{0}));
    // The step above the tolerance is one double ulp, so the comparison is made in double and not
    // after rounding to float.
    const ko::vector<Vec3dKey> over = {{0, {0, 0, 0}}, {0.5, {0, std::nextafter(t4, 1.0), 0}}, {1, {0, 0, 0}}};
    EXPECT_EQ(timesOf(pykov::reduceVec3Keys(over, pykov::kAnimationTolerance)), (std::vector<double>{0, 0.5, 1}));
}

// Rotations compare against the spherical sample, component by component.
TEST(KeyReduction, RotationTracks) {
    const osg::Quat identity(0, 0, 0, 1);
    // These are quarter and half turns about z, so identity, quarter and half lie evenly spaced on
    // one arc.
    const osg::Quat quarter(osg::PI_2, osg::Vec3d(0, 0, 1));
    const osg::Quat half(osg::PI, osg::Vec3d(0, 0, 1));
    // The halfway key lies on the arc: dropped.
    const ko::vector<QuatKey> onArc = {{0, identity}, {1, quarter}, {2, half}};
    // The spherical sample at time 1 between identity and the half turn is the quarter turn,
    // within 1e-4 in every component.
    EXPECT_EQ(timesOf(pykov::reduceRotationKeys(onArc, 1e-4f)), (std::vector<double>{0, 2}));
    // Linearly between the ends, but off the arc: kept.
    const osg::Quat lerped = (identity + half) * 0.5;
    const ko::vector<QuatKey> offArc = {{0, identity}, {1, lerped}, {2, half}};
    EXPECT_EQ(timesOf(pykov::reduceRotationKeys(offArc, 1e-4f)), (std::vector<double>{0, 1, 2}));
    // The negated quaternion is the same rotation, but it is compared as it stands.
    const ko::vector<QuatKey> negated = {{0, identity}, {1, identity * -1.0}};
    // The negation has w equal to -1 against 1, a difference of 2, so the second key is kept.
    EXPECT_EQ(timesOf(pykov::reduceRotationKeys(negated, 1e-4f)), (std::vector<double>{0, 1}));
}

// Setting a track sorts, and reduces only when asked.
// The reduction done the plain way: the kept track is one list, sampled as a
// whole for every visited key, into which each kept key is inserted after
// the keys of its time.
template <class Key, class Sample, class Near>
ko::vector<Key> reduceByInsertion(const ko::vector<Key>& keys, Sample sample, Near near) {
    // With no key or one key there is nothing to drop, so the input is returned as it is.
    if (keys.size() < 2) return keys;
    // The first key is always kept and starts the list that later keys are sampled against.
    ko::vector<Key> kept{keys.front()};
    // A key is skipped when the current kept list, sampled at its time, already gives its value
    // within tolerance. Otherwise upper_bound puts it after any kept keys of the same time, so at
    // that time the later insertion is the one sampled.
    const auto visit = [&](const Key& key) {
        if (near(key.value, sample(kept, key.time))) return;
        const auto at = std::upper_bound(kept.begin(), kept.end(), key.time,
                                         [](double t, const Key& k) { return t < k.time; });
        kept.insert(at, key);
    };
    // Keys are visited from last to first. The post-decrement test stops after index 0 without the
    // unsigned index wrapping.
    for (std::size_t i = keys.size(); i-- > 0;) visit(keys[i]);
    // The last key is visited again because inserts made after it can change the sample at its
    // time. With keys {0,0},{0.5,aboveT},{1,0}, the key at 1 is first skipped, since the list {0}
    // gives 0. Once 0.5 is added, the clamped sample at 1 is aboveT, so the second visit adds the
    // key at 1.
    visit(keys.back());
    return kept;
}

// Times and values are compared as bytes, so NaN matches NaN, which `==` would reject, and 0
// differs from -0.
template <class Key>
bool sameKeys(const ko::vector<Key>& a, const ko::vector<Key>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i].time, &b[i].time, sizeof(double)) != 0) return false;
        if (std::memcmp(&a[i].value, &b[i].value, sizeof(a[i].value)) != 0) return false;
    }
    return true;
}

// Random sorted tracks: times from a coarse grid (many keys share a time) or
// spread; values that wander by steps below and above the tolerance, lie on
// lines, jump, or are not finite. Each reduction equals the plain one.
template <class Key, class Value, class Reduce, class Sample, class Near>
void checkAgainstInsertion(Value value, Reduce reduce, Sample sample, Near near) {
    // The fixed seed makes every run check the same 400 tracks.
    std::mt19937 rng(17);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // n runs from 0 to 79, so empty and single-key tracks are among the rounds.
        const std::size_t n = rng() % 80;
        const bool grid = round % 2 == 0;
        ko::vector<Key> keys(n);
        // Grid times are multiples of 0.25 below 3, only 12 values, so longer tracks repeat times.
        // Spread times run in steps of 1e-4 below 10.
        for (Key& k : keys) k.time = grid ? double(rng() % 12) * 0.25 : double(rng() % 100000) * 1e-4;
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
        // Values are drawn after sorting, so the order among keys of equal time is the order in
        // which values are drawn. round % 5 picks one of five styles.
        for (std::size_t i = 0; i < n; ++i) keys[i].value = value(rng, keys[i].time, round % 5);
        const ko::vector<Key> plain = reduceByInsertion(keys, sample, near);
        // The reduction must match the reference bit for bit, including which of several
        // equal-time keys it keeps.
        ASSERT_TRUE(sameKeys(reduce(keys), plain)) << "n " << n;
    }
}

// A value's component: on a line through time, a small wander, a jump, or
// (rarely) a NaN or an infinity.
float randomComponent(std::mt19937& rng, double time, int style) {
    // int(rng() % 5) - 2 is one of -2..2, so a step is 0, ±0.75T or ±1.5T: some steps are under
    // the tolerance and some are over it.
    const float step = pykov::kValueTolerance * float(int(rng() % 5) - 2) * 0.75f;
    switch (style) {
    case 0: return float(2.0 * time + 1.0);
    case 1: return float(time) + step;
    // One draw in 40 gives NaN and one gives infinity; the rest are 0, 1 or 2 steps.
    case 2: {
        const unsigned r = rng() % 40;
        if (r == 0) return std::numeric_limits<float>::quiet_NaN();
        if (r == 1) return std::numeric_limits<float>::infinity();
        return step * float(rng() % 3);
    }
    // Styles 3 and 4 both land here: a quarter of values jump to an integer 0..6, and the rest are
    // a step.
    default: return rng() % 4 == 0 ? float(rng() % 7) : step;
    }
}

TEST(KeyReduction, SameResultAsInsertingIntoOneList) {
    const float T = pykov::kValueTolerance;
    const auto nearF = [T](float a, float b) { return std::abs(a - b) <= T; };
    // The double tracks use kAnimationTolerance widened to double, matching what their reductions
    // are given.
    const auto nearD = [](double a, double b) { return std::abs(a - b) <= double(pykov::kAnimationTolerance); };

    checkAgainstInsertion<FloatKey>(
        randomComponent, [T](const ko::vector<FloatKey>& k) { return pykov::reduceFloatKeys(k, T); },
        [](const ko::vector<FloatKey>& k, double t) {
            // The kept list always holds the first key, so the sample writes v and the 0 is never
            // returned.
            float v = 0;
            pykov::sampleFloatKeys(k, t, v);
            return v;
        },
        nearF);

    checkAgainstInsertion<Vec3fKey>(
        [](std::mt19937& rng, double t, int style) {
            return osg::Vec3f(randomComponent(rng, t, style), randomComponent(rng, t, style), randomComponent(rng, t, style));
        },
        [T](const ko::vector<Vec3fKey>& k) { return pykov::reduceVec3fKeys(k, T); },
        [](const ko::vector<Vec3fKey>& k, double t) {
            osg::Vec3f v;
            pykov::sampleVec3fKeys(k, t, v);
            return v;
        },
        [nearF](const osg::Vec3f& a, const osg::Vec3f& b) {
            return nearF(a.x(), b.x()) && nearF(a.y(), b.y()) && nearF(a.z(), b.z());
        });

    checkAgainstInsertion<Vec2fKey>(
        [](std::mt19937& rng, double t, int style) {
            return osg::Vec2f(randomComponent(rng, t, style), randomComponent(rng, t, style));
        },
        [T](const ko::vector<Vec2fKey>& k) { return pykov::reduceVec2fKeys(k, T); },
        [](const ko::vector<Vec2fKey>& k, double t) {
            // findKeyBracket gives two key indices a and b and a fraction f. The value is blended
            // in double and rounded to float per component, and when both indices are the same
            // that key's value is used as is.
            const auto br = model::detail::findKeyBracket(k, t);
            const auto lerp = [&br](float a, float b) { return float(double(a) * (1.0 - br.f) + double(b) * br.f); };
            const osg::Vec2f& a = k[br.a].value;
            const osg::Vec2f& b = k[br.b].value;
            return br.a == br.b ? a : osg::Vec2f(lerp(a.x(), b.x()), lerp(a.y(), b.y()));
        },
        [nearF](const osg::Vec2f& a, const osg::Vec2f& b) { return nearF(a.x(), b.x()) && nearF(a.y(), b.y()); });

    const auto nearVec3d = [nearD](const osg::Vec3d& a, const osg::Vec3d& b) {
        return nearD(a.x(), b.x()) && nearD(a.y(), b.y()) && nearD(a.z(), b.z());
    };
    checkAgainstInsertion<Vec3dKey>(
        [](std::mt19937& rng, double t, int style) {
            // Components are scaled by 0.1 and z is 0, so steps, lines and jumps reach x and y
            // only.
            return osg::Vec3d(randomComponent(rng, t, style) * 0.1, randomComponent(rng, t, style) * 0.1, 0.0);
        },
        [](const ko::vector<Vec3dKey>& k) { return pykov::reduceVec3Keys(k, pykov::kAnimationTolerance); },
        [](const ko::vector<Vec3dKey>& k, double t) {
            osg::Vec3d v;
            model::interpolateVec3Keys(k, t, v);
            return v;
        },
        nearVec3d);

    checkAgainstInsertion<QuatKey>(
        [](std::mt19937& rng, double t, int style) {
            const double angle = randomComponent(rng, t, style);
            // The axis is (0, 1, 1) when |angle| is under 0.5 and z otherwise, so one track can
            // change axis between keys.
            return osg::Quat(angle, osg::Vec3d(0, std::abs(angle) < 0.5 ? 1 : 0, 1));
        },
        [](const ko::vector<QuatKey>& k) { return pykov::reduceRotationKeys(k, pykov::kAnimationTolerance); },
        [](const ko::vector<QuatKey>& k, double t) {
            osg::Quat q;
            model::interpolateRotationKeys(k, t, q);
            return q;
        },
        [nearD](const osg::Quat& a, const osg::Quat& b) {
            return nearD(a.x(), b.x()) && nearD(a.y(), b.y()) && nearD(a.z(), b.z()) && nearD(a.w(), b.w());
        });
}

TEST(KeyTracks, SettingSortsThenReduces) {
    const ko::vector<FloatKey> keys = {{1, 2}, {0, 0}, {0.5, 1}};
    ko::vector<FloatKey> track = {{9, 9}};
    // The track's old key {9, 9} is replaced by the sorted copy of keys. With reduction off, all
    // three keys stay.
    pykov::sortFloatKeys(track, keys, T, false);
    EXPECT_EQ(timesOf(track), (std::vector<double>{0, 0.5, 1}));
    // With reduction on, the middle key lies on the line from (0, 0) to (1, 2) and is dropped. The
    // end keeps its value 2.
    pykov::sortFloatKeys(track, keys, T, true);
    EXPECT_EQ(timesOf(track), (std::vector<double>{0, 1}));
    EXPECT_EQ(track[1].value, 2.0f);

    // Non-finite times cannot break the sort: NaN goes last.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ko::vector<Vec3dKey> vectors;
    // -1 and 2 sort normally and the NaN time is placed after them.
    pykov::sortVec3dKeys(vectors, {{nan, {}}, {2, {}}, {-1, {}}}, 1e-4f, false);
    EXPECT_EQ(vectors[0].time, -1);
    EXPECT_EQ(vectors[1].time, 2);
    EXPECT_TRUE(std::isnan(vectors[2].time));
}

TEST(KeySampling, LinearWithClampedEnds) {
    // Two keys share time 1. Sampling at 0.25 blends 0 and the first of them (10) to give 2.5. At
    // exactly 1 the later value, 20, is used, and at 2 the result is halfway from 20 to 40.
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
    // An empty track returns false and leaves the output as it was.
    EXPECT_FALSE(pykov::sampleFloatKeys({}, 0.5, untouched));
    EXPECT_EQ(untouched, -1);

    osg::Vec3f v(-1, -1, -1);
    EXPECT_FALSE(pykov::sampleVec3fKeys({}, 0, v));
    EXPECT_EQ(v, osg::Vec3f(-1, -1, -1));
    // At 0.5 of the span [0, 2] the fraction is 0.25, so (2, 4, 6) gives (0.5, 1, 1.5).
    EXPECT_TRUE(pykov::sampleVec3fKeys({{0, {0, 0, 0}}, {2, {2, 4, 6}}}, 0.5, v));
    EXPECT_EQ(v, osg::Vec3f(0.5f, 1, 1.5f));
}

TEST(KeySampling, Resampling) {
    const ko::vector<float> samples = pykov::resampleFloatKeys({{0, 0}, {1, 1}}, 128, 0, 1);
    ASSERT_EQ(samples.size(), 128u);
    // The 128 samples include both ends of [0, 1], so sample k is taken at k / 127.
    for (std::size_t k = 0; k < 128; ++k) EXPECT_FLOAT_EQ(samples[k], static_cast<float>(k) / 127.0f) << k;

    // Outside the keys the end values stand.
    const ko::vector<float> clamped = pykov::resampleFloatKeys({{0.25, 3}, {0.5, 5}}, 5, 0, 1);
    // The five samples fall at 0, 0.25, 0.5, 0.75 and 1. Times up to 0.25 give 3, and from 0.5 on
    // they give 5.
    EXPECT_EQ(clamped, (ko::vector<float>{3, 3, 5, 5, 5}));
    // An empty track gives zeros; one sample is taken at the start; none gives none.
    EXPECT_EQ(pykov::resampleFloatKeys({}, 4, 0, 1), (ko::vector<float>{0, 0, 0, 0}));
    // A single sample is taken at the start of the range, 0.5, where the keys give 1.5.
    EXPECT_EQ(pykov::resampleFloatKeys({{0, 1}, {1, 2}}, 1, 0.5, 1), (ko::vector<float>{1.5f}));
    EXPECT_TRUE(pykov::resampleFloatKeys({{0, 1}}, 0, 0, 1).empty());
}

using Rows = pykov::MatrixRows;

model::ObjectPtr<model::ArgAnimationNode> modelOf(const pykov::AnimationNode& node) {
    // The model node is cast to ArgAnimationNode; the first AnimationNode test checks its type id.
    return model::ObjectPtr<model::ArgAnimationNode>(static_cast<model::ArgAnimationNode*>(node.getModelNode().get()));
}

TEST(AnimationNode, ChannelsPerEntryReducedAndSorted) {
    pykov::AnimationNode node("anim");
    EXPECT_EQ(node.getModelNode()->getType(), model::ARG_ANIMATION_NODE_ID);
    // Each entry becomes its own channel, in order, even when an argument repeats, and an empty
    // key list still makes a channel. The first entry's keys are sorted to 0, 0.5, 1, then the
    // collinear middle key is dropped.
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
    // Scale entries fill scaleKeys only, and orientationKeys stay empty.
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
    // One channel of each kind is stored first, so the later checks can show that the refused
    // calls left them alone.
    node.setPositionAnimation({{1, {{0, {1, 2, 3}}}}});
    node.setRotationAnimation({{1, {{0, {1, 0, 0, 0}}}}});
    node.setScaleAnimation({{1, {{0, {1, 2, 3}}}}});
    for (const float bad : {inf, -inf, nan}) {
        // The bad time is in the second entry, after a valid first one. Nothing from the call is
        // stored, so positions still hold one channel.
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
    // The last column holds the translation that getTrans reads back as (5, 6, 7).
    node.setBaseMatrix({{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, {0, 0, 0, 1}});
    EXPECT_EQ(modelOf(node)->matrix.getTrans(), osg::Vec3d(5, 6, 7));
    // A three-row matrix is refused and the earlier matrix stays.
    EXPECT_THROW(node.setBaseMatrix(Rows(3, {0, 0, 0, 0})), std::invalid_argument);
    EXPECT_EQ(modelOf(node)->matrix.getTrans(), osg::Vec3d(5, 6, 7));
}

}  // namespace
