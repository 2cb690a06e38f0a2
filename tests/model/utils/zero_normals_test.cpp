// The zero-normal check: which mesh render nodes it names, and the text the
// save refuses such a model with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "model/FakeLightsNode.h"
#include "model/support/SceneBuilder.h"
#include "model/utils/ZeroNormals.h"

namespace {

using scenetest::Scene;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A NaN normal is expected not to count as nearly zero, so "nan" stays out of the result.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Copies the ko names into std::string so that ElementsAre can compare them with plain string
// literals.
std::vector<std::string> strings(const ko::vector<ko::string>& names) { return {names.begin(), names.end()}; }

model::RenderNodePtr withNormals(Scene& s, const char* name, std::uint8_t components, std::vector<float> normals) {
    // Derives the vertex count from the normal data. For example, 6 floats at 3 components gives 2
    // vertices and 6 position floats. Zero components falls back to one vertex, and empty normals
    // at 3 components give no vertices at all.
    const std::size_t count = components ? normals.size() / components : 1;
    std::vector<float> positions(3 * count, 1.0f);
    model::Vertices v = leaftest::vertices({{model::POSITION0, 3, positions}, {model::NORMAL0, components, normals}});
    auto node = leaftest::make<model::RenderNode>("model::RenderNode");
    node->setName(name);
    node->setMaterial(leaftest::materialFor(v));
    // A single triangle that uses vertex 0 three times, so the geometry does not depend on how
    // many vertices there are.
    node->addGeometry(v, leaftest::indices({0, 0, 0}));
    s.model->addRenderNode(node);
    return node;
}

// 0.011 squared is about 1.21e-4, so "small" stays out. "zero" is named because only its first
// normal is zero. "four" has 4-component normals and is not named.
TEST(ZeroNormals, NamesEachMeshNodeWithANearlyZeroNormalOnceInListOrder) {
    Scene s;
    withNormals(s, "unit", 3, {0, 0, 1, 1, 0, 0});
    withNormals(s, "tiny", 3, {0, 0, 1, 0.01f, 0, 0});  // 0.01 squared in single precision falls below 1e-4
    withNormals(s, "small", 3, {0.011f, 0, 0});
    withNormals(s, "zero", 3, {0, 0, 0, 1, 0, 0, 0, 0, 0});
    withNormals(s, "nan", 3, {kNaN, 0, 0});
    withNormals(s, "four", 4, {0, 0, 0, 0});
    withNormals(s, "empty", 3, {});
    auto twice = withNormals(s, "twice", 3, {0, 0.005f, 0});
    // Adding the same node a second time still gives only one "twice" in the result.
    s.model->addRenderNode(twice);
    auto noNormals = s.render("none", model::NodePtr(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
    auto skin = leaftest::make<model::SkinNode>("model::SkinNode");
    skin->setName("skin");
    // A skin node with 4-component positions and a zero normal is checked like a plain mesh node.
    model::Vertices v = leaftest::vertices({{model::POSITION0, 4, {0, 0, 0, 0}}, {model::NORMAL0, 3, {0, 0, 0}}});
    skin->setMaterial(leaftest::materialFor(v));
    skin->addGeometry(v, leaftest::indices({0, 0, 0}));
    s.model->addRenderNode(skin);
    // A lights node has no geometry and is expected not to appear in the result.
    auto lights = leaftest::make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
    lights->setName("lights");
    s.model->addRenderNode(lights);

    EXPECT_THAT(strings(model::utils::findZeroNormals(s.model.get())), ElementsAre("tiny", "zero", "twice", "skin"));
}

TEST(ZeroNormals, ModelWithoutMeshNodesHasNone) {
    Scene s;
    EXPECT_THAT(model::utils::findZeroNormals(s.model.get()), IsEmpty());
}

TEST(ZeroNormals, MessageJoinsTheNames) {
    EXPECT_EQ(model::utils::zeroNormalsMessage({"a"}), "Nodes having zero normals: a");
    // Names are joined with ", " after the prefix, so an empty last name leaves a trailing ", ".
    EXPECT_EQ(model::utils::zeroNormalsMessage({"a", "b", ""}), "Nodes having zero normals: a, b, ");
}

}  // namespace
