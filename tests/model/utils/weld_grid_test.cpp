// The weld's search grid against a comparison of all pairs: its groups of
// identical vertices and the groups each query finds, on vertex sets full of
// ties, values on and near cell borders, NaN, infinities and dense clusters.

#include "model/utils/WeldGrid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ko/TaskQueueManager.h"

namespace {

using model::utils::verticesMatch;
using model::utils::WeldGrid;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The cell width the grid uses for the tolerance 1e-5, and a border.
constexpr float kWidth = 0x1p-10f;
// kBorder is 2^-11 (about 4.9e-4), half of kWidth; tieHeavy places values on it and at plus or
// minus 4e-6 and 1e-5 from it, so that some vertices lie within the 1e-5 tolerance of each other
// but on either side of this value.
constexpr float kBorder = 0.5f * kWidth;

// A flat run of floats with s floats per vertex; n() rounds down, and at(v) points at vertex v's
// first float without checking v against n().
struct Set {
    std::uint32_t s;
    std::vector<float> data;
    std::uint64_t n() const { return data.size() / s; }
    const float* at(std::uint64_t v) const { return data.data() + v * s; }
};

// The grid over every vertex of a set, read as the weld reads a mesh.
WeldGrid::Reader readerOf(const Set& set) {
    // Captures the set by reference, so the set must outlive the grid's calls; copies count
    // vertices starting at vertex first, e.g. s = 3, first = 2, count = 4 copies floats 6 to 17.
    return [&set](std::uint64_t first, std::uint64_t count, float* out) {
        std::copy_n(set.data.begin() + first * set.s, count * set.s, out);
    };
}

// Grid results may come in any order, while allPairs lists groups in ascending order, so both
// sides are compared sorted.
std::vector<std::uint32_t> sorted(const ko::vector<std::uint32_t>& v) {
    std::vector<std::uint32_t> out(v.begin(), v.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Checks the groups, then the queries of `queries` groups (all when 0).
void checkAgainstAllPairs(const Set& set, float t, std::uint32_t queries, std::mt19937& rng) {
    const WeldGrid grid(readerOf(set), set.n(), set.s, nullptr, t);
    const std::uint64_t n = set.n();
    // NaN < 0 is false, so NaN and infinite tolerances still expect bitwise copies to merge; only
    // a tolerance below zero, -1 here, expects every vertex to be its own group.
    const bool merge = !(t < 0.0f);

    // Groups: identical bits (when merging), numbered by their first vertex.
    ASSERT_EQ(grid.groupOf().size(), n);
    std::uint32_t expectedGroups = 0;
    // Keyed by raw bytes, so 0.0 and -0.0 form different groups while NaNs with the same bits form
    // one.
    std::map<std::string, std::uint64_t> firstByBits;
    for (std::uint64_t v = 0; v < n; ++v) {
        const std::string bits(reinterpret_cast<const char*>(set.at(v)), set.s * sizeof(float));
        // emplace keeps an existing entry, so first is the earliest vertex with these bits: for
        // vertices A, B, A, vertex 2 gets first = 0.
        const std::uint64_t first = merge ? firstByBits.emplace(bits, v).first->second : v;
        if (first == v) {
            // Groups are numbered in the order of their first vertex: the k-th new bit pattern
            // must be group k, and firstOf must lead back to that vertex.
            ASSERT_EQ(grid.groupOf()[v], expectedGroups) << v;
            ASSERT_EQ(grid.firstOf()[expectedGroups], v);
            ++expectedGroups;
        } else {
            ASSERT_EQ(grid.groupOf()[v], grid.groupOf()[first]) << v;
        }
    }
    ASSERT_EQ(grid.groups(), expectedGroups);

    // The reference answer: every group whose first vertex matches q under verticesMatch with the
    // same tolerance, in ascending group order.
    const auto allPairs = [&](const float* q) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t g = 0; g < grid.groups(); ++g)
            if (verticesMatch(q, set.at(grid.firstOf()[g]), set.s, t)) out.push_back(g);
        return out;
    };
    std::vector<std::uint32_t> positions(grid.groups());
    for (std::uint32_t i = 0; i < positions.size(); ++i) positions[i] = i;
    // With queries 0, or at least as many as there are groups, every position is checked;
    // otherwise a random subset of that size is checked.
    if (queries != 0 && queries < positions.size()) {
        std::shuffle(positions.begin(), positions.end(), rng);
        positions.resize(queries);
    }
    for (std::uint32_t i : positions) {
        const std::uint32_t g = grid.groupAt(i);
        const float* q = set.at(grid.firstOf()[g]);
        const std::vector<std::uint32_t> expected = allPairs(q);
        ko::vector<std::uint32_t> at, free;
        // Both the query by position and the query by coordinates must succeed and return exactly
        // the all-pairs groups.
        ASSERT_TRUE(grid.queryAt(i, at));
        ASSERT_TRUE(grid.query(q, free));
        ASSERT_EQ(sorted(at), expected) << "position " << i;
        ASSERT_EQ(sorted(free), expected) << "position " << i;
        // A limited query stops past its limit, and only then.
        const std::size_t limit = expected.size() / 2;
        ko::vector<std::uint32_t> part;
        // With 5 matches the limit is 2, so queryAt must return false and hold 3 groups; with 1
        // match the limit is 0 and it holds 1.
        ASSERT_EQ(grid.queryAt(i, part, limit), expected.size() <= limit);
        if (expected.size() > limit) {
            ASSERT_EQ(part.size(), limit + 1);
        }
    }
    // Points that are not in the set, NaN included.
    for (int k = 0; k < 20; ++k) {
        std::vector<float> q(set.s);
        // Each component comes from an independently chosen vertex, so the point mixes coordinates
        // of different vertices; every fifth point also gets NaN in one random component.
        for (std::uint32_t c = 0; c < set.s; ++c) q[c] = set.at(rng() % n)[c];
        if (k % 5 == 0) q[rng() % set.s] = kNaN;
        ko::vector<std::uint32_t> found;
        ASSERT_TRUE(grid.query(q.data(), found));
        ASSERT_EQ(sorted(found), allPairs(q.data()));
    }
}

float tieHeavy(std::mt19937& rng) {
    static const float values[] = {0.0f,    -0.0f,           1e-5f,          kBorder,        kBorder + 4e-6f,
                                   kBorder - 4e-6f, kBorder - 1e-5f, kBorder + 1e-5f, -kBorder,      3 * kBorder,
                                   1.0f,    1.00001f,        3e38f,          -3e38f,         kInf,
                                   -kInf,   kNaN,            0.75e-5f};
    // A fixed pool, so that many components tie exactly: signed zeros, values around kBorder,
    // neighbours of 1, huge values, infinities and NaN, with 0.75e-5 within 1e-5 of both 0 and
    // 1e-5.
    return values[rng() % std::size(values)];
}

TEST(WeldGrid, MatchesAllPairsOnTiedSets) {
    std::mt19937 rng(99);
    // 1e-5 appears three times, so it is used in 3 of every 10 rounds; the other entries cover
    // zero, negative, NaN, infinite, tiny and large tolerances.
    const float tolerances[] = {1e-5f, 1e-5f, 1e-5f, 0.0f, -1.0f, kNaN, kInf, 1e-38f, 1e31f, 0.25f};
    for (int round = 0; round < 200; ++round) {
        // Between 1 and 9 floats per vertex.
        Set set{1 + std::uint32_t(rng() % 9), {}};
        const std::uint32_t n = rng() % 400;
        // NaN is kept in every third round; in the other rounds NaN becomes 0 in the bases and
        // kBorder in the nudges.
        const bool nanFree = round % 3 != 0;
        // A few bases, copied (identical groups) and nudged.
        std::vector<std::vector<float>> bases(1 + rng() % 20);
        for (auto& b : bases) {
            b.resize(set.s);
            for (std::uint32_t c = 0; c < set.s; ++c) {
                // The fourth float is only ever 0 or 1.
                float x = c == 3 ? float(rng() % 2) : tieHeavy(rng);
                if (nanFree && std::isnan(x)) x = 0.0f;
                b[c] = x;
            }
        }
        for (std::uint32_t k = 0; k < n; ++k) {
            std::vector<float> x = bases[rng() % bases.size()];
            if (rng() % 2) {
                const std::uint32_t c = rng() % set.s;
                x[c] = tieHeavy(rng);
                if (nanFree && std::isnan(x[c])) x[c] = kBorder;
            }
            set.data.insert(set.data.end(), x.begin(), x.end());
        }
        // A round with n = 0 yields an empty set and is skipped; the NoVertices test covers that
        // case.
        if (set.data.empty()) continue;
        SCOPED_TRACE("round " + std::to_string(round));
        checkAgainstAllPairs(set, tolerances[round % std::size(tolerances)], 0, rng);
        // An ASSERT inside the helper returns only from the helper, so the loop stops here after
        // the first failing round.
        if (HasFatalFailure()) return;
    }
}

// Many vertices: several buckets, crowded cells (a k-d tree each), chunks.
Set largeSet(std::uint32_t seed) {
    std::mt19937 rng(seed);
    Set set{6, {}};
    // A 173-wide lattice spaced 3e-3, with each point repeated 1 to 3 times; the fourth and fifth
    // floats vary between 0 and 1, so copies at one (x, y) need not be identical.
    for (std::uint32_t k = 0; k < 30000; ++k) {
        const float x = float(k % 173) * 3e-3f, y = float(k / 173) * 3e-3f;
        const std::uint32_t copies = 1 + rng() % 3;
        for (std::uint32_t c = 0; c < copies; ++c)
            set.data.insert(set.data.end(), {x, y, 0.0f, float(k % 2), float(rng() % 2), kBorder});
    }
    // A dense cluster of 2000 distinct vertices inside one cell.
    for (std::uint32_t k = 0; k < 2000; ++k)
        set.data.insert(set.data.end(), {5.0f + float(k % 50) * 3e-6f, 5.0f + float(k / 50) * 3e-6f, 0.0f, 0.0f, 0.0f, 0.0f});
    return set;
}

TEST(WeldGrid, LargeSetsWithAndWithoutWorkers) {
    std::mt19937 rng(5);
    const Set set = largeSet(3);
    // 300 random positions keep the all-pairs comparison affordable on about 62000 vertices.
    checkAgainstAllPairs(set, 1e-5f, 300, rng);

    // The same set built with the task system running and then without it must give identical
    // groupOf and groupAt.
    ko::TaskQueueManager::createInstance();
    const WeldGrid pooled(readerOf(set), set.n(), set.s, nullptr, 1e-5f);
    ko::TaskQueueManager::destroyInstance();
    const WeldGrid alone(readerOf(set), set.n(), set.s, nullptr, 1e-5f);
    EXPECT_TRUE(std::equal(pooled.groupOf().begin(), pooled.groupOf().end(), alone.groupOf().begin(),
                           alone.groupOf().end()));
    ASSERT_EQ(pooled.groups(), alone.groups());
    for (std::uint32_t i = 0; i < pooled.groups(); ++i) ASSERT_EQ(pooled.groupAt(i), alone.groupAt(i));
}

TEST(WeldGrid, NoVertices) {
    // The reader is empty, so with zero vertices the grid must never call it.
    const WeldGrid grid(WeldGrid::Reader(), 0, 3, nullptr, 1e-5f);
    EXPECT_EQ(grid.groups(), 0u);
    const float q[] = {0, 0, 0};
    ko::vector<std::uint32_t> found;
    EXPECT_TRUE(grid.query(q, found));
    EXPECT_TRUE(found.empty());
}

}  // namespace
