/*
 * Checks the model::utils vertex helpers on small hand-built vertex sets: the normal matrix,
 * moving positions, normals and tangents of one link, bounds per link, relinking, degenerate
 * triangles, tangent generation and grouping triangles by a damage value. Most cases build
 * Vertices with withAttributes and index lists with triangles, run one operation and compare every
 * float or index. The tangent cases share a one-triangle fixture whose TANGENT0 starts as all 9s,
 * so any slot a case expects untouched must still read 9. Errors are checked by exception type
 * and, where the calculator names a problem, by the exact message.
 */
#include "model/utils/VertexUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

#include "ko/Exception.h"
#include "model/support/RecordBytes.h"

namespace {

using model::Indices;
using test::floats;
using model::TexCoordChannels;
using model::VertexFormat;
using model::Vertices;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

// Counts are set in the format before construction and data is assigned afterwards unchecked, so
// an attribute can be made shorter than the positions.
Vertices withAttributes(std::initializer_list<std::pair<std::uint32_t, ko::vector<float>>> attrs,
                        std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> counts) {
    VertexFormat f;
    for (auto [id, n] : counts) f[id] = n;
    Vertices v(f);
    for (const auto& [id, data] : attrs) v.getAttribute(id).data = data;
    return v;
}

// Copies the given indices in order into a fresh Indices; the tangent calculator walks the values
// three at a time as triangles.
Indices triangles(std::initializer_list<std::uint32_t> values) {
    Indices i;
    i.values.assign(values.begin(), values.end());
    return i;
}

// Reads expected in row-major order, nine values, against the upper-left 3x3 block only.
void expectUpper3x3(const osg::Matrixd& m, std::initializer_list<double> expected, double tol = 1e-12) {
    auto it = expected.begin();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c, ++it) EXPECT_NEAR(m(r, c), *it, tol) << "entry " << r << "," << c;
}

// ---- normal matrix -------------------------------------------------------

TEST(CalcNormalMatrix, ScalesAreRemovedByOrthoNormalisation) {
    for (const osg::Matrixd& m : {osg::Matrixd::scale(2, 2, 2), osg::Matrixd::scale(2, 3, 0.5)}) {
        osg::Matrixd out;
        EXPECT_TRUE(model::utils::calcNormalMatrix(m, out));
        expectUpper3x3(out, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    }
}

TEST(CalcNormalMatrix, ShearGivesTheInverseTransposeOfTheNormalisedMatrix) {
    // Rows (1, 0, 0), (1, 1, 0), (0, 0, 1): the first column normalises to (1, 1, 0) / sqrt 2.
    osg::Matrixd m(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    osg::Matrixd out;
    ASSERT_TRUE(model::utils::calcNormalMatrix(m, out));
    const double s = std::sqrt(2.0);
    // The normalised rows are (1/sqrt 2, 0, 0), (1/sqrt 2, 1, 0), (0, 0, 1). The inverse rows
    // (sqrt 2, 0, 0), (-1, 1, 0), (0, 0, 1), once transposed, are the expected values.
    expectUpper3x3(out, {s, -1, 0, 0, 1, 0, 0, 0, 1});
    // A direction in the plane of a normal stays perpendicular to it after the
    // plane goes through the normalised matrix and the normal through out.
    osg::Matrixd a;
    a.orthoNormalize(m);
    const osg::Vec3d n(0.3, -0.8, 0.5), t(0.8, 0.3, 0.0);
    ASSERT_NEAR(n * t, 0.0, 1e-12);
    // With row vectors the product reduces to t times n only when out is the inverse transpose of
    // a.
    EXPECT_NEAR(osg::Matrixd::transform3x3(t, a) * osg::Matrixd::transform3x3(n, out), 0.0, 1e-12);
}

TEST(CalcNormalMatrix, SingularMatrixGivesZerosAndKeepsTheRest) {
    // Third column (0, 0, 0), the others unit.
    osg::Matrixd m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    osg::Matrixd out = osg::Matrixd::translate(4, 5, 6);
    EXPECT_FALSE(model::utils::calcNormalMatrix(m, out));
    expectUpper3x3(out, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0);
    // The translation row survives the failed call, so only the 3x3 block is overwritten.
    EXPECT_EQ(out(3, 0), 4.0);
    EXPECT_EQ(out(3, 2), 6.0);
    EXPECT_EQ(out(3, 3), 1.0);
}

// ---- transform, bounds, relink -------------------------------------------

TEST(VerticesTransform, TranslatesOnlyTheLinkAndKeepsUnitNormals) {
    Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 0.0f, 1, 1, 1, 1.0f, 2, 2, 2, 0.6f})},
                                 {model::NORMAL0, floats({0, 0, 1, 0, 0, 1, 0, 0, 1})}},
                                {{model::POSITION0, 4}, {model::NORMAL0, 3}});
    // The fourth component picks the link: only vertex 1 (1.0) moves, while 0.0 and 0.6 do not
    // count as link 1.
    v.transform(osg::Matrixd::translate(1, 2, 3), 1);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data,
                ElementsAre(0, 0, 0, 0.0f, 2, 3, 4, 1.0f, 3, 4, 5, 0.6f));
    EXPECT_THAT(v.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 1, 0, 0, 1, 0, 0, 1));
}

TEST(VerticesTransform, QuarterTurnMovesPointsAndDirections) {
    const osg::Matrixd turn(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Vertices v = withAttributes({{model::POSITION0, floats({1, 0, 0, 0})},
                                 {model::NORMAL0, floats({2, 0, 0})},  // normalised on the way
                                 {model::TANGENT0, floats({0, 1, 0, -1})},
                                 {model::POSITION1, floats({1, 0, 0})},
                                 {model::TEXCOORD0, floats({1, 0})}},
                                {{model::POSITION0, 4}, {model::NORMAL0, 3}, {model::TANGENT0, 4},
                                 {model::POSITION1, 3}, {model::TEXCOORD0, 2}});
    // The quarter turn maps (1, 0, 0) to (0, 1, 0). The z = 5 shift reaches both position
    // attributes but not the directions.
    v.transform(turn * osg::Matrixd::translate(0, 0, 5), 0);
    const float eps = 1e-6f;
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, Pointwise(FloatNear(eps), floats({0, 1, 5, 0})));
    EXPECT_THAT(v.getAttribute(model::NORMAL0).data, Pointwise(FloatNear(eps), floats({0, 1, 0})));
    // The handedness of a four-component tangent stays.
    EXPECT_THAT(v.getAttribute(model::TANGENT0).data, Pointwise(FloatNear(eps), floats({-1, 0, 0, -1})));
    EXPECT_THAT(v.getAttribute(model::POSITION1).data, Pointwise(FloatNear(eps), floats({0, 1, 5})));
    EXPECT_THAT(v.getAttribute(model::TEXCOORD0).data, ElementsAre(1, 0));
}

TEST(VerticesTransform, ThreeComponentPositionsMoveWhateverTheLink) {
    Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 1, 1, 1})}}, {{model::POSITION0, 3}});
    // Three-component positions carry no link, so every vertex moves whatever link is asked for.
    v.transform(osg::Matrixd::translate(1, 0, 0), 7);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(1, 0, 0, 2, 1, 1));
}

TEST(VerticesTransform, SingularMatrixZeroesNormals) {
    Vertices v = withAttributes({{model::POSITION0, floats({1, 2, 3})}, {model::NORMAL0, floats({0, 0, 1})}},
                                {{model::POSITION0, 3}, {model::NORMAL0, 3}});
    // A zero z scale leaves no usable normal matrix, so the normal comes back as zeros while the
    // position is flattened.
    v.transform(osg::Matrixd::scale(1, 1, 0), 0);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(1, 2, 0));
    EXPECT_THAT(v.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 0));
}

TEST(VerticesTransform, ShortNormalsAreRefusedBeforeAnythingMoves) {
    Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 1, 1, 1})}, {model::NORMAL0, floats({0, 0, 1})}},
                                {{model::POSITION0, 3}, {model::NORMAL0, 3}});
    // The normal count is checked against the linked positions before any position is written.
    EXPECT_THROW(v.transform(osg::Matrixd::translate(1, 0, 0), 0), std::out_of_range);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(0, 0, 0, 1, 1, 1));
}

TEST(VerticesTransform, ShortNormalsSufficeWhenTheLinkEndsBeforeThem) {
    Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 1})},
                                 {model::NORMAL0, floats({3, 0, 0})}},
                                {{model::POSITION0, 4}, {model::NORMAL0, 3}});
    // Only vertex 0 is in link 0, so its single normal suffices and is normalised from (3, 0, 0)
    // to (1, 0, 0).
    v.transform(osg::Matrixd::translate(1, 0, 0), 0);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(1, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 1));
    EXPECT_THAT(v.getAttribute(model::NORMAL0).data, ElementsAre(1, 0, 0));
    // Link 1 covers vertices 1 and 2, which have no normals, so this throws and keeps the earlier
    // result.
    EXPECT_THROW(v.transform(osg::Matrixd::translate(1, 0, 0), 1), std::out_of_range);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(1, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 1));
}

TEST(VerticesTransform, NoPositionsOrOddComponentsChangeNothing) {
    Vertices noPos = withAttributes({{model::NORMAL0, floats({0, 0, 1})}}, {{model::NORMAL0, 3}});
    noPos.transform(osg::Matrixd::rotate(1.0, 0, 1, 0), 0);
    EXPECT_THAT(noPos.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 1));
    Vertices pos2 = withAttributes({{model::POSITION0, floats({1, 2})}, {model::NORMAL0, floats({0, 0, 1})}},
                                   {{model::POSITION0, 2}, {model::NORMAL0, 3}});
    // Two-component positions stop the whole transform, normals included.
    pos2.transform(osg::Matrixd::rotate(1.0, 0, 1, 0), 0);
    EXPECT_THAT(pos2.getAttribute(model::POSITION0).data, ElementsAre(1, 2));
    EXPECT_THAT(pos2.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 1));
}

TEST(VerticesBounds, PerLink) {
    const Vertices v = withAttributes(
        {{model::POSITION0, floats({0, 0, 0, 0, -1, 5, 2, 1, 3, -2, 7, 1.2f})}}, {{model::POSITION0, 4}});
    // Link 1.2 on vertex 2 counts as link 1, so the box spans vertices 1 and 2: min (-1, -2, 2),
    // max (3, 5, 7).
    const model::BoundingBox link1 = Vertices::getLinkBounds(v, 1);
    EXPECT_EQ(link1, (model::BoundingBox{-1, -2, 2, 3, 5, 7}));
    EXPECT_TRUE(link1.isSet());
    // An empty link yields the unset default box, with FLT_MAX minima and -FLT_MAX maxima.
    EXPECT_EQ(Vertices::getLinkBounds(v, 4), model::BoundingBox());
    EXPECT_FALSE(model::BoundingBox().isSet());
    EXPECT_EQ(model::BoundingBox().minX, FLT_MAX);
    EXPECT_EQ(model::BoundingBox().maxZ, -FLT_MAX);

    const Vertices all = withAttributes({{model::POSITION0, floats({0, 0, 0, 1, 2, 3})}}, {{model::POSITION0, 3}});
    EXPECT_EQ(Vertices::getLinkBounds(all, 9), (model::BoundingBox{0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(Vertices::getLinkBounds(Vertices(), 0), model::BoundingBox());
}

TEST(VerticesRelink, RenumbersOneLink) {
    Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 0.0f, 0, 0, 0, 0.3f, 0, 0, 0, 1.0f})}},
                                {{model::POSITION0, 4}});
    // 0.0 and 0.3 both read as link 0 and become 2, while 1.0 stays.
    v.relinkPositions(0, 2);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1));
    Vertices three = withAttributes({{model::POSITION0, floats({0, 0, 0})}}, {{model::POSITION0, 3}});
    three.relinkPositions(0, 2);
    EXPECT_THAT(three.getAttribute(model::POSITION0).data, ElementsAre(0, 0, 0));
}

// ---- degenerate triangles -------------------------------------------------

TEST(IsDegenerateTriangle, Cases) {
    struct Case {
        const char* what;
        std::uint32_t a, b, c;
        ko::vector<float> positions;
        bool degenerate;
    };
    // With tolerance 1e-4, each of b and c is compared with a on x and y. Two points 0.00018 apart
    // still pass, and z alone decides nothing.
    const Case cases[] = {
        {"x and y flat", 0, 1, 2, floats({0, 0, 0, 0, 0, 5, 0, 0.00005f, 9}), true},
        {"diagonal line", 0, 1, 2, floats({0, 0, 0, 1, 1, 0, 2, 2, 0}), false},
        {"only z flat", 0, 1, 2, floats({0, 0, 0, 1, 0, 0, 0, 1, 0}), false},
        {"all flat", 0, 1, 2, floats({1, 1, 1, 1, 1, 1, 1, 1, 1}), true},
        {"just outside the tolerance", 0, 1, 2, floats({0, 0, 0, 0, 0.0002f, 5, 0, 0, 9}), false},
        {"b and c compared with a only", 0, 1, 2, floats({0, 0, 0, 0, 0.00009f, 5, 0, -0.00009f, 9}), true},
        {"repeated index", 3, 3, 7, floats({}), true},
        {"repeated first and last", 1, 0, 1, floats({}), true},
    };
    // The repeated-index cases have empty positions, so the index comparison must answer before
    // any position is read.
    for (const Case& c : cases) {
        const Vertices v = withAttributes({{model::POSITION0, c.positions}}, {{model::POSITION0, 3}});
        EXPECT_EQ(model::utils::isDegenerateTriangle(c.a, c.b, c.c, v, 1e-4f), c.degenerate) << c.what;
    }
    // Vertices with no POSITION0 give false instead of throwing.
    EXPECT_FALSE(model::utils::isDegenerateTriangle(0, 1, 2, Vertices(), 1e-4f));
}

TEST(IsDegenerateTriangle, VertexNumbersAreChecked) {
    const Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 1, 0, 0})}}, {{model::POSITION0, 3}});
    EXPECT_THROW(model::utils::isDegenerateTriangle(0, 1, 2, v, 1e-4f), std::out_of_range);
}

// ---- tangents -------------------------------------------------------------

struct TangentFixture : ::testing::Test {
    // One triangle in the z = 0 plane, normals +z, TEXCOORD1 named by channel entry 1.
    Vertices vertices = withAttributes({{model::POSITION0, floats({0, 0, 0, 1, 0, 0, 0, 1, 0})},
                                        {model::NORMAL0, floats({0, 0, 1, 0, 0, 1, 0, 0, 1})},
                                        {model::TANGENT0, floats({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9})},
                                        {model::TEXCOORD1, floats({0, 0, 1, 0, 0, 1})}},
                                       {{model::POSITION0, 3},
                                        {model::NORMAL0, 3},
                                        {model::TANGENT0, 4},
                                        {model::TEXCOORD1, 2}});
    // The corners are (0, 0, 0), (1, 0, 0) and (0, 1, 0) with uv (0, 0), (1, 0) and (0, 1), so the
    // triangle's u axis runs along +x.
    Indices indices = triangles({0, 1, 2});
    TexCoordChannels channels;

    // Entry 1 of the channel table names texture set 1, which is where run() reads its uv by
    // default.
    TangentFixture() { channels[1] = 1; }
    // A fresh TangentCalculator is built on every call over the fixture's current members, so
    // edits a test makes beforehand take effect.
    void run(std::int32_t entry = 1) { model::TangentCalculator(channels, vertices, indices).calculate(model::TANGENT0, entry); }
    const ko::vector<float>& tangents() { return vertices.getAttribute(model::TANGENT0).data; }
};

TEST_F(TangentFixture, UpTheUAxisWithNegativeHandedness) {
    run();
    // Worked example: e1 = (1, 0, 0), e2 = (0, 1, 0), ds1 = 1, dt1 = 0, ds2 = 0, dt2 = 1. Every
    // corner gets tangent (1, 0, 0), and the fourth component reads -1 in this convention.
    EXPECT_THAT(tangents(), ElementsAre(1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1));
}

TEST_F(TangentFixture, MirroredTexCoordsFlipTheHandedness) {
    // The second corner's u becomes -1, so ds1 = -1, which reverses both the tangent direction and
    // the handedness sign.
    vertices.getAttribute(model::TEXCOORD1).data = floats({0, 0, -1, 0, 0, 1});
    run();
    EXPECT_THAT(tangents(), ElementsAre(-1, 0, 0, 1, -1, 0, 0, 1, -1, 0, 0, 1));
}

TEST_F(TangentFixture, TangentIsMadePerpendicularToEachNormal) {
    vertices.getAttribute(model::NORMAL0).data = floats({0, 0, 1, 1, 0, 0, 0.6f, 0, 0.8f});
    run();
    const ko::vector<float>& t = tangents();
    // The normal (0, 0, 1) is already perpendicular to (1, 0, 0), so the first corner keeps it.
    EXPECT_THAT(ko::vector<float>(t.begin(), t.begin() + 4), ElementsAre(1, 0, 0, -1));
    // (1, 0, 0) against the normal (1, 0, 0) leaves nothing to normalise.
    EXPECT_THAT(ko::vector<float>(t.begin() + 4, t.begin() + 8), ElementsAre(0, 0, 0, -1));
    // Worked example: (1, 0, 0) has 0.6 along the normal (0.6, 0, 0.8). Removing that part leaves
    // (0.64, 0, -0.48), whose length 0.8 normalises it to (0.8, 0, -0.6).
    EXPECT_THAT(ko::vector<float>(t.begin() + 8, t.end()), Pointwise(FloatNear(1e-6f), floats({0.8f, 0, -0.6f, -1})));
}

TEST_F(TangentFixture, EqualTexCoordsSkipTheTriangle) {
    vertices.getAttribute(model::TEXCOORD1).data = floats({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    // All corners share one uv, so both uv edges are zero and the triangle is skipped; even the
    // fourth components keep 9.
    run();
    EXPECT_THAT(tangents(), ElementsAre(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9));
}

TEST_F(TangentFixture, LastTriangleWinsAtSharedCorners) {
    // A quad: the second triangle (1, 3, 2) has its u axis along -y.
    vertices.getAttribute(model::POSITION0).data = floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    vertices.getAttribute(model::NORMAL0).data.assign(12, 0.0f);
    for (int i = 0; i < 4; ++i) vertices.getAttribute(model::NORMAL0).data.edit()[i * 3 + 2] = 1;
    vertices.getAttribute(model::TANGENT0).data.assign(16, 9.0f);
    vertices.getAttribute(model::TEXCOORD1).data = floats({0, 0, 1, 0, 0, 1, 0, 0});
    indices = triangles({0, 1, 2, 1, 3, 2});
    run();
    // Second triangle: e1 = (0, 1, 0), e2 = (-1, 1, 0); ds1 = -1, dt1 = 0, ds2 = -1, dt2 = 1.
    const ko::vector<float> second = floats({0, -1, 0, 1});
    const ko::vector<float>& t = tangents();
    // Vertex 0 only sees the first triangle. Vertices 1 and 2 are overwritten by the second
    // triangle rather than averaged, and vertex 3 only sees the second.
    EXPECT_THAT(ko::vector<float>(t.begin(), t.begin() + 4), ElementsAre(1, 0, 0, -1));
    for (int v : {1, 2, 3}) EXPECT_THAT(ko::vector<float>(t.begin() + v * 4, t.begin() + v * 4 + 4), ElementsAreArray(second)) << v;
}

TEST_F(TangentFixture, ChannelEntryPastTheTable) {
    try {
        run(13);
        FAIL() << "entry 13 accepted";
    } catch (const std::out_of_range& e) {
        // The message is the channel table's own range error, so the entry is rejected at lookup.
        EXPECT_STREQ(e.what(), "ko::array: index out of range");
    }
    // A negative entry is refused the same way.
    EXPECT_THROW(run(-1), std::out_of_range);
    indices.values.clear();
    run(13);  // no triangle, nothing looked at
    // With no triangles the bad entry goes unnoticed and the sentinel stays.
    EXPECT_EQ(tangents()[0], 9.0f);
}

TEST_F(TangentFixture, MissingAttributesAreNamed) {
    struct Case {
        std::uint32_t erase;
        const char* message;
    };
    for (const Case& c : {Case{model::NORMAL0, "Vertices don't have NORMAL0 attribute."},
                          Case{model::TEXCOORD1, "Vertices don't have TEXCOORD1 attribute."}}) {
        // Restoring the copy after each case means the next case lacks only its own attribute.
        // ADD_FAILURE, unlike FAIL, lets the loop reach that restore.
        Vertices saved = vertices;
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
    vertices.attributes()[model::BINORMAL0] = {floats({0, 0, 1, 0, 0, 1}), 2};
    // BINORMAL0 now holds three two-component entries, so reading it would quietly succeed;
    // marking entry 1 unused must still produce an error.
    channels[1] = model::NO_TEXCOORD;
    try {
        run();
        FAIL() << "unused channel accepted";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Vertices don't have UnknownSemantic attribute.");
    }
    // The throw comes before any tangent is written.
    EXPECT_EQ(tangents()[0], 9.0f);
}

TEST_F(TangentFixture, IndexPastTheVerticesThrows) {
    indices = triangles({0, 1, 3});
    // Index 3 names a fourth vertex that no attribute holds.
    EXPECT_THROW(run(), std::out_of_range);
}

// ---- damage groups --------------------------------------------------------

TEST(GroupTriangleByDamageArgument, GroupsBySharedTruncatedValue) {
    // COLOR2 has one component per vertex and is read as a damage value truncated toward zero:
    // 2.9, 2.1 and 2.5 give 2, 3.0 gives 3, and -0.5, 0.4 and 0.0 give 0.
    const Vertices v = withAttributes({{model::COLOR2, floats({2.9f, 2.1f, 2.5f, 3.0f, 3.0f, -0.5f, 0.4f, 0.0f})}},
                                      {{model::COLOR2, 1}});
    model::utils::DamageGroups groups;
    // Each call of the returned step files one triangle into groups, which the assertions below
    // read afterwards.
    const auto step = model::utils::groupTriangleByDamageArgument(groups, v);
    step(0, 1, 2);  // 2, 2, 2
    step(0, 3, 4);  // 2, 3, 3: no group
    step(5, 6, 7);  // -0.5, 0.4 and 0.0 all truncate to 0
    step(2, 1, 0);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.mixedTriangles, 1u);
    // In the order of each value's first triangle.
    EXPECT_EQ(groups.begin()->first, 2);
    EXPECT_EQ(std::next(groups.begin())->first, 0);
    // Indices are kept in call order, so the repeated triangle is appended reversed rather than
    // merged with the first.
    EXPECT_THAT(groups.at(2).values, ElementsAre(0, 1, 2, 2, 1, 0));
    EXPECT_EQ(groups.at(2).type, model::PRIMITIVE_TRIANGLE_LIST);
    EXPECT_THAT(groups.at(0).values, ElementsAre(5, 6, 7));
    // Index 8 is past the eight stored COLOR2 values.
    EXPECT_THROW(step(0, 1, 8), std::out_of_range);

    const Vertices noDamage = withAttributes({{model::POSITION0, floats({0, 0, 0})}}, {{model::POSITION0, 3}});
    model::utils::DamageGroups none;
    // Without COLOR2 the functor files nothing and counts nothing, not even a mixed triangle.
    model::utils::GroupTriangleByDamageArgument{&none, &noDamage}(0, 0, 0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.mixedTriangles, 0u);
    EXPECT_THROW(none.at(0), std::out_of_range);

    // Out-of-range and NaN values truncate to INT32_MIN, which is a value like any other.
    const Vertices extreme = withAttributes({{model::COLOR2, floats({NAN, 3e9f, -3e9f, 2147483520.0f})}},
                                            {{model::COLOR2, 1}});
    model::utils::DamageGroups odd;
    const auto oddStep = model::utils::groupTriangleByDamageArgument(odd, extreme);
    // NaN, 3e9 and -3e9 all truncate to INT32_MIN, so this triangle forms the single group.
    oddStep(0, 1, 2);
    // 2147483520.0f lies inside the int32 range and keeps its own value, so against vertex 0's
    // INT32_MIN the triangle counts as mixed.
    oddStep(3, 3, 0);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_THAT(odd.at(INT32_MIN).values, ElementsAre(0, 1, 2));
    // Only the second triangle is mixed, and it adds no group.
    EXPECT_EQ(odd.mixedTriangles, 1u);
}

}  // namespace
