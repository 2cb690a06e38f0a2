// The welding range search against a comparison of all pairs, on point sets
// full of ties, NaN, infinities and signed zeros.

#include "model/utils/KdTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using model::utils::KdTree;
using model::utils::verticesMatch;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// This is the reference answer: every point index whose components match `q` under
// `verticesMatch`, in ascending order. A `dim` of 0 is treated as no points, which avoids dividing
// by zero.
std::vector<std::uint32_t> bruteForce(const std::vector<float>& points, std::uint32_t dim, const float* q, float t) {
    std::vector<std::uint32_t> out;
    const std::size_t n = dim ? points.size() / dim : 0;
    for (std::size_t i = 0; i < n; ++i)
        if (verticesMatch(q, points.data() + i * dim, dim, t)) out.push_back(std::uint32_t(i));
    return out;
}

// The tree's result order is not compared, so results are copied and sorted before being checked
// against the ascending brute-force list.
std::vector<std::uint32_t> sorted(const ko::vector<std::uint32_t>& v) {
    std::vector<std::uint32_t> s(v.begin(), v.end());
    std::sort(s.begin(), s.end());
    return s;
}

// The cases fit this rule: a component differs only when its single-precision difference exceeds
// `t`, except at position 3, which compares bits. So NaN values or a NaN tolerance never cause a
// mismatch, inf-inf (NaN) matches, and a negative tolerance rejects even equal values.
TEST(VerticesMatch, RuleTable) {
    struct Case {
        std::vector<float> a, b;
        float t;
        bool match;
    };
    const float ulpAbove1 = std::nextafter(1.0f, 2.0f);
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 1e-5f, true},
        {{0, 0, 0}, {0x1p-17f, 0, 0}, 1e-5f, true},
        {{0, 0, 0}, {0x1p-16f, 0, 0}, 1e-5f, false},
        // The difference is taken in single precision: 1.00001f - 1 > 1e-5f.
        {{1, 0, 0}, {1.00001f, 0, 0}, 1e-5f, false},
        {{0, 0, 0}, {1e-5f, 0, 0}, 1e-5f, true},
        {{0, 0, 0}, {-0.0f, 0, 0}, 0.0f, true},
        // Position 3 compares bits: one ulp, or the two zeros, differ.
        {{0, 0, 0, 1}, {0, 0, 0, ulpAbove1}, 1e-5f, false},
        {{0, 0, 0, 0.0f}, {0, 0, 0, -0.0f}, 1e-5f, false},
        {{0, 0, 0, kNaN}, {0, 0, 0, kNaN}, 1e-5f, true},
        {{0, 0, 0, 0, 5}, {0, 0, 0, 0, 5.000001f}, 1e-5f, true},
        // NaN never differs, elsewhere than at position 3.
        {{kNaN, 0, 0}, {7, 0, 0}, 1e-5f, true},
        {{0, 0, 0, 0, kNaN}, {0, 0, 0, 0, -3}, 1e-5f, true},
        {{kInf, 0}, {kInf, 0}, 1e-5f, true},
        {{kInf, 0}, {-kInf, 0}, 1e-5f, false},
        {{kInf}, {3e38f}, 1e-5f, false},
        {{0}, {100}, kInf, true},
        {{0}, {100}, kNaN, true},
        {{0}, {0}, -1.0f, false},
        {{kNaN}, {0}, -1.0f, true},
        {{}, {}, 1e-5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " ~ " + testing::PrintToString(c.b));
        // Each case is checked in both argument orders, so the match must be symmetric.
        EXPECT_EQ(verticesMatch(c.a.data(), c.b.data(), std::uint32_t(c.a.size()), c.t), c.match);
        EXPECT_EQ(verticesMatch(c.b.data(), c.a.data(), std::uint32_t(c.a.size()), c.t), c.match);
    }
}

// Floats drawn from a few values close to each other, so most comparisons
// tie or fall near the tolerance.
float tieHeavy(std::mt19937& rng, int kind) {
    // The values include signed zeros, steps just around 1e-5, neighbours of 1, a huge finite
    // value, NaN and both infinities.
    static const float values[] = {0.0f, -0.0f, 1e-5f, 2e-5f, 0x1p-17f, 1.0f, 1.00001f, 0.99999f, 5.0f, -5.0f, 3e38f,
                                   kNaN, kInf, -kInf};
    switch (kind) {
    case 0: return values[rng() % std::size(values)];
    // Multiples of 0.6e-5 put neighbours within 1e-5 of each other and points two steps apart
    // (1.2e-5) outside it, so matches form chains that are not transitive.
    case 1: return float(rng() % 4) * 0.6e-5f;  // dense: chains of matches
    // Whole numbers from -10 to 10; these are used for axis 3, where comparison is bitwise, so
    // ties there come from equal bits.
    default: return float(int(rng() % 21) - 10);
    }
}

TEST(KdTree, FindsExactlyWhatAllPairsFind) {
    std::mt19937 rng(12345);
    const float tolerances[] = {1e-5f, 0.0f, 1.0f, -1.0f, kNaN, kInf};
    for (int round = 0; round < 400; ++round) {
        const std::uint32_t dim = 1 + rng() % 9;
        const std::uint32_t n = rng() % 300;
        const int kind = int(rng() % 3);
        std::vector<float> points(std::size_t(n) * dim);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Some axes constant, as on a line or a plane.
            const std::uint32_t axis = std::uint32_t(i % dim);
            // In rounds where round % 4 == 1, only axes 0, 3 and 6 vary, which gives degenerate
            // sets for splitting.
            points[i] = (round % 4 == 1 && axis % 3 != 0) ? 0.0f : tieHeavy(rng, axis == 3 ? 2 : kind);
        }
        const float t = tolerances[round % std::size(tolerances)];
        const KdTree tree(points.data(), dim, n);
        ASSERT_EQ(tree.size(), n);
        // `order()` must be a permutation of 0..n-1, with each point stored once.
        ASSERT_EQ(std::vector<std::uint32_t>(sorted(tree.order())), [&] {
            std::vector<std::uint32_t> all(n);
            for (std::uint32_t i = 0; i < n; ++i) all[i] = i;
            return all;
        }());
        for (std::uint32_t i = 0; i < n; ++i) {
            ko::vector<std::uint32_t> found;
            // With no limit given, a query is expected to report that it collected every match.
            ASSERT_TRUE(tree.query(points.data() + std::size_t(i) * dim, t, found));
            ASSERT_EQ(sorted(found), bruteForce(points, dim, points.data() + std::size_t(i) * dim, t))
                << "round " << round << " point " << i << " dim " << dim << " t " << t;
        }
        // A query point that is not in the set.
        std::vector<float> q(dim);
        for (float& f : q) f = tieHeavy(rng, kind);
        ko::vector<std::uint32_t> found;
        ASSERT_TRUE(tree.query(q.data(), t, found));
        ASSERT_EQ(sorted(found), bruteForce(points, dim, q.data(), t)) << "round " << round;
    }
}

TEST(KdTree, LimitedQueryStopsPastTheLimit) {
    // 50 points within the tolerance of each other, and 50 far apart.
    std::vector<float> points;
    // The 50 near points span 4.9e-6, so all of them lie within 1e-5 of point 0. The far points
    // are 1 apart from each other.
    for (int i = 0; i < 50; ++i) points.insert(points.end(), {i * 1e-7f, 0, 0});
    for (int i = 0; i < 50; ++i) points.insert(points.end(), {10.0f + i, 0, 0});
    const KdTree tree(points.data(), 3, 100);
    for (std::size_t limit : {0u, 1u, 17u, 49u, 50u, 51u}) {
        // The preset 7 checks that the query appends to `found` rather than clearing it.
        ko::vector<std::uint32_t> found = {7};  // the query appends
        const bool all = tree.query(points.data(), 1e-5f, found, limit);
        EXPECT_EQ(all, limit >= 50) << limit;
        if (all) {
            EXPECT_EQ(found.size(), 51u);
        } else {
            // Below the limit, the query stops after collecting limit + 1 matches and returns
            // false. For example, with a limit of 17 that is 1 + 18 = 19 entries.
            EXPECT_EQ(found.size(), 1 + limit + 1) << limit;
        }
        for (std::size_t k = 1; k < found.size(); ++k) EXPECT_LT(found[k], 50u);
    }
}

TEST(KdTree, EmptyAndSinglePoint) {
    // An empty tree over a null buffer still answers queries, reports completion and finds
    // nothing.
    const KdTree empty(nullptr, 3, 0);
    ko::vector<std::uint32_t> found;
    const float q[] = {0, 0, 0};
    EXPECT_TRUE(empty.query(q, 1e-5f, found));
    EXPECT_TRUE(found.empty());

    const float one[] = {1, 2};
    const KdTree single(one, 2, 1);
    // `found` is still empty from the previous query, so the single point's index 0 is the only
    // entry.
    EXPECT_TRUE(single.query(one, 0.0f, found));
    EXPECT_THAT(found, testing::ElementsAre(0u));
}

TEST(KdTree, LargeTiedSetsStillAnswerExactly) {
    // Points on one axis-aligned line, and points sharing one position with
    // distinct texture coordinates: both must split along the axis that varies.
    for (int shape = 0; shape < 2; ++shape) {
        const std::uint32_t dim = 6, n = 20000;
        std::vector<float> points(std::size_t(n) * dim, 0.0f);
        // Points are spaced 0.75e-5 along one varying axis, so each matches its immediate
        // neighbours (0.75e-5 apart) but not points two away (1.5e-5 apart).
        for (std::uint32_t i = 0; i < n; ++i) points[std::size_t(i) * dim + (shape == 0 ? 0 : 5)] = float(i) * 0.75e-5f;
        const KdTree tree(points.data(), dim, n);
        // Only every 997th point is queried, which keeps the brute-force comparison over 20000
        // points affordable.
        for (std::uint32_t i = 0; i < n; i += 997) {
            ko::vector<std::uint32_t> found;
            tree.query(points.data() + std::size_t(i) * dim, 1e-5f, found);
            EXPECT_EQ(sorted(found), bruteForce(points, dim, points.data() + std::size_t(i) * dim, 1e-5f));
        }
    }
}

}  // namespace
