// Back faces: the mirrored twin of every triangle of a two-sided mesh, and
// which render nodes of a model receive them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "model/FakeLightsNode.h"
#include "model/support/SceneBuilder.h"
#include "model/utils/BackFaces.h"

namespace {

using leaftest::data;
using leaftest::values;
using scenetest::Scene;
using ::testing::ElementsAre;

// One triangle with normals in both normal sets, a tangent and texture coordinates.
model::Vertices oneTriangle() {
    return leaftest::vertices({
        {model::POSITION0, 4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
        {model::NORMAL0, 3, {0, 0, 1, 0, 0.6f, 0.8f, -1, 0, 0}},
        {model::TANGENT0, 4, {1, 0, 0, 1, 0, 1, 0, -1, 0, 0, 1, 1}},
        {model::TEXCOORD0, 2, {0, 0, 1, 0, 0, 1}},
        {model::NORMAL1, 3, {0, 1, 0, 0, 0, -1, 0.5f, 0.5f, 0}},
    });
}

// Builds a render node holding one geometry, with a material made from the vertices and the
// culling flag set from `oneSided`. The default of 0 yields a node that `makeDoubleSided` gives
// back faces to, while 1 yields one it leaves alone.
model::RenderNodePtr meshNode(const model::Vertices& v, const model::Indices& i, std::uint8_t oneSided = 0) {
    auto node = leaftest::make<model::RenderNode>("model::RenderNode");
    auto material = leaftest::materialFor(v);
    material->setCulling(oneSided);
    node->setMaterial(material);
    node->addGeometry(v, i);
    return node;
}

// The three twin vertices are appended as 3..5 with positions, tangents and texture coordinates
// copied unchanged, while every normal set is negated component by component, so a zero becomes
// -0.0f. The twin's indices take the original triangle (a, b, c) to (a+3, c+3, b+3), so 0,1,2
// becomes 3,5,4 and the winding is flipped.
TEST(BackFaces, OneTriangleGetsAMirroredTwinOnNegatedNormals) {
    auto node = meshNode(oneTriangle(), leaftest::indices({0, 1, 2}));
    model::utils::addBackFaces(*node);
    const model::Vertices& v = node->getVertices();
    EXPECT_EQ(v.getNumVertices(), 6u);
    EXPECT_THAT(values(node->getIndices()), ElementsAre(0, 1, 2, 3, 5, 4));
    EXPECT_THAT(data(v, model::POSITION0), ElementsAre(0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,  //
                                                       0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0));
    EXPECT_THAT(data(v, model::NORMAL0), ElementsAre(0, 0, 1, 0, 0.6f, 0.8f, -1, 0, 0,  //
                                                     -0.0f, -0.0f, -1, -0.0f, -0.6f, -0.8f, 1, -0.0f, -0.0f));
    EXPECT_THAT(data(v, model::NORMAL1), ElementsAre(0, 1, 0, 0, 0, -1, 0.5f, 0.5f, 0,  //
                                                     -0.0f, -1, -0.0f, -0.0f, -0.0f, 1, -0.5f, -0.5f, -0.0f));
    EXPECT_THAT(data(v, model::TANGENT0),
                ElementsAre(1, 0, 0, 1, 0, 1, 0, -1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, -1, 0, 0, 1, 1));
    EXPECT_THAT(data(v, model::TEXCOORD0), ElementsAre(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1));
}

// The twins are made per vertex, not per corner, so the four shared vertices become eight. The
// second triangle 2,1,3 becomes 6,7,5, which is each index plus 4 with the last two swapped,
// listed after all the originals.
TEST(BackFaces, TrianglesKeepTheirOrderAndTwinsFollowTheOriginals) {
    model::Vertices v = leaftest::positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    auto node = meshNode(v, leaftest::indices({0, 1, 2, 2, 1, 3}));
    model::utils::addBackFaces(*node);
    EXPECT_THAT(values(node->getIndices()), ElementsAre(0, 1, 2, 2, 1, 3, 4, 6, 5, 6, 7, 5));
    EXPECT_EQ(node->getVertices().getNumVertices(), 8u);
}

// An index set built with the extra argument is left exactly as it was: same indices, same three
// vertices.
TEST(BackFaces, OnlyTriangleListsChangeAndAnIncompleteTriangleChangesNothing) {
    const model::Vertices v = oneTriangle();
    auto strip = meshNode(v, leaftest::indices({0, 1, 2}, 6));
    model::utils::addBackFaces(*strip);
    EXPECT_THAT(values(strip->getIndices()), ElementsAre(0, 1, 2));
    EXPECT_EQ(strip->getVertices().getNumVertices(), 3u);

    // Five indices leave a partial second triangle. The call must throw `std::out_of_range` with
    // exactly this message text.
    auto broken = meshNode(v, leaftest::indices({0, 1, 2, 2, 1}));
    try {
        model::utils::addBackFaces(*broken);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    // After the throw, the indices and the vertex count are unchanged, so nothing is written to
    // the node before the incomplete triangle is detected.
    EXPECT_THAT(values(broken->getIndices()), ElementsAre(0, 1, 2, 2, 1));
    EXPECT_EQ(broken->getVertices().getNumVertices(), 3u);
}

// This exercises one-sided, two-sided, shared-material, non-triangle-list, skin and geometry-less
// light nodes. The two-sided node is added a second time at the end of the list.
TEST(MakeDoubleSided, TwoSidedMeshNodesOfTheModelGetBackFacesOnce) {
    Scene s;
    const model::Vertices v = oneTriangle();
    const model::Indices triangle = leaftest::indices({0, 1, 2});
    auto oneSided = meshNode(v, triangle, 1);
    auto twoSided = meshNode(v, triangle);
    auto sharing = leaftest::make<model::RenderNode>("model::RenderNode");
    sharing->setMaterial(twoSided->getMaterial());
    sharing->addGeometry(v, triangle);
    auto strip = meshNode(v, leaftest::indices({0, 1, 2}, 6));
    auto skin = leaftest::make<model::SkinNode>("model::SkinNode");
    skin->setMaterial(twoSided->getMaterial());
    skin->addGeometry(v, triangle);
    auto lights = leaftest::make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
    lights->setMaterial(twoSided->getMaterial());
    for (const model::ObjectPtr<model::BaseRenderNode>& n :
         {model::ObjectPtr<model::BaseRenderNode>(oneSided), model::ObjectPtr<model::BaseRenderNode>(twoSided),
          model::ObjectPtr<model::BaseRenderNode>(sharing), model::ObjectPtr<model::BaseRenderNode>(strip),
          model::ObjectPtr<model::BaseRenderNode>(skin), model::ObjectPtr<model::BaseRenderNode>(lights),
          model::ObjectPtr<model::BaseRenderNode>(twoSided)})
        s.model->addRenderNode(n);

    model::utils::makeDoubleSided(s.model.get());

    // Counts triangles as index count / 3, which is valid only for triangle lists.
    const auto triangles = [](const model::BaseMeshRenderNode& n) { return n.getIndices().values.size() / 3; };
    EXPECT_EQ(triangles(*oneSided), 1u);
    EXPECT_EQ(triangles(*twoSided), 2u) << "a node listed twice gets back faces once";
    EXPECT_EQ(twoSided->getVertices().getNumVertices(), 6u);
    EXPECT_EQ(triangles(*sharing), 2u) << "each node of a shared material gets its own";
    EXPECT_EQ(triangles(*strip), 1u);
    EXPECT_EQ(triangles(*skin), 2u);
    EXPECT_EQ(twoSided->getMaterial()->oneSided, 0u) << "the flag stays";

    // The material is still two-sided: a second call adds back faces again.
    model::utils::makeDoubleSided(s.model.get());
    EXPECT_EQ(triangles(*twoSided), 4u);
    EXPECT_EQ(twoSided->getVertices().getNumVertices(), 12u);
    EXPECT_EQ(triangles(*oneSided), 1u);
}

}  // namespace
