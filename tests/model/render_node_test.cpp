// Render, number and skin nodes: geometry, links, primitives, degenerate
// triangles, bounds and transforms.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include <stdexcept>
#include <vector>

#include "model/RenderNode.h"
#include "model/SkinNode.h"
#include "model/support/LeafHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::data;
using leaftest::indices;
using leaftest::make;
using leaftest::materialFor;
using leaftest::positions;
using leaftest::values;
using model::NodePtr;
using model::RenderLink;
using model::RenderLinks;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Three vertices on link 2 (fourth components 2.0) and one triangle.
model::Vertices linkedTriangle() { return positions(4, {0, 0, 0, 2, 1, 0, 0, 2, 0, 1, 0, 2}); }

// Fixture for render node tests: each test gets a fresh node whose material is built from the
// format of v (four-component positions). Geometry of that format is accepted; other formats are
// refused.
class RenderNodeTest : public testing::Test {
protected:
    // Supplies the control nodes that threeLinks puts on its links.
    treetest::Nodes tree;
    model::RenderNodePtr node = make<model::RenderNode>("model::RenderNode");
    model::Vertices v = linkedTriangle();
    model::Indices tri = indices({0, 1, 2});

    // The material must be set before addGeometry. The bare node in AddGeometryRefusesSilently
    // shows that without one the geometry is refused.
    void SetUp() override { node->setMaterial(materialFor(v)); }

    // Links get values 10, 11 and 12, and boxes grown to the single points (0,0,0), (1,0,0) and
    // (2,0,0). Each link then differs in value and box, so a test can tell which link survived a
    // copy or a cut.
    RenderLinks threeLinks() {
        RenderLinks links(3);
        for (int i = 0; i < 3; ++i) {
            links[i].control = tree.node();
            links[i].value = 10 + i;
            links[i].box.expandBy(float(i), 0, 0);
        }
        return links;
    }
};

// On a fresh node, addGeometry leaves exactly one link with value -1. It sets the fourth component
// of every position to 0, so vertex link numbers of 2.0 become 0 and every vertex refers to that
// one link.
TEST_F(RenderNodeTest, AddGeometryMakesOneLinkAndPutsEveryVertexOnIt) {
    node->addGeometry(v, tri);
    ASSERT_EQ(node->getNumParents(), 1u);
    EXPECT_EQ(node->getLinkValue(0), -1);
    EXPECT_THAT(data(node->getVertices(), model::POSITION0), ElementsAre(0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0));
    EXPECT_THAT(values(node->getIndices()), ElementsAre(0, 1, 2));
    // The caller's data is untouched.
    EXPECT_EQ(data(v, model::POSITION0)[3], 2.0f);
}

// addGeometry does not append. The new vertices and indices replace the old six indices. Of the
// three links only link 0 stays, keeping its control node and box, but its value becomes -1. The
// fourth components 7, 0, 0 of other all become 0.
TEST_F(RenderNodeTest, AddGeometryCutsTheLinksToTheFirstAndReplacesGeometry) {
    RenderLinks links = threeLinks();
    node->setGeometry(v, indices({0, 1, 2, 2, 1, 0}), links);
    ASSERT_EQ(node->getNumParents(), 3u);

    const model::Vertices other = positions(4, {5, 5, 5, 7, 6, 5, 5, 0, 5, 6, 5, 0});
    node->addGeometry(other, tri);
    ASSERT_EQ(node->getNumParents(), 1u);
    EXPECT_EQ(node->getParent(0), links[0].control);
    EXPECT_EQ(node->getLinks()[0].box, links[0].box);
    EXPECT_EQ(node->getLinkValue(0), -1);
    EXPECT_THAT(data(node->getVertices(), model::POSITION0), ElementsAre(5, 5, 5, 0, 6, 5, 5, 0, 5, 6, 5, 0));
    EXPECT_THAT(values(node->getIndices()), ElementsAre(0, 1, 2));
    // The dropped links released their control nodes.
    EXPECT_EQ(links[1].control->refCount(), 2u);
}

// Both node kinds are checked through the base pointer. The object count taken first is compared
// after the block, so nothing made inside may outlive it.
TEST(RenderGeometry, AddGeometryByMoveTakesTheDataOverOrLeavesIt) {
    const std::uint64_t alive = model::ClassRegistry::instance()->getNumAlivedObjects();
    {
        auto render = make<model::RenderNode>("model::RenderNode");
        auto skin = make<model::SkinNode>("model::SkinNode");
        model::BaseMeshRenderNode* const nodes[] = {render.get(), skin.get()};
        for (model::BaseMeshRenderNode* node : nodes) {
            SCOPED_TRACE(node->getType());
            // The material follows linkedTriangle's four-component format, so the three-component
            // other below must be refused.
            node->setMaterial(materialFor(linkedTriangle()));

            // Refused: vertices of another format stay with the caller.
            model::Vertices other = positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
            model::Indices tri = indices({0, 1, 2});
            // tri is moved here and again further down. The second move works only because a
            // refused call leaves its arguments intact, as the checks after this call show.
            node->addGeometry(std::move(other), std::move(tri));
            EXPECT_TRUE(node->getVertices().empty());
            EXPECT_THAT(data(other, model::POSITION0), ElementsAre(0, 0, 0, 1, 0, 0, 0, 1, 0));
            EXPECT_THAT(values(tri), ElementsAre(0, 1, 2));

            // Taken: the node holds the very arrays it was given.
            model::Vertices v = linkedTriangle();
            // The raw buffer addresses are taken before the move. Equal addresses afterwards show
            // the arrays were handed over, not copied.
            const float* floats = v.getAttribute(model::POSITION0).data.data();
            const std::uint32_t* numbers = tri.values.data();
            node->addGeometry(std::move(v), std::move(tri));
            EXPECT_EQ(node->getVertices().getAttribute(model::POSITION0).data.data(), floats);
            EXPECT_EQ(node->getIndices().values.data(), numbers);
            EXPECT_THAT(values(node->getIndices()), ElementsAre(0, 1, 2));
        }
        // As with a copy, a render node puts every vertex on link 0; a skin
        // node keeps the fourth components.
        EXPECT_THAT(data(render->getVertices(), model::POSITION0), ElementsAre(0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0));
        EXPECT_THAT(data(skin->getVertices(), model::POSITION0), ElementsAre(0, 0, 0, 2, 1, 0, 0, 2, 0, 1, 0, 2));
        // Like the copying overload, the moving one cuts a render node down to one link with value
        // -1.
        EXPECT_EQ(render->getNumParents(), 1u);
        EXPECT_EQ(render->getLinkValue(0), -1);
    }
    // Every object made in the block has been released, so the registry's count is back where it
    // started.
    EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), alive);
}

// With the link list emptied, addGeometry creates a link rather than failing. The new link has no
// control node, value -1 and an unset box.
TEST_F(RenderNodeTest, AddGeometryOnANodeWithoutLinksGivesOneNewLink) {
    node->getLinks().clear();
    node->addGeometry(v, tri);
    ASSERT_EQ(node->getNumParents(), 1u);
    EXPECT_FALSE(node->getParent(0));
    EXPECT_EQ(node->getLinkValue(0), -1);
    EXPECT_FALSE(node->getLinks()[0].box.isSet());
}

// Link 0 is set to 4 first. A refused call must leave it alone, whereas an accepted addGeometry
// would reset it to -1.
TEST_F(RenderNodeTest, AddGeometryRefusesSilently) {
    node->setLinkValue(0, 4);
    const model::Vertices withNormals =
        leaftest::vertices({{model::POSITION0, 4, {0, 0, 0, 0}}, {model::NORMAL0, 3, {0, 0, 1}}});
    const model::Vertices threeComponents = positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Three ways to be refused: an attribute the material's format lacks, three-component
    // positions where the format has four, and an empty index list. Each refusal leaves vertices
    // and indices empty.
    struct Case {
        const char* what;
        const model::Vertices* vertices;
        model::Indices indices;
    } cases[] = {
        {"attribute the format lacks", &withNormals, tri},
        {"other component count", &threeComponents, tri},
        {"no indices", &v, indices({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        node->addGeometry(*c.vertices, c.indices);
        EXPECT_TRUE(node->getVertices().empty());
        EXPECT_TRUE(node->getIndices().values.empty());
        EXPECT_EQ(node->getLinkValue(0), 4);
    }
    // Empty vertices are refused as well, even with a valid index list.
    node->addGeometry(model::Vertices(), tri);
    EXPECT_TRUE(node->getIndices().values.empty());

    auto bare = make<model::RenderNode>("model::RenderNode");  // no material
    bare->addGeometry(v, tri);
    EXPECT_TRUE(bare->getVertices().empty());
    // setGeometry is refused too when there is no material. The three links are not taken, so the
    // node keeps its single link.
    bare->setGeometry(v, tri, threeLinks());
    EXPECT_EQ(bare->getNumParents(), 1u);
}

// setGeometry copies each link. The node takes its own reference to each control, so the count
// rises by one. Value 12 and the box come over unchanged, and vertex link numbers are not
// rewritten.
TEST_F(RenderNodeTest, SetGeometryTakesLinksAsGiven) {
    RenderLinks links = threeLinks();
    const std::uint32_t refs = links[2].control->refCount();
    node->setGeometry(v, tri, links);
    ASSERT_EQ(node->getNumParents(), 3u);
    EXPECT_EQ(links[2].control->refCount(), refs + 1);
    EXPECT_EQ(node->getLinkValue(2), 12);
    EXPECT_EQ(node->getLinks()[2].box, links[2].box);
    // Link numbers of the vertices stay as given.
    EXPECT_EQ(data(node->getVertices(), model::POSITION0)[3], 2.0f);

    // Empty data is taken too.
    node->setGeometry(v, indices({}), RenderLinks());
    EXPECT_EQ(node->getNumParents(), 0u);
    EXPECT_TRUE(node->getIndices().values.empty());
}

// Vertex link numbers are 0, 1 and 0.6. The bounds of link 1 span x from 1 to 2, so the vertex
// with 0.6 counts for link 1. Link 2 has no vertices, so its bounds stay unset.
TEST_F(RenderNodeTest, BoundsAndTransformFollowTheLinkOfEachVertex) {
    RenderLinks links(3);
    node->setGeometry(positions(4, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 0.6f}), tri, links);
    const model::BoundingBox b1 = node->getBounds(1);
    EXPECT_EQ(b1.minX, 1);
    EXPECT_EQ(b1.maxX, 2);
    EXPECT_FALSE(node->getBounds(2).isSet());

    // Only the vertices of link 1 move: z goes from 1 to 11 and from 2 to 12. Vertex 0 and the
    // fourth components, including 0.6, are kept.
    EXPECT_TRUE(node->bakeTransform(1, osg::Matrixd::translate(0, 0, 10)));
    EXPECT_THAT(data(node->getVertices(), model::POSITION0),
                ElementsAre(0, 0, 0, 0, 1, 1, 11, 1, 2, 2, 12, 0.6f));
}

// Counts come from the index list alone; no vertices are set. Type 5 counts whole groups of three,
// so 9 and 10 values both give 3. Type 1 gives whole pairs (5 gives 2). Type 2 gives count minus
// one (4 gives 3, 0 gives 0). Type 6 gives count minus two (5 gives 3, 1 gives 0). Types 3, 4 and
// 8 and the largest value give 0.
TEST(RenderPrimitives, CountByPrimitiveType) {
    struct Case {
        std::uint32_t type;
        std::uint32_t count;
        std::uint32_t primitives;
    } cases[] = {
        {0, 4, 4}, {1, 5, 2}, {2, 0, 0}, {2, 4, 3}, {3, 9, 0}, {4, 9, 0},  {5, 9, 3},
        {5, 10, 3}, {6, 5, 3}, {6, 1, 0}, {7, 0, 0}, {7, 4, 2}, {8, 9, 0}, {0xFFFFFFFF, 9, 0},
    };
    auto render = make<model::RenderNode>("model::RenderNode");
    auto skin = make<model::SkinNode>("model::SkinNode");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.count << " values");
        // Both node kinds must give the same count for each case.
        for (model::BaseMeshRenderNode* node : {static_cast<model::BaseMeshRenderNode*>(render.get()),
                                                static_cast<model::BaseMeshRenderNode*>(skin.get())}) {
            node->getIndices().type = c.type;
            node->getIndices().values.assign(c.count, 0);
            EXPECT_EQ(node->getNumPrimitives(), c.primitives);
        }
    }
}

// Vertex 2 sits 0.00005 off the x axis, yet vertices 0, 1 and 2 count as one line. A small
// tolerance therefore applies when judging triangles flat.
TEST(RenderDegenerates, RemovesDegenerateTrianglesInOnePass) {
    // Nine vertices: 0-2 on the x axis line (flat in y and z), the rest spread.
    const model::Vertices v = positions(3, {0, 0, 0, 1, 0, 0, 2, 0.00005f, 0,  //
                                            0, 1, 0, 0, 0, 1, 1, 1, 1,         //
                                            3, 4, 5, 5, 3, 4, 4, 5, 3});
    struct Case {
        const char* what;
        std::uint32_t type;
        std::vector<std::uint32_t> in;
        std::vector<std::uint32_t> out;
        std::uint32_t removed;
    } cases[] = {
        {"repeated numbers around a good triangle", 5, {0, 1, 1, 3, 4, 5, 5, 5, 6, 7, 7, 8}, {3, 4, 5}, 3},
        {"corners on an axis-parallel line", 5, {0, 1, 2, 3, 4, 5}, {3, 4, 5}, 1},
        {"consecutive degenerates", 5, {6, 6, 6, 1, 1, 2, 3, 4, 5, 6, 7, 8}, {3, 4, 5, 6, 7, 8}, 2},
        {"a trailing partial group stays", 5, {3, 3, 4, 6, 7, 8, 5, 5}, {6, 7, 8, 5, 5}, 1},
        {"nothing to remove", 5, {3, 4, 5, 6, 7, 8}, {3, 4, 5, 6, 7, 8}, 0},
        {"all removed", 5, {0, 0, 0, 1, 2, 0}, {}, 2},
        {"line list", 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 0},
        {"strip", 6, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto node = make<model::RenderNode>("model::RenderNode");
        node->getVertices() = v;
        node->getIndices().type = c.type;
        node->getIndices().values.assign(c.in.begin(), c.in.end());
        EXPECT_EQ(node->removeDegenerateTriangles(), c.removed);
        EXPECT_THAT(values(node->getIndices()), ElementsAreArray(c.out));
        // Only the index values change. The primitive type and all nine vertices stay, so no
        // vertex is dropped.
        EXPECT_EQ(node->getIndices().type, c.type);
        EXPECT_EQ(node->getVertices().getNumVertices(), 9u);
    }
}

// {0,0,1} is removed before {0,1,9} reaches position 9 of only three. The throw keeps that earlier
// removal and leaves the bad group and everything after it as they were.
TEST(RenderDegenerates, AVertexNumberBeyondThePositionsThrowsAndKeepsTheRest) {
    auto node = make<model::SkinNode>("model::SkinNode");
    node->getVertices() = positions(3, {0, 0, 0, 1, 2, 3, 4, 5, 6});
    node->getIndices().values.assign({0, 0, 1, 0, 1, 9, 2, 2, 2, 1});
    EXPECT_THROW(node->removeDegenerateTriangles(), std::out_of_range);
    // The triangle before the bad one was cleaned; the bad one and the rest stay.
    EXPECT_THAT(values(node->getIndices()), ElementsAre(0, 1, 9, 2, 2, 2, 1));
}

// Long lists are searched in chunks for their first degenerate (or failing)
// triangle: what comes first in the list decides, wherever it lies.
TEST(RenderDegenerates, ALongListActsOnItsFirstDegenerateOrFailingTriangle) {
    const model::Vertices v = positions(3, {0, 0, 0, 1, 0, 0, 2, 0.00005f, 0,  //
                                            0, 1, 0, 0, 0, 1, 1, 1, 1,         //
                                            3, 4, 5, 5, 3, 4, 4, 5, 3});
    // 100000 triangles make 300000 indices. Setting degenerateAt or failingAt to kTriangles means
    // none, since no triangle has that number.
    constexpr std::uint32_t kTriangles = 100000;
    const std::array<std::uint32_t, 3> good = {3, 4, 5}, degenerate = {0, 1, 2}, failing = {3, 4, 99};
    struct Case {
        const char* what;
        std::uint32_t degenerateAt, failingAt;  // kTriangles: none
    } cases[] = {
        {"a degenerate triangle late in the list", 99999, kTriangles},
        {"a degenerate triangle, then a failing one", 70000, 90000},
        {"a failing triangle, then a degenerate one", 70000, 40000},
        {"neither", kTriangles, kTriangles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> in;
        for (std::uint32_t k = 0; k < kTriangles; ++k) {
            // Every triangle is {3,4,5} except the one degenerate and the one failing triangle at
            // their chosen places.
            const auto& t = k == c.degenerateAt ? degenerate : k == c.failingAt ? failing : good;
            in.insert(in.end(), t.begin(), t.end());
        }
        auto node = make<model::RenderNode>("model::RenderNode");
        node->getVertices() = v;
        node->getIndices().values.assign(in.begin(), in.end());
        // before is a copy taken so the check at the end can test whether the index list was
        // replaced.
        const model::Indices before = node->getIndices();
        std::vector<std::uint32_t> expected = in;
        // A failing triangle ahead of the degenerate one throws before anything is removed, so
        // expected stays equal to in.
        if (c.failingAt < c.degenerateAt) {
            EXPECT_THROW(node->removeDegenerateTriangles(), std::out_of_range);
        } else if (c.degenerateAt < kTriangles) {
            // The degenerate triangle's three values start at 3 × degenerateAt; for example 3 ×
            // 70000 = 210000. A failing triangle after it still throws, but that removal is kept.
            expected.erase(expected.begin() + 3 * c.degenerateAt, expected.begin() + 3 * c.degenerateAt + 3);
            if (c.failingAt < kTriangles) {
                EXPECT_THROW(node->removeDegenerateTriangles(), std::out_of_range);
            } else {
                EXPECT_EQ(node->removeDegenerateTriangles(), 1u);
            }
        } else {
            EXPECT_EQ(node->removeDegenerateTriangles(), 0u);
        }
        ASSERT_THAT(values(node->getIndices()), ElementsAreArray(expected));
        // A list left as it was is still the one it shared.
        EXPECT_EQ(node->getIndices().values.sharesWith(before.values), expected == in);
    }
}

// A skin node holds one value for the whole node: value 6, set through index 3, is read back at 0
// and at 100. Its box starts unset.
TEST(SkinNode, OneValueForTheWholeNodeAndNoBaking) {
    auto skin = make<model::SkinNode>("model::SkinNode");
    EXPECT_EQ(skin->getLinkValue(0), -1);
    skin->setLinkValue(3, 6);
    EXPECT_EQ(skin->getLinkValue(0), 6);
    EXPECT_EQ(skin->getLinkValue(100), 6);
    EXPECT_FALSE(skin->getBox().isSet());

    const model::Vertices v = positions(4, {1, 2, 3, 0, 4, 5, 6, 1});
    skin->setMaterial(materialFor(v));
    // Two bones are set before adding geometry. Unlike a render node, addGeometry keeps both
    // parents and value 6, and it accepts the repeated index in {0,1,1}.
    skin->resizeBones(2);
    skin->addGeometry(v, indices({0, 1, 1}));
    // Positions keep their fourth components; bones and value stay.
    EXPECT_THAT(data(skin->getVertices(), model::POSITION0), ElementsAre(1, 2, 3, 0, 4, 5, 6, 1));
    EXPECT_EQ(skin->getNumParents(), 2u);
    EXPECT_EQ(skin->getLinkValue(0), 6);

    // A skin node refuses baking: bakeTransform returns false and the positions stay unchanged.
    EXPECT_FALSE(skin->bakeTransform(0, osg::Matrixd::translate(1, 1, 1)));
    EXPECT_THAT(data(skin->getVertices(), model::POSITION0), ElementsAre(1, 2, 3, 0, 4, 5, 6, 1));

    // Geometry that does not fit the material is refused.
    skin->addGeometry(positions(3, {0, 0, 0}), indices({0, 0, 0}));
    EXPECT_THAT(values(skin->getIndices()), ElementsAre(0, 1, 1));
}

// The clone is checked by type before the cast. It shares the material pointer, copies the one
// control and gets geometry of its own.
TEST(RenderClone, CopiesGeometryAndSharesTheMaterial) {
    const model::Vertices v = linkedTriangle();
    auto source = make<model::NumberNode>("model::NumberNode");
    source->setMaterial(materialFor(v));
    source->addGeometry(v, indices({0, 1, 2}));
    source->getControls().push_back({{1, 0.0f, 2, 0.0f}});

    model::ObjectPtr<model::INode> copyNode = source->clone();
    ASSERT_EQ(copyNode->getType(), model::NUMBER_NODE_ID);
    auto* copy = static_cast<model::NumberNode*>(copyNode.get());
    EXPECT_EQ(copy->getMaterial(), source->getMaterial());
    EXPECT_EQ(copy->getControls().size(), 1u);

    // Writing through the clone's edit() and clearing its indices leave the source's position 0
    // and indices {0,1,2} as they were.
    copy->getVertices().getAttribute(model::POSITION0).data.edit()[0] = 9.0f;
    copy->getIndices().values.clear();
    EXPECT_EQ(data(source->getVertices(), model::POSITION0)[0], 0.0f);
    EXPECT_THAT(values(source->getIndices()), ElementsAre(0, 1, 2));
}

TEST(RenderNode, CreatedByTheTypedFunction) {
    // The typed function returns a node held only by the caller (count 1), of the render node
    // type, with a triangle list index type by default.
    model::RenderNodePtr node = model::createRenderNode(model::ClassRegistry::instance());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->refCount(), 1u);
    EXPECT_EQ(node->getType(), model::RENDER_NODE_ID);
    EXPECT_EQ(node->getIndices().type, model::PRIMITIVE_TRIANGLE_LIST);
}

}  // namespace
