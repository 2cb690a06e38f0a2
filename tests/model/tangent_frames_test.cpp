// Tangent frames: four-component tangents of a vertex set, and tangents with
// binormals from plain arrays.

#include "model/utils/TangentFrames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "ko/Exception.h"
#include "model/support/LeafHelpers.h"
#include "model/support/RecordBytes.h"

namespace {

using leaftest::data;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

// Arrays of one call of calcTangentsAndBinormals, positions three floats apart.
struct Frames {
    // Inputs of one call: positions are read stride floats apart, normals three and texture
    // coordinates two per vertex, as every case below lays them out.
    std::vector<float> positions, normals, texcoords;
    std::vector<std::uint32_t> indices;
    std::uint32_t vertexCount = 0;
    std::uint32_t stride = 3;
    std::vector<float> tangents, binormals;

    void run() {
        // Both outputs are filled with 7, which no component of a unit frame can be, so a test can
        // tell written entries from untouched ones.
        tangents.assign(vertexCount * 3, 7.0f);
        binormals.assign(vertexCount * 3, 7.0f);
        // The triangle count is indices.size() / 3, so six indices make two triangles and one or
        // two leftover indices are dropped.
        model::utils::calcTangentsAndBinormals(vertexCount, stride, static_cast<std::uint32_t>(indices.size() / 3),
                                               positions, normals, texcoords, indices, tangents, binormals);
    }
    std::vector<float> tangent(std::uint32_t v) const { return {&tangents[3 * v], &tangents[3 * v + 3]}; }
    std::vector<float> binormal(std::uint32_t v) const { return {&binormals[3 * v], &binormals[3 * v + 3]}; }
};

// The unit triangle in the xy plane facing +z, texture coordinates equal to x and y.
Frames unitTriangle() {
    Frames f;
    f.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    f.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    f.texcoords = {0, 0, 1, 0, 0, 1};
    f.indices = {0, 1, 2};
    f.vertexCount = 3;
    return f;
}

// Pointwise needs equal lengths, so a three-float result fails against an expectation of any other
// size; each float may be off by 1e-6.
MATCHER_P(Near, expected, "") {
    return ::testing::ExplainMatchResult(Pointwise(FloatNear(1e-6f), std::vector<float>(expected)), arg,
                                         result_listener);
}

TEST(CalcTangentsAndBinormals, FramesByCase) {
    struct Case {
        const char* what;
        Frames frames;
        std::vector<std::vector<float>> tangents, binormals;  // per vertex
    };
    // h is about 0.7071, a component of a unit vector halfway between two axes: x and -y sum to
    // (1, -1, 0), which normalises to (h, -h, 0).
    const float h = std::sqrt(0.5f);
    std::vector<Case> cases;
    // In every case but the mirrored one, the expected binormal is the normal crossed with the
    // tangent (here z × x = y); mirrored v expects its negation.
    cases.push_back({"unit triangle", unitTriangle(), {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}});
    {
        // v runs against y: the binormal turns to -y.
        Frames f = unitTriangle();
        // Vertex 1 gives ds1 = 1, dt1 = 0 and vertex 2 gives ds2 = 0, dt2 = -1, so ds1·dt2 −
        // ds2·dt1 = -1; the tangent stays +x.
        f.texcoords = {0, 0, 1, 0, 0, -1};
        cases.push_back({"mirrored v", f, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}}});
    }
    {
        // Collinear texture coordinates add nothing: every vertex falls back
        // to normal x (0, 1, 0), since ny squared is not above nz squared.
        Frames f = unitTriangle();
        // Here ds1 = dt1 = 1 and ds2 = dt2 = 2, so ds1·dt2 − ds2·dt1 = 0 and the triangle gives no
        // u direction.
        f.texcoords = {0, 0, 1, 1, 2, 2};
        cases.push_back({"collinear texture coordinates", f, {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}},
                         {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}}});
    }
    {
        // A normal along y falls back to normal x (0, 0, 1); vertex 3 is in no triangle.
        Frames f = unitTriangle();
        // The added vertex has normal +y; its expected binormal (0, 0, -1) is that normal crossed
        // with the tangent (1, 0, 0).
        f.positions.insert(f.positions.end(), {5, 5, 5});
        f.normals.insert(f.normals.end(), {0, 1, 0});
        f.texcoords.insert(f.texcoords.end(), {0, 0});
        f.vertexCount = 4;
        cases.push_back({"unused vertex", f, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                         {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}}});
    }
    {
        // Two triangles at vertex 0 whose u axes are x and y: the directions add up.
        Frames f;
        f.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0};
        f.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        f.texcoords = {0, 0, 1, 0, 0, 1, 1, 0};
        // Vertices 0 and 2 are in both triangles and sum +x and -y; vertex 1 is only in the first
        // and keeps +x, vertex 3 only in the second and keeps -y.
        f.indices = {0, 1, 2, 0, 2, 3};
        f.vertexCount = 4;
        // The second triangle (0, 2, 3) has its u axis along -y and its v axis along +y.
        cases.push_back({"accumulated", f, {{h, -h, 0}, {1, 0, 0}, {h, -h, 0}, {0, -1, 0}},
                         {{h, h, 0}, {0, 1, 0}, {h, h, 0}, {1, 0, 0}}});
    }
    {
        // Positions four floats apart; the fourth float is not read.
        Frames f = unitTriangle();
        // Vertex v starts at float 4v, so vertex 1 reads (1, 0, 0) from floats 4 to 6 and vertex 2
        // reads (0, 1, 0) from floats 8 to 10: the unit triangle again.
        f.positions = {0, 0, 0, 99, 1, 0, 0, -99, 0, 1, 0, 42};
        f.stride = 4;
        cases.push_back({"stride 4", f, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}});
    }
    {
        // The u direction (1, 0, 0) against the tilted normal (0.6, 0, 0.8).
        Frames f = unitTriangle();
        // Removing the normal part gives (1, 0, 0) − 0.6 · (0.6, 0, 0.8) = (0.64, 0, −0.48), which
        // normalises to (0.8, 0, −0.6).
        f.normals = {0.6f, 0, 0.8f, 0.6f, 0, 0.8f, 0.6f, 0, 0.8f};
        cases.push_back({"perpendicular to the normal", f, {{0.8f, 0, -0.6f}, {0.8f, 0, -0.6f}, {0.8f, 0, -0.6f}},
                         {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}});
    }
    {
        // A corner at the vertex count: the triangle is skipped, nothing is read or written past the arrays.
        Frames f = unitTriangle();
        // Triangle (0, 1, 3) names vertex 3 of three and is skipped; (2, 1, 0) is the unit
        // triangle wound the other way and still gives +x and +y.
        f.indices = {0, 1, 3, 2, 1, 0};
        f.texcoords = {0, 0, 1, 0, 0, 1};
        cases.push_back({"corner past the vertices", f, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}});
        Frames g = unitTriangle();
        // With the only triangle skipped, every vertex takes the same fallback as the collinear
        // case: tangent −x, binormal −y.
        g.indices = {0, 1, 0xFFFFFFFFu};
        cases.push_back({"only corners past the vertices", g, {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}},
                         {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}}});
    }
    for (Case& c : cases) {
        c.frames.run();
        // ASSERT_EQ returns from the test, so a case listing the wrong number of vertices also
        // stops every later case.
        ASSERT_EQ(c.tangents.size(), c.frames.vertexCount) << c.what;
        for (std::uint32_t v = 0; v < c.frames.vertexCount; ++v) {
            EXPECT_THAT(c.frames.tangent(v), Near(c.tangents[v])) << c.what << ", tangent of vertex " << v;
            EXPECT_THAT(c.frames.binormal(v), Near(c.binormals[v])) << c.what << ", binormal of vertex " << v;
        }
    }
}

// The normals cover each axis, a negative component and no zero component, so the fallback is
// checked away from the axis-aligned cases.
TEST(CalcTangentsAndBinormals, FallbackFramesAreUnitAndPerpendicular) {
    // Nothing accumulates (equal texture coordinates) for any of these normals.
    const std::vector<std::vector<float>> normals = {
        {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0.6f, 0.8f, 0}, {0.48f, 0.6f, 0.64f}, {0, -0.6f, 0.8f}};
    for (const auto& n : normals) {
        Frames f = unitTriangle();
        f.texcoords = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        f.normals = {n[0], n[1], n[2], n[0], n[1], n[2], n[0], n[1], n[2]};
        f.run();
        // All three vertices share the normal, so only vertex 0 is checked: unit lengths first,
        // then the three pairwise dot products.
        const std::vector<float> t = f.tangent(0), b = f.binormal(0);
        EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-6f);
        EXPECT_NEAR(b[0] * b[0] + b[1] * b[1] + b[2] * b[2], 1.0f, 1e-6f);
        EXPECT_NEAR(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0.0f, 1e-6f);
        EXPECT_NEAR(b[0] * n[0] + b[1] * n[1] + b[2] * n[2], 0.0f, 1e-6f);
        EXPECT_NEAR(b[0] * t[0] + b[1] * t[1] + b[2] * t[2], 0.0f, 1e-6f);
    }
}

// Each spoil leaves one input unfit for three vertices; after each throw the tangents still hold
// only 7s, so the checks run before any write.
TEST(CalcTangentsAndBinormals, ArraysTooShortAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        void (*spoil)(Frames&);
    } cases[] = {
        {"stride 2", [](Frames& f) { f.stride = 2; }},
        {"positions", [](Frames& f) { f.positions.pop_back(); }},
        {"normals", [](Frames& f) { f.normals.pop_back(); }},
        {"texture coordinates", [](Frames& f) { f.texcoords.pop_back(); }},
    };
    for (const Case& c : cases) {
        Frames f = unitTriangle();
        c.spoil(f);
        EXPECT_THROW(f.run(), std::invalid_argument) << c.what;
        EXPECT_THAT(f.tangents, ::testing::Each(7.0f)) << c.what;
    }
    Frames f = unitTriangle();
    // Eight binormal floats are one short of 3 × 3.
    std::vector<float> tangents(9, 7.0f), shortBinormals(8, 7.0f);
    EXPECT_THROW(model::utils::calcTangentsAndBinormals(3, 3, 1, f.positions, f.normals, f.texcoords, f.indices,
                                                        tangents, shortBinormals),
                 std::invalid_argument);
    // Two triangles are claimed over three indices, too few for that count.
    EXPECT_THROW(model::utils::calcTangentsAndBinormals(3, 3, 2, f.positions, f.normals, f.texcoords, f.indices,
                                                        tangents, tangents),
                 std::invalid_argument);
    EXPECT_THAT(tangents, ::testing::Each(7.0f));
    // No vertices and no triangles: nothing to read or write.
    model::utils::calcTangentsAndBinormals(0, 3, 0, {}, {}, {}, {}, {}, {});
}

// ---- four-component tangents of a vertex set --------------------------------

// The unit triangle with TEXCOORD1 along x and y and TEXCOORD2 along -x and y.
model::Vertices tangentVertices(std::uint8_t tangent0, std::uint8_t tangent1) {
    // The unit triangle with normals +z; a TANGENT attribute is added only for a non-zero
    // component count, filled with 9s so unwritten entries show.
    model::Vertices v = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}},
                                            {model::NORMAL0, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1}},
                                            {model::TEXCOORD1, 2, {0, 0, 1, 0, 0, 1}},
                                            {model::TEXCOORD2, 2, {0, 0, -1, 0, 0, 1}}});
    // The attribute is {data, components}: 3 × 4 = 12 floats for four components, 9 for three.
    if (tangent0) v.attributes()[model::TANGENT0] = {ko::vector<float>(3 * tangent0, 9.0f), tangent0};
    if (tangent1) v.attributes()[model::TANGENT1] = {ko::vector<float>(3 * tangent1, 9.0f), tangent1};
    return v;
}

TEST(CalcTangents, EachFourComponentTangentFromItsChannel) {
    // Going by the expectations, entry 1 set to 1 makes TANGENT0 follow TEXCOORD1, and entry 10
    // set to 2 makes TANGENT1 follow TEXCOORD2.
    model::TexCoordChannels channels;
    channels[1] = 1;
    channels[10] = 2;
    const model::Indices triangle = leaftest::indices({0, 1, 2});
    // Per vertex (x, y, z, w): alongX is tangent +x with w = −1; mirrored is −x with w = +1;
    // untouched3 is the 9 fill of a three-component attribute.
    const std::vector<float> alongX = {1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1};
    const std::vector<float> mirrored = {-1, 0, 0, 1, -1, 0, 0, 1, -1, 0, 0, 1};
    const std::vector<float> untouched3(9, 9.0f);
    struct Case {
        const char* what;
        std::uint8_t tangent0, tangent1;
        std::vector<float> expect0, expect1;  // empty: the attribute is absent
    } cases[] = {
        {"both", 4, 4, alongX, mirrored},
        {"TANGENT1 absent", 4, 0, alongX, {}},
        {"TANGENT0 absent", 0, 4, {}, mirrored},
        {"three components are left alone", 3, 4, untouched3, mirrored},
        {"neither has four", 3, 3, untouched3, untouched3},
    };
    for (const Case& c : cases) {
        model::Vertices v = tangentVertices(c.tangent0, c.tangent1);
        model::utils::calcTangents(channels, triangle, v);
        // An absent tangent attribute stays absent: calcTangents does not create it.
        if (c.expect0.empty())
            EXPECT_EQ(v.find(model::TANGENT0), nullptr) << c.what;
        else
            EXPECT_THAT(data(v, model::TANGENT0), ElementsAreArray(c.expect0)) << c.what;
        if (c.expect1.empty())
            EXPECT_EQ(v.find(model::TANGENT1), nullptr) << c.what;
        else
            EXPECT_THAT(data(v, model::TANGENT1), ElementsAreArray(c.expect1)) << c.what;
    }
}

TEST(CalcTangents, FailuresOfTheNamedSets) {
    const model::Indices triangle = leaftest::indices({0, 1, 2});
    model::TexCoordChannels channels;
    channels[1] = 1;
    channels[10] = 5;  // TEXCOORD5 is absent
    model::Vertices v = tangentVertices(4, 4);
    try {
        model::utils::calcTangents(channels, triangle, v);
        FAIL() << "missing set accepted";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Vertices don't have TEXCOORD5 attribute.");
    }
    // TANGENT0 was computed before the failure.
    EXPECT_EQ(data(v, model::TANGENT0)[0], 1.0f);

    // TANGENT1 is absent here, so the error reported is about NORMAL0, not TEXCOORD5.
    model::Vertices noNormals = tangentVertices(4, 0);
    noNormals.attributes().erase(model::NORMAL0);
    try {
        model::utils::calcTangents(channels, triangle, noNormals);
        FAIL() << "missing normals accepted";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Vertices don't have NORMAL0 attribute.");
    }

    model::Vertices shortTangents = tangentVertices(4, 0);
    // calcTangentsAndBinormals skips a corner past the vertex count, but calcTangents throws
    // std::out_of_range for one.
    EXPECT_THROW(model::utils::calcTangents(channels, leaftest::indices({0, 1, 3}), shortTangents), std::out_of_range);
}

// ---- the tangent of one channel --------------------------------------------

// One triangle in the z = 0 plane, normals +z, TANGENT0 with four
// components and TEXCOORD1, which channel entry 1 names; no TANGENT1.
struct TangentFixture : ::testing::Test {
    // TANGENT0 holds 3 vertices × 4 components = 12 floats of 9, so an entry still 9 after a run
    // was not written.
    model::Vertices vertices = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}},
                                                   {model::NORMAL0, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1}},
                                                   {model::TANGENT0, 4, std::vector<float>(12, 9.0f)},
                                                   {model::TEXCOORD1, 2, {0, 0, 1, 0, 0, 1}}});
    model::Indices indices = leaftest::indices({0, 1, 2});
    model::TexCoordChannels channels;

    // Two tests replace this entry with NO_TEXCOORD.
    TangentFixture() { channels[1] = 1; }
    void run() { model::utils::calcTangents(channels, indices, vertices); }
    const ko::vector<float>& tangents() { return vertices.getAttribute(model::TANGENT0).data; }
};

TEST_F(TangentFixture, UpTheUAxisWithNegativeHandedness) {
    run();
    EXPECT_THAT(tangents(), ElementsAre(1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1));
}

TEST_F(TangentFixture, MirroredTexCoordsFlipTheHandedness) {
    // Now ds1 = −1, dt1 = 0, ds2 = 0, dt2 = 1, so the determinant is −1 and the tangent becomes
    // −x; the fourth float flips to +1.
    vertices.getAttribute(model::TEXCOORD1).data = test::floats({0, 0, -1, 0, 0, 1});
    run();
    EXPECT_THAT(tangents(), ElementsAre(-1, 0, 0, 1, -1, 0, 0, 1, -1, 0, 0, 1));
}

TEST_F(TangentFixture, TangentIsMadePerpendicularToEachNormal) {
    // Vertex 0 keeps +z, vertex 1 gets +x, and for vertex 2 (1, 0, 0) − 0.6 · (0.6, 0, 0.8)
    // normalises to (0.8, 0, −0.6).
    vertices.getAttribute(model::NORMAL0).data = test::floats({0, 0, 1, 1, 0, 0, 0.6f, 0, 0.8f});
    run();
    const ko::vector<float>& t = tangents();
    EXPECT_THAT(ko::vector<float>(t.begin(), t.begin() + 4), ElementsAre(1, 0, 0, -1));
    // (1, 0, 0) against the normal (1, 0, 0) leaves nothing to normalise.
    EXPECT_THAT(ko::vector<float>(t.begin() + 4, t.begin() + 8), ElementsAre(0, 0, 0, -1));
    EXPECT_THAT(ko::vector<float>(t.begin() + 8, t.end()),
                Pointwise(FloatNear(1e-6f), test::floats({0.8f, 0, -0.6f, -1})));
}

TEST_F(TangentFixture, EqualTexCoordsSkipTheTriangle) {
    // All corners share one coordinate, so the determinant is 0 and all twelve 9s stay, the fourth
    // floats included.
    vertices.getAttribute(model::TEXCOORD1).data = test::floats({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    run();
    EXPECT_THAT(tangents(), ElementsAre(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9));
}

TEST_F(TangentFixture, LastTriangleWinsAtSharedCorners) {
    // A quad: the second triangle (1, 3, 2) has its u axis along -y.
    vertices.getAttribute(model::POSITION0).data = test::floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    // The quad has four vertices, so normals become 4 × 3 floats of +z and TANGENT0 4 × 4 floats
    // of 9 before the run.
    vertices.getAttribute(model::NORMAL0).data.assign(12, 0.0f);
    for (int i = 0; i < 4; ++i) vertices.getAttribute(model::NORMAL0).data.edit()[i * 3 + 2] = 1;
    vertices.getAttribute(model::TANGENT0).data.assign(16, 9.0f);
    vertices.getAttribute(model::TEXCOORD1).data = test::floats({0, 0, 1, 0, 0, 1, 0, 0});
    indices = leaftest::indices({0, 1, 2, 1, 3, 2});
    run();
    // Second triangle: e1 = (0, 1, 0), e2 = (-1, 1, 0); ds1 = -1, dt1 = 0, ds2 = -1, dt2 = 1.
    const ko::vector<float> second = test::floats({0, -1, 0, 1});
    const ko::vector<float>& t = tangents();
    // Vertex 0 is only in the first triangle; vertices 1 and 2 take the second triangle's value
    // instead of a sum, unlike calcTangentsAndBinormals.
    EXPECT_THAT(ko::vector<float>(t.begin(), t.begin() + 4), ElementsAre(1, 0, 0, -1));
    for (int v : {1, 2, 3})
        EXPECT_THAT(ko::vector<float>(t.begin() + v * 4, t.begin() + v * 4 + 4), ElementsAreArray(second)) << v;
}

TEST_F(TangentFixture, NoTriangleLooksAtNothing) {
    // With no triangles the unused channel is never looked up, so the run neither throws nor
    // writes.
    channels[1] = model::NO_TEXCOORD;
    indices.values.clear();
    run();
    EXPECT_EQ(tangents()[0], 9.0f);
}

TEST_F(TangentFixture, MissingAttributesAreNamed) {
    struct Case {
        std::uint32_t erase;
        const char* message;
    };
    for (const Case& c : {Case{model::NORMAL0, "Vertices don't have NORMAL0 attribute."},
                          Case{model::TEXCOORD1, "Vertices don't have TEXCOORD1 attribute."}}) {
        // Each case is undone from the copy, so the TEXCOORD1 case still has NORMAL0 and fails
        // only on the set it lost.
        model::Vertices saved = vertices;
        vertices.attributes().erase(static_cast<model::VertexSemantic>(c.erase));
        try {
            run();
            ADD_FAILURE() << c.message;
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        vertices = saved;
    }
}

TEST_F(TangentFixture, UnusedChannelNamesNoTexCoordSet) {
    // An unused entry must not wrap around to another attribute (BINORMAL0 here).
    vertices.attributes()[model::BINORMAL0] = {test::floats({0, 0, 1, 0, 0, 1}), 2};
    channels[1] = model::NO_TEXCOORD;
    try {
        run();
        FAIL() << "unused channel accepted";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Vertices don't have UnknownSemantic attribute.");
    }
    // The throw comes before any write to TANGENT0.
    EXPECT_EQ(tangents()[0], 9.0f);
}

TEST_F(TangentFixture, IndexPastTheVerticesThrows) {
    indices = leaftest::indices({0, 1, 3});
    EXPECT_THROW(run(), std::out_of_range);
}

}  // namespace
