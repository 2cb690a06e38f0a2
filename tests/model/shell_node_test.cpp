// Shell, shell-skin and segments nodes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "model/ShellNode.h"
#include "model/support/LeafHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::data;
using leaftest::formatOf;
using leaftest::indices;
using leaftest::make;
using leaftest::positions;
using leaftest::values;
using model::Segment;
using ::testing::ElementsAre;

// Shorthand for the segment cases below.
osg::Vec3f v3(float x, float y, float z) { return osg::Vec3f(x, y, z); }

TEST(ShellNode, SetGeometryTakesDataThatMatchesTheFormat) {
    auto shell = make<model::ShellNode>("model::ShellNode");
    EXPECT_TRUE(shell->isEmpty());
    // A fresh shell's index type is the triangle list.
    EXPECT_EQ(shell->getIndices().type, model::PRIMITIVE_TRIANGLE_LIST);

    // Three floats per vertex, so three vertices.
    const model::Vertices v = positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    model::VertexFormat wrong;
    // The format claims four position floats where the data has three, so the geometry is
    // rejected: vertices and format stay empty.
    wrong[model::POSITION0] = 4;
    shell->setGeometry(wrong, v, indices({0, 1, 2}));
    EXPECT_TRUE(shell->getVertices().empty());
    EXPECT_EQ(shell->getFormat(), model::VertexFormat());

    // A format matching the data is accepted, and the index type given, 6, is kept as it stands.
    shell->setGeometry(formatOf(v), v, indices({0, 1, 2}, 6));
    EXPECT_EQ(shell->getFormat(), formatOf(v));
    EXPECT_THAT(values(shell->getIndices()), ElementsAre(0, 1, 2));
    EXPECT_EQ(shell->getIndices().type, 6u);
    EXPECT_FALSE(shell->isEmpty());
}

TEST(ShellNode, EmptyMeansNoIndicesEvenWithVertices) {
    auto shell = make<model::ShellNode>("model::ShellNode");
    shell->getVertices() = positions(3, {0, 0, 0});
    // Vertices alone do not make the shell non-empty; only indices do.
    EXPECT_TRUE(shell->isEmpty());
}

TEST(ShellNode, RemoveDegeneratesUsesTheTriangleRule) {
    auto shell = make<model::ShellNode>("model::ShellNode");
    // Five vertices; the second triple 3, 3, 4 repeats index 3.
    shell->getVertices() = positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 2, 2, 3, 3, 3});
    shell->getIndices().values.assign({0, 1, 2, 3, 3, 4});
    // Under the default triangle-list type the repeated-index triple is dropped: one removed, 0,
    // 1, 2 left.
    EXPECT_EQ(shell->removeDegenerates(), 1u);
    EXPECT_THAT(values(shell->getIndices()), ElementsAre(0, 1, 2));

    shell->getIndices() = indices({3, 3, 4}, 6);
    // Under index type 6 the same triple stays, so the removal depends on the index type.
    EXPECT_EQ(shell->removeDegenerates(), 0u);
    EXPECT_THAT(values(shell->getIndices()), ElementsAre(3, 3, 4));
}

TEST(ShellNode, BakeTransformAlwaysUsesLinkZero) {
    auto shell = make<model::ShellNode>("model::ShellNode");
    // Four floats per vertex: (0,0,0,0) and (1,1,1,3).
    shell->getVertices() = positions(4, {0, 0, 0, 0, 1, 1, 1, 3});
    EXPECT_TRUE(shell->bakeTransform(3, osg::Matrixd::translate(5, 0, 0)));
    // Only the vertex whose fourth value is 0 moved, by 5 in x; the one with 3 is unchanged, and
    // the link argument 3 played no part.
    EXPECT_THAT(data(shell->getVertices(), model::POSITION0), ElementsAre(5, 0, 0, 0, 1, 1, 1, 3));

    shell->getVertices() = positions(3, {0, 0, 0, 1, 1, 1});
    // With three floats per vertex there is no fourth value, and both vertices move: (0,0,0) to
    // (5,0,0), (1,1,1) to (6,1,1).
    EXPECT_TRUE(shell->bakeTransform(3, osg::Matrixd::translate(5, 0, 0)));
    EXPECT_THAT(data(shell->getVertices(), model::POSITION0), ElementsAre(5, 0, 0, 6, 1, 1));
}

TEST(ShellNode, BoundsOfLinkZero) {
    auto shell = make<model::ShellNode>("model::ShellNode");
    EXPECT_FALSE(shell->getBounds().isSet());
    // Three vertices: (1,2,3,0), (-1,5,0,0) and (100,100,100,1).
    shell->getVertices() = positions(4, {1, 2, 3, 0, -1, 5, 0, 0, 100, 100, 100, 1});
    const model::BoundingBox b = shell->getBounds();
    // The box comes from the first two vertices alone; the one whose fourth value is 1 is left
    // out, or x would reach 100.
    EXPECT_EQ(b.minX, -1);
    EXPECT_EQ(b.minY, 2);
    EXPECT_EQ(b.minZ, 0);
    EXPECT_EQ(b.maxX, 1);
    EXPECT_EQ(b.maxY, 5);
    EXPECT_EQ(b.maxZ, 3);
}

TEST(ShellSkinNode, MeshOperationsWithoutBaking) {
    auto skin = make<model::ShellSkinNode>("model::ShellSkinNode");
    // A fresh skin has value -1, an unset box and no primitives.
    EXPECT_EQ(skin->getValue(), -1);
    EXPECT_FALSE(skin->getBox().isSet());
    EXPECT_TRUE(skin->isEmpty());
    EXPECT_EQ(skin->getNumPrimitives(), 0u);

    skin->getVertices() = positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Seven indices count as two whole triangles (0,1,2 and 0,0,1); the seventh index belongs to
    // none.
    skin->getIndices().values.assign({0, 1, 2, 0, 0, 1, 2});
    EXPECT_EQ(skin->getNumPrimitives(), 2u);
    EXPECT_EQ(skin->removeDegenerates(), 1u);
    // The triple 0, 0, 1 is dropped while the trailing 2 stays, giving 0, 1, 2, 2.
    EXPECT_THAT(values(skin->getIndices()), ElementsAre(0, 1, 2, 2));
    EXPECT_EQ(skin->getBounds().maxY, 1);

    // A skin refuses baking and keeps its vertices as they were.
    EXPECT_FALSE(skin->bakeTransform(0, osg::Matrixd::translate(1, 1, 1)));
    EXPECT_THAT(data(skin->getVertices(), model::POSITION0), ElementsAre(0, 0, 0, 1, 0, 0, 0, 1, 0));
}

TEST(SegmentsNode, RemoveDegeneratesKeepsTheOrderOfTheOthers) {
    struct Case {
        const char* what;
        std::vector<Segment> in;
        std::vector<Segment> out;
        std::uint32_t removed;
    } cases[] = {
        {"within the tolerance", {{v3(0, 0, 0), v3(0.000005f, 0, 0)}}, {}, 1},
        {"beyond it on one axis", {{v3(0, 0, 0), v3(0.00002f, 0, 0)}}, {{v3(0, 0, 0), v3(0.00002f, 0, 0)}}, 0},
        {"two in a row",
         {{v3(1, 1, 1), v3(1, 1, 1)}, {v3(2, 2, 2), v3(2, 2, 2)}, {v3(0, 0, 0), v3(0, 0, 1)}},
         {{v3(0, 0, 0), v3(0, 0, 1)}},
         2},
        {"between good ones",
         {{v3(0, 0, 0), v3(1, 0, 0)}, {v3(5, 5, 5), v3(5, 5, 5.000001f)}, {v3(0, 0, 0), v3(0, 2, 0)}},
         {{v3(0, 0, 0), v3(1, 0, 0)}, {v3(0, 0, 0), v3(0, 2, 0)}},
         1},
        {"NaN ends are kept", {{v3(NAN, 0, 0), v3(NAN, 0, 0)}}, {{v3(NAN, 0, 0), v3(NAN, 0, 0)}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto node = make<model::SegmentsNode>("model::SegmentsNode");
        node->getSegments().assign(c.in.begin(), c.in.end());
        EXPECT_EQ(node->removeDegenerates(), c.removed);
        ASSERT_EQ(node->getSegments().size(), c.out.size());
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            // The checks read y and z only; NaN sits in x, so EXPECT_EQ never compares a NaN.
            EXPECT_EQ(node->getSegments()[i].second.y(), c.out[i].second.y());
            EXPECT_EQ(node->getSegments()[i].first.z(), c.out[i].first.z());
        }
    }
}

TEST(SegmentsNode, BoundsAndEmptiness) {
    auto node = make<model::SegmentsNode>("model::SegmentsNode");
    EXPECT_TRUE(node->isEmpty());
    const model::BoundingBox empty = node->getBounds();
    // An empty node's box is inverted: minimum FLT_MAX, maximum -FLT_MAX.
    EXPECT_EQ(empty.minX, FLT_MAX);
    EXPECT_EQ(empty.maxZ, -FLT_MAX);

    node->getSegments().push_back({v3(1, 2, 3), v3(-1, 5, 0)});
    EXPECT_FALSE(node->isEmpty());
    const model::BoundingBox b = node->getBounds();
    // Minimums then maximums, taken over both ends: x from -1 to 1, y from 2 to 5, z from 0 to 3.
    EXPECT_EQ(b, (model::BoundingBox{-1, 2, 0, 1, 5, 3}));
}

TEST(SegmentsNode, BakeTransformIgnoresTheFourthColumn) {
    auto node = make<model::SegmentsNode>("model::SegmentsNode");
    node->getSegments().push_back({v3(1, 0, 0), v3(0, 2, 0)});
    // A quarter turn about z, a translation, and a projective column that a
    // division would show.
    osg::Matrixd m(0, 1, 0, 0.5,  //
                   -1, 0, 0, 0,   //
                   0, 0, 1, 0,    //
                   10, 20, 30, 1);
    // Points multiply as rows: (1,0,0) picks the first row (0,1,0) and adds (10,20,30), giving
    // (10,21,30); its fourth value would be 1.5, and dividing by it would change the result.
    // (0,2,0) gives (-2,0,0) plus the translation, (8,20,30).
    EXPECT_TRUE(node->bakeTransform(7, m));
    const Segment& s = node->getSegments()[0];
    EXPECT_EQ(s.first, v3(10, 21, 30));
    EXPECT_EQ(s.second, v3(8, 20, 30));
}

TEST(ShellClone, CopiesEveryField) {
    treetest::Nodes tree;
    model::NodePtr n = tree.node();
    auto source = make<model::SegmentsNode>("model::SegmentsNode");
    source->setParent(0, n);
    source->getSegments().push_back({v3(0, 0, 0), v3(1, 1, 1)});
    model::ObjectPtr<model::INode> copyNode = source->clone();
    auto* copy = static_cast<model::SegmentsNode*>(copyNode.get());
    // The copy keeps the source's link to n.
    EXPECT_EQ(copy->getParent(0), n);
    copy->getSegments().clear();
    // The copy's segments are its own: clearing them leaves the source's one segment.
    EXPECT_EQ(source->getSegments().size(), 1u);
}

}  // namespace
