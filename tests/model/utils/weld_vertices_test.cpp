// Vertex welding: dropping unreferenced vertices, the merge of matching
// vertices against a literal one-vertex-at-a-time weld, and the save pass
// over a model's render and shell nodes with and without the task system.

#include "model/utils/WeldVertices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ko/Allocator.h"
#include "ko/Exception.h"
#include "ko/Log.h"
#include "ko/TaskQueueManager.h"
#include "ko/tasks/ParallelChunks.h"
#include "model/FakeLightsNode.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/ShellNode.h"
#include "model/SkinNode.h"
#include "model/support/LeafHelpers.h"
#include "model/utils/KdTree.h"

namespace {

using leaftest::make;
using model::Indices;
using model::Vertices;
using model::utils::removeUnreferencedVertices;
using model::utils::weldMeshVertices;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The tolerance used by most cases.
constexpr float kT = 1e-5f;

// Vertices of one layout given vertex by vertex: components per attribute
// (in ascending semantic order) and each vertex's floats in that order.
struct Layout {
    // Pairs of (semantic, component count); stride() sums the counts, so kFull has a stride of 4 +
    // 3 + 2 = 9 and kPosition3 a stride of 3.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> attributes;
    std::uint32_t stride() const {
        std::uint32_t s = 0;
        for (auto [semantic, n] : attributes) s += n;
        return s;
    }
};

const Layout kPosition3{{{model::POSITION0, 3}}};
const Layout kFull{{{model::POSITION0, 4}, {model::NORMAL0, 3}, {model::TEXCOORD0, 2}}};

Vertices makeVertices(const Layout& layout, const std::vector<float>& interleaved) {
    model::VertexFormat format;
    for (auto [semantic, n] : layout.attributes) format[semantic] = n;
    Vertices v(format);
    // The vertex count is the number of floats divided by the stride; the floats are split into
    // one array per attribute.
    v.deinterleave(ko::vector<float>(interleaved.begin(), interleaved.end()),
                   interleaved.size() / layout.stride());
    return v;
}

std::vector<float> interleaved(const Vertices& v) {
    const ko::vector<float> d = v.interleave();
    return {d.begin(), d.end()};
}

Indices makeIndices(std::vector<std::uint32_t> values) {
    Indices i;
    i.values.assign(values.begin(), values.end());
    return i;
}

std::vector<std::uint32_t> values(const Indices& i) { return {i.values.begin(), i.values.end()}; }

// Bit equality, so that NaN compares equal to itself.
::testing::AssertionResult sameFloats(const std::vector<float>& a, const std::vector<float>& b) {
    // memcmp makes 0.0 and -0.0 differ and makes a NaN equal to a NaN with the same bits; the
    // empty check keeps memcmp from being called on empty data.
    if (a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
}

// The weld as literally stated: one vertex at a time over all pairs.
struct Literal {
    std::vector<float> data;
    std::vector<std::uint32_t> indices;
    std::uint32_t result = 0;
};

// The reference for weldMeshVertices: first drop unreferenced vertices, then merge with an
// all-pairs scan; result counts dropped vertices plus claims.
Literal literalWeld(const Vertices& vertices, const std::vector<std::uint32_t>& idx, float t) {
    Literal out;
    out.indices = idx;
    std::uint64_t n = vertices.getNumVertices();
    const std::uint32_t s = vertices.getStride();
    out.data = interleaved(vertices);
    // With no vertices nothing is checked, not even indices past the end.
    if (n == 0) return out;
    // Unreferenced vertices.
    std::vector<bool> used(n);
    // used.at throws std::out_of_range for an index past the vertices, before out changes.
    for (std::uint32_t v : idx) used.at(v) = true;
    std::vector<float> kept;
    std::vector<std::uint32_t> removedList;
    for (std::uint64_t k = 0; k < n; ++k) {
        if (used[k]) kept.insert(kept.end(), out.data.begin() + k * s, out.data.begin() + (k + 1) * s);
        else removedList.push_back(std::uint32_t(k));
    }
    // Each index moves down by the number of dropped vertices below it: with 5 vertices and
    // indices {4, 2, 4}, vertices 0, 1 and 3 go, 4 becomes 1 and 2 becomes 0, giving {1, 0, 1}.
    for (std::uint32_t& v : out.indices) {
        std::uint32_t below = 0;
        for (std::uint32_t r : removedList) below += r < v;
        v -= below;
    }
    out.data = kept;
    n = kept.size() / s;
    const std::uint32_t u = std::uint32_t(removedList.size());
    // The merge.
    std::vector<std::uint32_t> target(n);
    std::vector<bool> removed(n);
    std::uint32_t claims = 0;
    for (std::uint64_t k = 0; k < n; ++k) target[k] = std::uint32_t(k);
    // Each unclaimed vertex claims every later match, even one already claimed; the later claim
    // overwrites target and is counted again, while a claimed vertex never claims others.
    for (std::uint64_t e = 0; e < n; ++e) {
        if (removed[e]) continue;
        for (std::uint64_t f = e + 1; f < n; ++f) {
            if (!model::utils::verticesMatch(&kept[e * s], &kept[f * s], s, t)) continue;
            removed[f] = true;
            target[f] = std::uint32_t(e);
            ++claims;
        }
    }
    // With vertices 0, 2^-16, 2^-17 and 7: vertex 0 claims vertex 2, then vertex 1 claims it
    // again, so claims is 2 and result is 2.
    out.result = u + claims;
    if (claims == 0) return out;
    std::vector<std::uint32_t> number(n);
    std::uint32_t r = 0;
    std::vector<float> welded;
    // A claimed vertex takes the number of its target, which is always lower and so already
    // numbered; every kept vertex is renumbered below each earlier claim. In the example number is
    // {0, 1, 1, 2}, so indices {3, 2, 1, 0} become {2, 1, 1, 0}.
    for (std::uint64_t k = 0; k < n; ++k) {
        if (removed[k]) {
            number[k] = number[target[k]];
            ++r;
        } else {
            number[k] = std::uint32_t(k) - r;
            welded.insert(welded.end(), kept.begin() + k * s, kept.begin() + (k + 1) * s);
        }
    }
    for (std::uint32_t& v : out.indices) v = number[v];
    out.data = welded;
    return out;
}

// One table row: the input mesh and tolerance, then the vertices and indices after the weld and
// its return value.
struct WeldCase {
    const char* name;
    const Layout* layout;
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    float tolerance;
    std::vector<float> weldedVertices;
    std::vector<std::uint32_t> weldedIndices;
    std::uint32_t result;
};

TEST(WeldMeshVertices, CaseTable) {
    // The next float after 1, so the two vertices in that case differ by one step in the fourth
    // float only.
    const float ulp1 = std::nextafter(1.0f, 2.0f);
    // 2^-17 (about 7.6e-6) lies within 1e-5 and 2^-16 (about 1.5e-5) does not; the copies row
    // returns 3 because vertex 0 claims vertices 2 and 3 and vertex 1 claims vertex 4.
    const WeldCase cases[] = {
        {"distinct and all used: unchanged", &kPosition3, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, kT,
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 0},
        {"x offset 2^-17 merges", &kPosition3, {0, 0, 0, 1, 0, 0, 0x1p-17f, 0, 0}, {0, 1, 2}, kT,
         {0, 0, 0, 1, 0, 0}, {0, 1, 0}, 1},
        {"x offset 2^-16 stays", &kPosition3, {0, 0, 0, 1, 0, 0, 0x1p-16f, 0, 0}, {0, 1, 2}, kT,
         {0, 0, 0, 1, 0, 0, 0x1p-16f, 0, 0}, {0, 1, 2}, 0},
        {"1 and 1.00001f stay apart", &kPosition3, {1, 0, 0, 1.00001f, 0, 0, 5, 5, 5}, {0, 1, 2}, kT,
         {1, 0, 0, 1.00001f, 0, 0, 5, 5, 5}, {0, 1, 2}, 0},
        {"the fourth float one ulp apart stays", &kFull,
         {0, 0, 0, 1, 0, 0, 1, 0, 0, /**/ 0, 0, 0, ulp1, 0, 0, 1, 0, 0}, {0, 1}, kT,
         {0, 0, 0, 1, 0, 0, 1, 0, 0, /**/ 0, 0, 0, ulp1, 0, 0, 1, 0, 0}, {0, 1}, 0},
        {"normals and uvs within tolerance merge", &kFull,
         {0, 0, 0, 0, 0, 0, 1, 0.5f, 0.5f, /**/ 0, 0, 0, 0, 0, 0x1p-17f, 1, 0.5f, 0.500005f, /**/ 9, 9, 9, 0, 0, 0,
          1, 0, 0},
         {2, 1, 0}, kT, {0, 0, 0, 0, 0, 0, 1, 0.5f, 0.5f, /**/ 9, 9, 9, 0, 0, 0, 1, 0, 0}, {1, 0, 0}, 1},
        // A, B within tolerance, C within tolerance of B only: B goes to A,
        // and C, never claimed by a claimed B, stays.
        {"chain A B C", &kPosition3, {0, 0, 0, 0.75e-5f, 0, 0, 1.5e-5f, 0, 0}, {0, 1, 2}, kT,
         {0, 0, 0, 1.5e-5f, 0, 0}, {0, 0, 1}, 1},
        // C within tolerance of A and of B, which do not match: the later claim wins.
        {"claimed twice, the last claimant wins", &kPosition3, {0, 0, 0, 0x1p-16f, 0, 0, 0x1p-17f, 0, 0, 7, 7, 7},
         {3, 2, 1, 0}, kT, {0, 0, 0, 0x1p-16f, 0, 0, 7, 7, 7}, {2, 1, 1, 0}, 2},
        {"unreferenced vertices go and the indices follow", &kPosition3,
         {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, {4, 2, 4}, kT, {2, 2, 2, 4, 4, 4}, {1, 0, 1}, 3},
        {"copies of a vertex keep the first", &kPosition3, {1, 2, 3, 4, 5, 6, 1, 2, 3, 1, 2, 3, 4, 5, 6},
         {0, 1, 2, 3, 4}, kT, {1, 2, 3, 4, 5, 6}, {0, 1, 0, 0, 1}, 3},
        {"NaN matches anything at its place", &kFull,
         {0, 0, 0, 0, kNaN, 0, 1, 0, 0, /**/ 0, 0, 0, 0, -3, 0, 1, 0, 0, /**/ 0, 0, 0, 0, 4, 0, 1, 0, 0},
         {0, 1, 2}, kT, {0, 0, 0, 0, kNaN, 0, 1, 0, 0}, {0, 0, 0}, 2},
        {"signed zeros merge, not at the fourth float", &kFull,
         {-0.0f, 0, 0, 0, 0, 0, 1, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 1, 0, 0, /**/ 0, 0, 0, -0.0f, 0, 0, 1, 0, 0},
         {0, 1, 2}, kT, {-0.0f, 0, 0, 0, 0, 0, 1, 0, 0, /**/ 0, 0, 0, -0.0f, 0, 0, 1, 0, 0}, {0, 0, 1}, 1},
        {"below zero tolerance: copies stay apart", &kPosition3, {1, 2, 3, 1, 2, 3}, {0, 1}, -1.0f,
         {1, 2, 3, 1, 2, 3}, {0, 1}, 0},
        {"no indices: every vertex goes", &kPosition3, {1, 2, 3, 4, 5, 6}, {}, kT, {}, {}, 2},
    };
    for (const WeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vertices v = makeVertices(*c.layout, c.vertices);
        Indices i = makeIndices(c.indices);
        EXPECT_EQ(weldMeshVertices(v, i, c.tolerance), c.result);
        EXPECT_TRUE(sameFloats(interleaved(v), c.weldedVertices));
        EXPECT_THAT(values(i), ElementsAreArray(c.weldedIndices));
        // After the weld the indices are expected to be a triangle list.
        EXPECT_EQ(i.type, model::PRIMITIVE_TRIANGLE_LIST);
        // Every attribute holds exactly the vertex count, and no room for more.
        const std::uint64_t count = v.getNumVertices();
        for (const auto& [semantic, attr] : v) {
            EXPECT_EQ(attr.data.size(), count * attr.components) << semantic;
            // A capacity equal to the size shows that each attribute's storage was trimmed after
            // the weld.
            EXPECT_EQ(attr.data.capacity(), attr.data.size()) << semantic;
        }
    }
}

TEST(WeldMeshVertices, FewerThanThreeFloatsPerVertex) {
    // Strides of 1 and 2 are set directly on the attributes; 40 vertices built from 7 values give
    // many exact copies.
    for (std::uint8_t n : {1, 2}) {
        std::vector<float> data;
        for (int k = 0; k < 40; ++k)
            for (int c = 0; c < n; ++c) data.push_back(float(k % 7) + (c ? 0.5f : 0.0f));
        Vertices v;
        v.attributes()[model::POSITION0] = {ko::vector<float>(data.begin(), data.end()), n};
        std::vector<std::uint32_t> idx;
        for (std::uint32_t k = 0; k < 40; ++k) idx.push_back(k);
        const Literal expected = literalWeld(v, idx, kT);
        Indices i = makeIndices(idx);
        EXPECT_EQ(weldMeshVertices(v, i, kT), expected.result);
        EXPECT_TRUE(sameFloats(interleaved(v), expected.data));
        EXPECT_THAT(values(i), ElementsAreArray(expected.indices));
    }
}

TEST(WeldMeshVertices, IndexPastTheVerticesChangesNothing) {
    for (bool weld : {false, true}) {
        Vertices v = makeVertices(kPosition3, {0, 0, 0, 0, 0, 0, 1, 1, 1});
        Indices i = makeIndices({0, 1, 3});
        try {
            // Index 3 names no vertex of 3, so both calls must throw and leave the vertices and
            // indices exactly as they were.
            if (weld) weldMeshVertices(v, i, kT);
            else removeUnreferencedVertices(v, i);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector<bool> subscript");
        }
        EXPECT_TRUE(sameFloats(interleaved(v), {0, 0, 0, 0, 0, 0, 1, 1, 1}));
        EXPECT_THAT(values(i), ElementsAre(0, 1, 3));
    }
}

TEST(RemoveUnreferencedVertices, DropsRenumbersAndEvensTheAttributes) {
    Vertices v;
    // Four positions but six one-component normals; the normals are cut to the vertex count and
    // then thinned like the positions.
    v.attributes()[model::POSITION0] = {ko::vector<float>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, 3};
    // Longer than the vertex count: cut to it.
    v.attributes()[model::NORMAL0] = {ko::vector<float>{10, 11, 12, 13, 14, 15}, 1};
    Indices i = makeIndices({3, 1, 3});
    // Indices {3, 1, 3} drop vertices 0 and 2 and return 2; normals 11 and 13 belong to vertices 1
    // and 3, and the indices become {1, 0, 1}.
    EXPECT_EQ(removeUnreferencedVertices(v, i), 2u);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(1, 1, 1, 3, 3, 3));
    EXPECT_THAT(v.getAttribute(model::NORMAL0).data, ElementsAre(11, 13));
    EXPECT_THAT(values(i), ElementsAre(1, 0, 1));

    // No vertices: nothing is looked at, even an index past them.
    Vertices none;
    // The empty position array gives zero vertices, so the stray normals and index 5 are left
    // alone by both functions.
    none.attributes()[model::POSITION0] = {ko::vector<float>{}, 3};
    none.attributes()[model::NORMAL0] = {ko::vector<float>{1, 2}, 1};
    Indices any = makeIndices({5});
    EXPECT_EQ(removeUnreferencedVertices(none, any), 0u);
    EXPECT_EQ(weldMeshVertices(none, any, kT), 0u);
    EXPECT_THAT(none.getAttribute(model::NORMAL0).data, ElementsAre(1, 2));
    EXPECT_THAT(values(any), ElementsAre(5));
}

// Random meshes over a few nearly equal values, NaN and infinities.
TEST(WeldMeshVertices, MatchesTheLiteralWeldOnRandomMeshes) {
    std::mt19937 rng(2024);
    const float pool[] = {0.0f, -0.0f, 0x1p-17f, 0.75e-5f, 1.5e-5f, 1.0f, 1.00001f, 2.0f, kNaN,
                          std::numeric_limits<float>::infinity()};
    const Layout* layouts[] = {&kPosition3, &kFull};
    // A tolerance of 1.0 merges values far apart, 0 merges only ties, and -1 merges nothing.
    const float tolerances[] = {kT, kT, 0.0f, -1.0f, 1.0f};
    for (int round = 0; round < 500; ++round) {
        const Layout& layout = *layouts[round % 2];
        const std::uint32_t s = layout.stride();
        const std::uint32_t n = rng() % 40;
        std::vector<float> data;
        // A few base vertices, copied and nudged.
        std::vector<std::vector<float>> bases(1 + rng() % 5);
        for (auto& b : bases) {
            b.resize(s);
            // The fourth float is only 0 or 1, so it both ties and differs often.
            for (std::uint32_t c = 0; c < s; ++c) b[c] = (c == 3) ? float(rng() % 2) : pool[rng() % std::size(pool)];
        }
        for (std::uint32_t k = 0; k < n; ++k) {
            std::vector<float> x = bases[rng() % bases.size()];
            if (rng() % 3 == 0) {
                const std::uint32_t c = rng() % s;
                x[c] = pool[rng() % std::size(pool)];
            }
            data.insert(data.end(), x.begin(), x.end());
        }
        std::vector<std::uint32_t> idx;
        if (n) {
            // Up to 2n random indices, so some vertices go unreferenced and others are named
            // several times; with n = 0 there are no indices.
            const std::uint32_t m = rng() % (2 * n + 1);
            for (std::uint32_t k = 0; k < m; ++k) idx.push_back(rng() % n);
        }
        const float t = tolerances[round % std::size(tolerances)];
        Vertices v = makeVertices(layout, data);
        const Literal expected = literalWeld(v, idx, t);
        Indices i = makeIndices(idx);
        // ASSERT stops at the first round that disagrees with the literal weld.
        ASSERT_EQ(weldMeshVertices(v, i, t), expected.result) << "round " << round;
        ASSERT_TRUE(sameFloats(interleaved(v), expected.data)) << "round " << round;
        ASSERT_THAT(values(i), ElementsAreArray(expected.indices)) << "round " << round;
    }
}

// A larger mesh: copies, chains of near vertices, dense clusters (crowded
// cells), values on cell borders, and both link numbers.
TEST(WeldMeshVertices, MatchesTheLiteralWeldOnAClusteredMesh) {
    std::mt19937 rng(77);
    std::vector<float> data;
    const float border = 0.5f * 0x1p-10f;
    for (std::uint32_t k = 0; k < 2500; ++k) {
        float x, y;
        switch (k % 4) {
        case 0: x = float(k % 37) * 0.01f, y = 0.0f; break;                    // spread out, repeated
        // Sixty values spaced 0.3e-6 span at most 1.77e-5, so many pairs match and some do not.
        case 1: x = 0.3f + float(rng() % 60) * 0.3e-6f, y = 0.0f; break;      // one dense cluster
        // Offsets of -8e-6 to 8e-6 around half of 2^-10.
        case 2: x = border + float(int(rng() % 5) - 2) * 0.4e-5f, y = 1; break;  // across a cell border
        default: x = float(k) * 0.7e-5f, y = 2; break;                         // a chain
        }
        data.insert(data.end(), {x, y, 0, float(rng() % 2), 0, 0, 1, float(rng() % 2), 0});
    }
    std::vector<std::uint32_t> idx;
    for (std::uint32_t k = 0; k < 2500; ++k)
        if (k % 11 != 0) idx.push_back(k);
    Vertices v = makeVertices(kFull, data);
    const Literal expected = literalWeld(v, idx, kT);
    Indices i = makeIndices(idx);
    EXPECT_EQ(weldMeshVertices(v, i, kT), expected.result);
    EXPECT_TRUE(sameFloats(interleaved(v), expected.data));
    EXPECT_THAT(values(i), ElementsAreArray(expected.indices));
    // More than 1000 dropped or claimed vertices shows the comparison covers a heavily merged
    // mesh.
    EXPECT_GT(expected.result, 1000u);
}

// Copies of a vertex far apart in the vertex order (the weld looks for
// copies among neighbouring vertices first, then across the whole mesh),
// some nudged within or past the tolerance, some not named by any index.
TEST(WeldMeshVertices, MatchesTheLiteralWeldWhereCopiesLieFarApart) {
    std::mt19937 rng(31);
    std::vector<std::vector<float>> bases(2500);
    for (std::uint32_t k = 0; k < bases.size(); ++k)
        bases[k] = {float(k % 50) * 0.01f, float(k / 50) * 0.01f, 1, float(rng() % 2), 0, 0, 1, 0.5f, 0.25f};
    std::vector<float> data;
    for (std::uint32_t k = 0; k < 40000; ++k) {
        std::vector<float> x = bases[rng() % bases.size()];
        if (rng() % 4 == 0) {
            // c ranges over 0 to 7 and is moved past 3, giving floats 0, 1, 2 and 4 to 8; nudges
            // of up to 0.9e-5 stay within the tolerance of the base, but two nudged copies can
            // differ by up to 1.8e-5.
            std::uint32_t c = rng() % 8;
            c += c >= 3;  // never the fourth float
            x[c] += float(int(rng() % 7) - 3) * 0.3e-5f;
        }
        data.insert(data.end(), x.begin(), x.end());
    }
    std::vector<std::uint32_t> idx;
    for (std::uint32_t k = 0; k < 40000; ++k)
        if (k % 13 != 0) idx.push_back(k);
    // Shuffled indices so that the referenced order differs from the vertex order; every 13th
    // vertex is never named.
    std::shuffle(idx.begin(), idx.end(), rng);
    const Vertices v = makeVertices(kFull, data);
    const Literal expected = literalWeld(v, idx, kT);
    for (bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        if (pool) ko::TaskQueueManager::createInstance();
        // The literal result comes from the unchanged v, and each pass welds a fresh copy.
        Vertices welded = v;
        Indices i = makeIndices(idx);
        EXPECT_EQ(weldMeshVertices(welded, i, kT), expected.result);
        EXPECT_TRUE(sameFloats(interleaved(welded), expected.data));
        EXPECT_THAT(values(i), ElementsAreArray(expected.indices));
        ko::TaskQueueManager::destroyInstance();
    }
    EXPECT_GT(expected.result, 30000u);
}

// ---------------------------------------------------------------------------
// The save pass.

// The log lines written from any thread while it collects.
class LogLines {
public:
    // The sink may run on worker threads, so lines are appended under m_lock; m_sink is declared
    // last, so the lock and the list exist before the sink is registered.
    LogLines()
        : m_sink(ko::Logger::addSink(0, {ko::LogFilter{}}, [this](const char* line, std::uint64_t n) {
              std::lock_guard<std::mutex> guard(m_lock);
              m_lines.emplace_back(line, n);
          })) {}
    ~LogLines() { stop(); }

    // Stops collecting; the number of lines collected that contain text.
    int count(std::string_view text) {
        // Removing the sink first means no line can arrive while the list is read without the
        // lock.
        stop();
        return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [text](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

private:
    // A negative m_sink marks the sink as removed, so count and the destructor together remove it
    // only once.
    void stop() {
        if (m_sink < 0) return;
        ko::Logger::removeSink(m_sink);
        m_sink = -1;
    }

    std::mutex m_lock;
    std::vector<std::string> m_lines;
    int m_sink;
};

class WeldPassTest : public testing::Test {
protected:
    // Tests that start the task system would otherwise leave it running for the next test.
    void TearDown() override { ko::TaskQueueManager::destroyInstance(); }

    using RootPtr = model::ObjectPtr<model::RootNode>;
    using RenderPtr = model::ObjectPtr<model::RenderNode>;

    static RootPtr newRoot() { return model::createRootNode(model::ClassRegistry::instance()); }

    // A render node over the interleaved full layout.
    static RenderPtr render(const char* name, const std::vector<float>& data, std::vector<std::uint32_t> idx) {
        const Vertices v = makeVertices(kFull, data);
        RenderPtr node = make<model::RenderNode>("model::RenderNode");
        node->setMaterial(leaftest::materialFor(v));
        node->addGeometry(v, makeIndices(idx));
        node->setName(name);
        return node;
    }

    static model::ObjectPtr<model::ShellNode> shell(const char* name, const std::vector<float>& positions,
                                                     std::vector<std::uint32_t> idx) {
        auto node = model::createShellNode(model::ClassRegistry::instance());
        const Vertices v = makeVertices(kPosition3, positions);
        model::VertexFormat format;
        format[model::POSITION0] = 3;
        node->setGeometry(format, v, makeIndices(idx));
        node->setName(name);
        return node;
    }

    // Two triangles sharing an edge, each corner its own vertex.
    static std::vector<float> quad(float x) {
        std::vector<float> out;
        const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
        for (auto& c : corners) out.insert(out.end(), {x + c[0], c[1], 0, 0, 0, 0, 1, c[0], c[1]});
        return out;
    }
};

TEST_F(WeldPassTest, RenderAndShellNodes) {
    for (bool pool : {true, false}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        // The first pass runs with the task system and the second without it.
        if (pool) ko::TaskQueueManager::createInstance();
        else ko::TaskQueueManager::destroyInstance();

        RootPtr root = newRoot();
        RenderPtr mesh = render("mesh", quad(0), {0, 1, 2, 3, 4, 5});
        auto omni = make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
        omni->setLights({model::FakeOmniLight{}});
        // Three corners within the tolerance: one vertex, a degenerate triangle.
        RenderPtr collapsing = render("collapsing",
                                      {5, 5, 5, 0, 0, 0, 1, 0, 0, 5, 5, 5.000001f, 0, 0, 0, 1, 0, 0,
                                       5, 5.000002f, 5, 0, 0, 0, 1, 0, 0},
                                      {0, 1, 2});
        root->addRenderNode(mesh);
        root->addRenderNode(omni);
        root->addRenderNode(collapsing);

        // Vertex 4 is unreferenced and vertex 3 copies vertex 1, so the triangle {3, 1, 1}
        // collapses to {1, 1, 1}.
        auto sh = shell("shell", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 9, 9, 9}, {0, 1, 2, 3, 1, 1});
        auto emptied = shell("emptied", {0, 0, 0, 0, 0, 0.000001f, 1, 1, 1}, {0, 1, 2});
        auto skin = make<model::ShellSkinNode>("model::ShellSkinNode");
        skin->getVertices() = makeVertices(kPosition3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
        skin->getIndices() = makeIndices({0, 1, 2});
        auto segments = make<model::SegmentsNode>("model::SegmentsNode");
        segments->getSegments().push_back({osg::Vec3f(0, 0, 0), osg::Vec3f(0, 0, 0)});
        root->addShellNode(sh);
        root->addShellNode(emptied);
        root->addShellNode(model::ObjectPtr<model::BaseShellNode>(skin));
        root->addShellNode(model::ObjectPtr<model::BaseShellNode>(segments));

        const auto result = model::utils::weldVertices(*root, kT);
        // mesh: 2 claims; collapsing: 2 claims, 1 triangle; shell: 1 dropped,
        // 1 claim, 1 triangle; emptied: 1 claim, 1 triangle.
        EXPECT_EQ(result, std::make_pair(7u, 3u));

        // The collapsing node, left with no triangle, leaves the list; the lights node stays, and
        // the order of what remains is kept.
        ASSERT_EQ(root->renderNodes.size(), 2u);
        EXPECT_EQ(root->renderNodes[0].get(), mesh.get());
        EXPECT_EQ(root->renderNodes[1].get(), omni.get());
        EXPECT_EQ(mesh->getVertices().getNumVertices(), 4u);
        EXPECT_THAT(values(mesh->getIndices()), ElementsAre(0, 1, 2, 1, 3, 2));
        EXPECT_EQ(omni->getLights().size(), 1u);
        EXPECT_EQ(collapsing->getVertices().getNumVertices(), 1u);

        // The emptied shell leaves the list; sh, the skin node and the segments node remain.
        ASSERT_EQ(root->shellNodes.size(), 3u);
        EXPECT_EQ(root->shellNodes[0].get(), sh.get());
        EXPECT_THAT(values(sh->getIndices()), ElementsAre(0, 1, 2));
        EXPECT_TRUE(sameFloats(interleaved(sh->getVertices()), {0, 0, 0, 1, 0, 0, 0, 1, 0}));
        // Shell-skin and segments nodes are left as they were.
        EXPECT_EQ(skin->getVertices().getNumVertices(), 3u);
        EXPECT_EQ(segments->getSegments().size(), 1u);
    }
}

TEST_F(WeldPassTest, EmptyListsAndNodesListedTwice) {
    ko::TaskQueueManager::createInstance();
    RootPtr root = newRoot();
    // An empty root gives zero for both counts.
    EXPECT_EQ(model::utils::weldVertices(*root, kT), std::make_pair(0u, 0u));

    RenderPtr mesh = render("mesh", quad(0), {0, 1, 2, 3, 4, 5});
    // Vertex 3 copies vertex 1, giving 1 claim; the triangles {0, 1, 2} and {1, 2, 0} stay, so
    // mesh's 2 claims plus this one make 3, with no triangle removed.
    auto sh = shell("shell", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 1, 2, 3, 2, 0});
    root->addRenderNode(mesh);
    root->addRenderNode(mesh);
    root->addShellNode(sh);
    root->addShellNode(sh);
    // Each node once: its counts once, and both entries stay.
    EXPECT_EQ(model::utils::weldVertices(*root, kT), std::make_pair(3u, 0u));
    EXPECT_EQ(root->renderNodes.size(), 2u);
    EXPECT_EQ(root->shellNodes.size(), 2u);
    EXPECT_THAT(values(sh->getIndices()), ElementsAre(0, 1, 2, 1, 2, 0));
}

// The processors the calling thread may run on, in order.
std::vector<int> allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // pid 0 means the calling thread; its processors are listed in ascending order.
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> out;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) out.push_back(cpu);
    return out;
}

// 1, 2, 4 and all workers, as far as the machine has processors for them.
std::vector<std::uint32_t> workerCounts() {
    const auto all = std::uint32_t(allowedProcessors().size());
    std::vector<std::uint32_t> out;
    for (std::uint32_t n : {1u, 2u, 4u, all})
        if (n <= all && (out.empty() || n > out.back())) out.push_back(n);
    return out;
}

// Starts the task system with `workers` pool workers: its pool has one worker
// per processor the starting thread may run on.
void startWorkers(std::uint32_t workers) {
    const std::vector<int> cpus = allowedProcessors();
    cpu_set_t saved, some;
    sched_getaffinity(0, sizeof saved, &saved);
    CPU_ZERO(&some);
    for (std::uint32_t k = 0; k < workers && k < cpus.size(); ++k) CPU_SET(cpus[k], &some);
    // The affinity is narrowed before createInstance so that the pool is sized to it, then
    // restored; an ASSERT here returns only from this function.
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    ko::TaskQueueManager::createInstance();
    sched_setaffinity(0, sizeof saved, &saved);
    ASSERT_EQ(ko::chunkThreads(), workers);
}

// Enough vertices to split one node's search over the workers, with dense
// clusters (vertices with many matches) and exact copies.
std::vector<float> bigMesh(std::uint32_t points, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<float> out;
    for (std::uint32_t k = 0; k < points; ++k) {
        const float x = float(k % 211) * 0.01f, y = float(k / 211) * 0.01f;
        const bool cluster = k % 50 == 0;  // 40 vertices within 1.6e-5
        // Other points get 1 to 3 exact copies; the fourth float alternates between lattice
        // neighbours, and the first uv is random, so copies can still differ there.
        const std::uint32_t copies = cluster ? 40 : 1 + rng() % 3;
        for (std::uint32_t c = 0; c < copies; ++c) {
            const float dx = cluster ? float(rng() % 40) * 0.4e-6f : 0.0f;
            out.insert(out.end(), {x + dx, y, 0, float(k % 2), 0, 0, 1, float(rng() % 2), 0.5f});
        }
    }
    return out;
}

TEST_F(WeldPassTest, SameBytesOnAnyNumberOfWorkersAndEqualToTheNodeSums) {
    const std::vector<std::vector<float>> meshes = {bigMesh(40000, 1), quad(0), bigMesh(3000, 2)};
    // Each weld changes its root in place, so every run builds a fresh one; the indices take
    // consecutive triples, leaving up to 2 trailing vertices unreferenced.
    const auto build = [&meshes] {
        RootPtr root = newRoot();
        int k = 0;
        for (const auto& data : meshes) {
            std::vector<std::uint32_t> idx;
            const std::uint32_t n = std::uint32_t(data.size() / 9);
            for (std::uint32_t v = 0; v + 2 < n; v += 3) idx.insert(idx.end(), {v, v + 1, v + 2});
            root->addRenderNode(render(std::to_string(k++).c_str(), data, idx));
        }
        return root;
    };
    const auto snapshot = [](const RootPtr& root) {
        std::vector<std::vector<float>> out;
        for (const auto& node : root->renderNodes) {
            auto& mesh = static_cast<model::RenderNode&>(*node);
            out.push_back(interleaved(mesh.getVertices()));
            // Indices are appended as floats; values below 2^24 convert exactly, so the byte
            // comparison also covers the indices.
            for (std::uint32_t v : mesh.getIndices().values) out.back().push_back(float(v));
        }
        return out;
    };

    // The sums of the node-by-node weld.
    std::uint32_t welded = 0, triangles = 0;
    {
        RootPtr root = build();
        for (const auto& node : root->renderNodes) {
            auto& mesh = static_cast<model::RenderNode&>(*node);
            // The sums come from welding each node on its own and then removing its degenerate
            // triangles.
            welded += weldMeshVertices(mesh.getVertices(), mesh.getIndices(), kT);
            triangles += mesh.removeDegenerateTriangles();
        }
    }

    RootPtr alone = build();
    const auto single = model::utils::weldVertices(*alone, kT);
    // Without workers, the pass must return exactly these sums.
    EXPECT_EQ(single, std::make_pair(welded, triangles));
    const auto expected = snapshot(alone);
    EXPECT_GT(welded, 10000u);

    // The same bytes whatever the number of workers.
    for (std::uint32_t workers : workerCounts()) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        startWorkers(workers);
        RootPtr pooled = build();
        EXPECT_EQ(model::utils::weldVertices(*pooled, kT), single);
        // The task system is stopped before the snapshot, and every worker count must give the
        // same counts and bytes as the run without workers.
        ko::TaskQueueManager::destroyInstance();
        const auto got = snapshot(pooled);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(sameFloats(got[k], expected[k])) << k;
    }
}

TEST_F(WeldPassTest, AFailingNodeIsNamedAndLeftAsItWas) {
    for (bool pool : {true, false}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        if (pool) ko::TaskQueueManager::createInstance();
        else ko::TaskQueueManager::destroyInstance();
        LogLines log;

        RootPtr root = newRoot();
        RenderPtr good = render("good", quad(0), {0, 1, 2, 3, 4, 5});
        RenderPtr bad = render("bad", quad(0), {0, 1, 2, 3, 4, 5});
        // Index 6 names no vertex of 6, so this node's weld fails.
        bad->getIndices().values.edit()[4] = 6;
        root->addRenderNode(good);
        root->addRenderNode(bad);
        try {
            model::utils::weldVertices(*root, kT);
            ADD_FAILURE() << "no exception";
        } catch (const ko::ExtException& e) {
            // The caller gets the node's name with the index error, and that error is logged
            // exactly once.
            EXPECT_STREQ(e.what(), "Can't weld vertices of node bad: invalid vector<bool> subscript");
        }
        EXPECT_EQ(log.count("Unhandled exception in RIDUDIVURUDEV: invalid vector<bool> subscript"), 1);
        // The good node was welded to 4 vertices, while the bad node keeps its 6 vertices and its
        // indices.
        EXPECT_EQ(good->getVertices().getNumVertices(), 4u);
        EXPECT_EQ(bad->getVertices().getNumVertices(), 6u);
        EXPECT_THAT(values(bad->getIndices()), ElementsAre(0, 1, 2, 3, 6, 5));
    }
}

// Blocks of 1 MiB and more are refused while the test's shortage lasts; the
// thread each refusal came from is counted.
std::thread::id g_caller;
// Atomic because the hook may run on worker threads.
std::atomic<int> g_refusedOnCaller{0}, g_refusedElsewhere{0};

void* refuseLargeBlocks(std::size_t bytes) {
    // Blocks under 1 MiB go to malloc; larger ones are counted by thread and refused with nullptr.
    if (bytes < (std::size_t(1) << 20)) return std::malloc(bytes);
    (std::this_thread::get_id() == g_caller ? g_refusedOnCaller : g_refusedElsewhere).fetch_add(1);
    return nullptr;
}

TEST_F(WeldPassTest, AShortageOfMemoryInAnyTaskReachesTheCallerAsItIs) {
    // A node whose index names no vertex comes first in the list; the one
    // that runs out of memory (on a worker, with the task system) decides.
    for (bool pool : {true, false}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        if (pool) ko::TaskQueueManager::createInstance();
        else ko::TaskQueueManager::destroyInstance();
        LogLines log;

        RootPtr root = newRoot();
        RenderPtr bad = render("bad", quad(0), {0, 1, 2, 3, 4, 5});
        bad->getIndices().values.edit()[4] = 6;
        std::vector<float> many = bigMesh(40000, 1);
        // The vertex count rounded down to a multiple of 3.
        std::vector<std::uint32_t> all(many.size() / kFull.stride() / 3 * 3);
        for (std::uint32_t k = 0; k < all.size(); ++k) all[k] = k;
        RenderPtr hungry = render("hungry", many, all);
        root->addRenderNode(bad);
        root->addRenderNode(hungry);
        g_caller = std::this_thread::get_id();
        g_refusedOnCaller = g_refusedElsewhere = 0;
        // The hook is cleared right after the call, so allocations made by the checks below are
        // not refused.
        ko::setMallocHook(&refuseLargeBlocks);
        EXPECT_THROW(model::utils::weldVertices(*root, kT), std::bad_alloc);
        ko::setMallocHook(nullptr);
        // With the task system every refusal must come from a worker; without it, from the calling
        // thread.
        EXPECT_GT((pool ? g_refusedElsewhere : g_refusedOnCaller).load(), 0);
        if (pool) {
            EXPECT_EQ(g_refusedOnCaller.load(), 0);
        }
        // The index failure is logged as before; the shortage is the caller's.
        EXPECT_EQ(log.count("Unhandled exception in RIDUDIVURUDEV: invalid vector<bool> subscript"), 1);
        // The memory shortage must reach the caller as std::bad_alloc, not through the log.
        EXPECT_EQ(log.count("Unhandled exception in RIDUDIVURUDEV: std::bad_alloc"), 0);
    }
}

}  // namespace
