/*
 * Checks, through GoogleTest cases, how the vertex geometry helpers treat small hand-built vertex
 * sets: the normal matrix derived from a transform, moving the positions, normals and tangents of
 * one link, bounds per link, relinking, and the degenerate-triangle test. Each case builds its
 * Vertices with withAttributes, runs one operation and compares every resulting float.
 * Four-component positions carry a link number in their last component, and three-component
 * positions belong to every link.
 */
#include "model/VertexGeometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "ko/Exception.h"
#include "model/support/RecordBytes.h"

namespace {

using test::floats;
using model::VertexFormat;
using model::Vertices;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;

// Component counts go into the format before the Vertices are built, and each data array is
// overwritten afterwards without checking its length against the count, which lets cases make
// attributes shorter than the positions.
Vertices withAttributes(std::initializer_list<std::pair<std::uint32_t, ko::vector<float>>> attrs,
                        std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> counts) {
    VertexFormat f;
    for (auto [id, n] : counts) f[id] = n;
    Vertices v(f);
    for (const auto& [id, data] : attrs) v.getAttribute(id).data = data;
    return v;
}

// Reads expected in row-major order against the upper-left 3x3 block, so it needs nine values; the
// translation row and fourth column are left to the caller.
void expectUpper3x3(const osg::Matrixd& m, std::initializer_list<double> expected, double tol = 1e-12) {
    auto it = expected.begin();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c, ++it) EXPECT_NEAR(m(r, c), *it, tol) << "entry " << r << "," << c;
}

// ---- normal matrix -------------------------------------------------------

TEST(CalcNormalMatrix, ScalesAreRemovedByOrthoNormalisation) {
    // Uniform and non-uniform scales both give identity, because orthonormalisation brings each
    // scaled axis back to unit length and leaves nothing for the inverse transpose to undo.
    for (const osg::Matrixd& m : {osg::Matrixd::scale(2, 2, 2), osg::Matrixd::scale(2, 3, 0.5)}) {
        osg::Matrixd out;
        EXPECT_TRUE(model::calcNormalMatrix(m, out));
        expectUpper3x3(out, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    }
}

TEST(CalcNormalMatrix, ShearGivesTheInverseTransposeOfTheNormalisedMatrix) {
    // Rows (1, 0, 0), (1, 1, 0), (0, 0, 1): the first column normalises to (1, 1, 0) / sqrt 2.
    osg::Matrixd m(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    osg::Matrixd out;
    ASSERT_TRUE(model::calcNormalMatrix(m, out));
    const double s = std::sqrt(2.0);
    // Worked example: the normalised rows are (1/sqrt 2, 0, 0), (1/sqrt 2, 1, 0), (0, 0, 1). The
    // inverse has rows (sqrt 2, 0, 0), (-1, 1, 0), (0, 0, 1), and transposing it gives the
    // expected rows.
    expectUpper3x3(out, {s, -1, 0, 0, 1, 0, 0, 0, 1});
    // A direction in the plane of a normal stays perpendicular to it after the
    // plane goes through the normalised matrix and the normal through out.
    osg::Matrixd a;
    a.orthoNormalize(m);
    const osg::Vec3d n(0.3, -0.8, 0.5), t(0.8, 0.3, 0.0);
    ASSERT_NEAR(n * t, 0.0, 1e-12);
    // transform3x3 multiplies the vector as a row on the left, so the dot product is t a times the
    // transpose of n out, which reduces to t times n only if out is the inverse transpose of a.
    EXPECT_NEAR(osg::Matrixd::transform3x3(t, a) * osg::Matrixd::transform3x3(n, out), 0.0, 1e-12);
}

TEST(CalcNormalMatrix, SingularMatrixGivesZerosAndKeepsTheRest) {
    // Third column (0, 0, 0), the others unit.
    osg::Matrixd m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    osg::Matrixd out = osg::Matrixd::translate(4, 5, 6);
    EXPECT_FALSE(model::calcNormalMatrix(m, out));
    expectUpper3x3(out, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0);
    // The translation row of the starting matrix survives the failed call, so only the 3x3 block
    // is written.
    EXPECT_EQ(out(3, 0), 4.0);
    EXPECT_EQ(out(3, 2), 6.0);
    EXPECT_EQ(out(3, 3), 1.0);
}

// ---- transform, bounds, relink -------------------------------------------

TEST(VerticesTransform, TranslatesOnlyTheLinkAndKeepsUnitNormals) {
    Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 0.0f, 1, 1, 1, 1.0f, 2, 2, 2, 0.6f})},
                                 {model::NORMAL0, floats({0, 0, 1, 0, 0, 1, 0, 0, 1})}},
                                {{model::POSITION0, 4}, {model::NORMAL0, 3}});
    // Link 1 selects by the fourth component, so only vertex 1 (1.0) moves. Vertex 0 (0.0) and
    // vertex 2 (0.6) stay, and no fourth component is altered.
    v.transform(osg::Matrixd::translate(1, 2, 3), 1);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(0, 0, 0, 0.0f, 2, 3, 4, 1.0f, 3, 4, 5, 0.6f));
    EXPECT_THAT(v.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 1, 0, 0, 1, 0, 0, 1));
}

TEST(VerticesTransform, QuarterTurnMovesPointsAndDirections) {
    const osg::Matrixd turn(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Vertices v = withAttributes({{model::POSITION0, floats({1, 0, 0, 0})},
                                 {model::NORMAL0, floats({2, 0, 0})},  // normalised on the way
                                 {model::TANGENT0, floats({0, 1, 0, -1})},
                                 {model::POSITION1, floats({1, 0, 0})},
                                 {model::TEXCOORD0, floats({1, 0})}},
                                {{model::POSITION0, 4},
                                 {model::NORMAL0, 3},
                                 {model::TANGENT0, 4},
                                 {model::POSITION1, 3},
                                 {model::TEXCOORD0, 2}});
    // The rows are (0, 1, 0), (-1, 0, 0), (0, 0, 1), so the row vector (1, 0, 0) becomes (0, 1,
    // 0). The translation then adds z = 5 to points but not to the normal or tangent.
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
    // Link 7 would match nothing with four components, but three-component positions have no link,
    // so both points move by x + 1.
    v.transform(osg::Matrixd::translate(1, 0, 0), 7);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(1, 0, 0, 2, 1, 1));
}

TEST(VerticesTransform, SingularMatrixZeroesNormals) {
    Vertices v = withAttributes({{model::POSITION0, floats({1, 2, 3})}, {model::NORMAL0, floats({0, 0, 1})}},
                                {{model::POSITION0, 3}, {model::NORMAL0, 3}});
    // Flattening z makes the normal matrix singular, so the positions get z = 0 while the normal
    // takes the zeroed 3x3 block.
    v.transform(osg::Matrixd::scale(1, 1, 0), 0);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(1, 2, 0));
    EXPECT_THAT(v.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 0));
}

TEST(VerticesTransform, ShortNormalsAreRefusedBeforeAnythingMoves) {
    Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 1, 1, 1})}, {model::NORMAL0, floats({0, 0, 1})}},
                                {{model::POSITION0, 3}, {model::NORMAL0, 3}});
    // Both positions are in link 0 but only one normal exists, and the out_of_range check runs
    // before the first position is written.
    EXPECT_THROW(v.transform(osg::Matrixd::translate(1, 0, 0), 0), std::out_of_range);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(0, 0, 0, 1, 1, 1));
}

TEST(VerticesTransform, ShortNormalsSufficeWhenTheLinkEndsBeforeThem) {
    Vertices v = withAttributes(
        {{model::POSITION0, floats({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 1})}, {model::NORMAL0, floats({3, 0, 0})}},
        {{model::POSITION0, 4}, {model::NORMAL0, 3}});
    // Only vertex 0 has link 0 and its normal exists, so the call succeeds. It also rescales (3,
    // 0, 0) to unit length, even though the transform is a pure translation.
    v.transform(osg::Matrixd::translate(1, 0, 0), 0);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(1, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 1));
    EXPECT_THAT(v.getAttribute(model::NORMAL0).data, ElementsAre(1, 0, 0));
    // Link 1 holds vertices 1 and 2, whose normals are missing, so this call throws and keeps the
    // positions from the first call.
    EXPECT_THROW(v.transform(osg::Matrixd::translate(1, 0, 0), 1), std::out_of_range);
    EXPECT_THAT(v.getAttribute(model::POSITION0).data, ElementsAre(1, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 1));
}

TEST(VerticesTransform, NoPositionsOrOddComponentsChangeNothing) {
    Vertices noPos = withAttributes({{model::NORMAL0, floats({0, 0, 1})}}, {{model::NORMAL0, 3}});
    noPos.transform(osg::Matrixd::rotate(1.0, 0, 1, 0), 0);
    EXPECT_THAT(noPos.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 1));
    Vertices pos2 = withAttributes({{model::POSITION0, floats({1, 2})}, {model::NORMAL0, floats({0, 0, 1})}},
                                   {{model::POSITION0, 2}, {model::NORMAL0, 3}});
    // Two-component positions are transformed neither as linked points nor as plain 3D points, so
    // nothing changes at all.
    pos2.transform(osg::Matrixd::rotate(1.0, 0, 1, 0), 0);
    EXPECT_THAT(pos2.getAttribute(model::POSITION0).data, ElementsAre(1, 2));
    EXPECT_THAT(pos2.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 1));
}

TEST(VerticesBounds, PerLink) {
    const Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 0, -1, 5, 2, 1, 3, -2, 7, 1.2f})}},
                                      {{model::POSITION0, 4}});
    // Vertex 2 has link 1.2 yet counts toward link 1 with vertex 1, giving x from -1 to 3, y from
    // -2 to 5 and z from 2 to 7. The field order is min x, y, z, then max x, y, z.
    const model::BoundingBox link1 = Vertices::getLinkBounds(v, 1);
    EXPECT_EQ(link1, (model::BoundingBox{-1, -2, 2, 3, 5, 7}));
    EXPECT_TRUE(link1.isSet());
    // No vertex has link 4, so the box keeps its unset defaults.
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
    // Both 0.0 and 0.3 fall in link 0 and become 2, while vertex 2 at 1.0 keeps its link.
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
    // With tolerance 1e-4, these cases flag a triangle when b and c each lie within tolerance of a
    // in both x and y, whatever z does. Flatness in z alone, or a straight line in the xy plane,
    // is not enough.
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
    // The repeated-index cases supply no positions, so equal indices must be judged degenerate
    // before any position is read.
    for (const Case& c : cases) {
        const Vertices v = withAttributes({{model::POSITION0, c.positions}}, {{model::POSITION0, 3}});
        EXPECT_EQ(model::isDegenerateTriangle(c.a, c.b, c.c, v, 1e-4f), c.degenerate) << c.what;
    }
    EXPECT_FALSE(model::isDegenerateTriangle(0, 1, 2, Vertices(), 1e-4f));
}

TEST(IsDegenerateTriangle, VertexNumbersAreChecked) {
    const Vertices v = withAttributes({{model::POSITION0, floats({0, 0, 0, 1, 0, 0})}}, {{model::POSITION0, 3}});
    // Index 2 is past the two stored vertices and raises out_of_range rather than reading beyond
    // the data.
    EXPECT_THROW(model::isDegenerateTriangle(0, 1, 2, v, 1e-4f), std::out_of_range);
}

}  // namespace
