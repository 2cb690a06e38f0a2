/*
 * Checks that pykov::ShellNode keeps the positions and indices it is given and writes them to its
 * model::ShellNode only when build() succeeds. build() reports one problem message, chosen by a
 * fixed order of checks, and a failed build leaves the model node as it was. Other tests check
 * that the wrapper and its model node share one name, and that setControlNode makes the parent's
 * model node the node's first parent. A SegmentsNode test checks that each set() replaces every
 * segment. The two helpers copy the node's buffers into plain vectors so that whole contents can
 * be compared at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/ShellNode.h"
#include "pykov/Node.h"
#include "pykov/SegmentsNode.h"
#include "pykov/ShellNode.h"

namespace {

// Returns an empty vector when POSITION0 is absent, which is how an unbuilt or failed node reads;
// an attribute that is present must have three components per vertex.
std::vector<float> positionsOf(const model::ShellNode& node) {
    const model::VertexAttribute* p = node.getVertices().find(model::POSITION0);
    if (!p) return {};
    EXPECT_EQ(p->components, 3u);
    return {p->data.begin(), p->data.end()};
}

// Copies the whole index list, whatever its primitive type.
std::vector<std::uint32_t> indicesOf(const model::ShellNode& node) {
    return {node.getIndices().values.begin(), node.getIndices().values.end()};
}

TEST(ShellNode, BuildChecksPositionsThenIndicesThenTheGeometry) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row shows which check wins when several fail. For "a partial vertex before a bad
    // index", 4 floats are not a whole vertex and indices 7 and 9 have no vertex, yet only the
    // count message is reported. With 9 floats, that is 3 vertices, index 3 is the first one out
    // of range.
    const struct {
        const char* what;
        std::vector<float> positions;
        std::vector<std::uint32_t> indices;
        const char* problem;
    } cases[] = {
        {"nothing", {}, {}, "Vetex attribute POSITION0 isn't set."},
        {"indices alone", {}, {0, 1, 2}, "Vetex attribute POSITION0 isn't set."},
        {"positions alone", {0, 0, 0}, {}, "Indices aren't set."},
        {"a trailing partial vertex", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1}, {0, 1, 2},
         "POSITION0 count isn't a multiple of 3."},
        {"a partial vertex before a bad index", {0, 0, 0, 1}, {0, 7, 9}, "POSITION0 count isn't a multiple of 3."},
        {"a NaN coordinate", {0, 0, 0, 1, nan, 0, 0, 1, 0}, {0, 1, 2}, "Non-finite value in POSITION0."},
        {"an infinite coordinate", {0, 0, 0, 1, 0, 0, 0, -INFINITY, 0}, {0, 1, 2}, "Non-finite value in POSITION0."},
        {"four indices", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0}, "Index count isn't a multiple of 3."},
        {"an index past the vertices", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 2, 1, 3}, "Index 3 is out of range."},
        {"a whole triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {2, 1, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pykov::ShellNode shell("s");
        shell.setPositions(c.positions);
        shell.setIndices(c.indices);
        EXPECT_EQ(shell.build(), c.problem);
        const model::ShellNode& node = *shell.getShellNode();
        // A non-empty expected problem means the build must fail and leave the freshly made node
        // empty.
        if (*c.problem) {
            EXPECT_TRUE(node.isEmpty());
            EXPECT_TRUE(positionsOf(node).empty());
        } else {
            // A successful build keeps the given order, so indices {2, 1, 0} come back unchanged.
            EXPECT_EQ(positionsOf(node), c.positions);
            EXPECT_EQ(indicesOf(node), c.indices);
        }
    }
}

TEST(ShellNode, BuildWritesCopiesAndAFailedBuildKeepsThem) {
    pykov::ShellNode shell("hull");
    // The node is taken before any data is set, and the same object is checked after each build.
    const model::ObjectPtr<model::ShellNode> node = shell.getShellNode();
    EXPECT_EQ(node->getName(), "hull");
    // getNode yields the same object as getShellNode, seen through its base type.
    EXPECT_EQ(shell.getNode(), model::ObjectPtr<model::BaseShellNode>(node));
    EXPECT_EQ(shell.getNodeName(), "hull");

    shell.setPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    shell.setIndices({0, 1, 2});
    EXPECT_TRUE(node->isEmpty());  // nothing reaches the node before the build
    ASSERT_EQ(shell.build(), "");
    EXPECT_EQ(positionsOf(*node), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(indicesOf(*node), (std::vector<std::uint32_t>{0, 1, 2}));
    // A single float list with three components gives a format whose POSITION0 size and stride are
    // both 3.
    EXPECT_EQ(node->getIndices().type, model::PRIMITIVE_TRIANGLE_LIST);
    EXPECT_EQ(node->getFormat()[model::POSITION0], 3u);
    EXPECT_EQ(node->getFormat().getStride(), 3u);

    // Only the positions are cleared. The rebuild fails at the first check, and the node still
    // holds the first build's nine floats and three indices.
    shell.setPositions({});
    EXPECT_EQ(shell.build(), "Vetex attribute POSITION0 isn't set.");
    EXPECT_EQ(positionsOf(*node), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(indicesOf(*node), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(ShellNode, ControlNode) {
    pykov::Node parent("p");
    pykov::ShellNode shell("s");
    // A new node has no parent at index 0 until a control node is set.
    EXPECT_FALSE(shell.getShellNode()->getParent(0));
    shell.setControlNode(&parent);
    EXPECT_EQ(shell.getShellNode()->getParent(0), parent.getModelNode());
}

TEST(SegmentsNode, SetReplacesTheSegments) {
    pykov::SegmentsNode segments("lines");
    const model::ObjectPtr<model::SegmentsNode> node = segments.getNode();
    EXPECT_EQ(node->getName(), "lines");
    EXPECT_EQ(segments.getNodeName(), "lines");

    // Each segment is a pair of points, held in the node as first and second.
    segments.set({{{0, 0, 0}, {1, 2, 3}}, {{4, 5, 6}, {7, 8, 9}}});
    ASSERT_EQ(node->getSegments().size(), 2u);
    EXPECT_EQ(node->getSegments()[0].first, osg::Vec3f(0, 0, 0));
    EXPECT_EQ(node->getSegments()[0].second, osg::Vec3f(1, 2, 3));
    EXPECT_EQ(node->getSegments()[1].first, osg::Vec3f(4, 5, 6));
    EXPECT_EQ(node->getSegments()[1].second, osg::Vec3f(7, 8, 9));

    // A second set() replaces the list instead of appending to it, and an empty list clears it.
    segments.set({{{1, 1, 1}, {2, 2, 2}}});
    ASSERT_EQ(node->getSegments().size(), 1u);
    EXPECT_EQ(node->getSegments()[0].second, osg::Vec3f(2, 2, 2));
    segments.set({});
    EXPECT_TRUE(node->getSegments().empty());

    pykov::Node parent("p");
    segments.setControlNode(&parent);
    EXPECT_EQ(node->getParent(0), parent.getModelNode());
}

}  // namespace
