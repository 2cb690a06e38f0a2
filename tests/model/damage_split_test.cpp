// Splitting a render node by the damage argument of its vertices.

#include "model/utils/DamageSplit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "ko/Exception.h"
#include "model/support/LeafHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::data;
using leaftest::formatOf;
using leaftest::values;
using model::RenderNodePtr;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::NanSensitiveFloatEq;
using ::testing::Pointwise;

// Every node built here hangs from the same parent, so the tests can check that each split part
// keeps that parent.
class DamageSplitTest : public testing::Test {
protected:
    model::NodePtr parent = treetest::make("model::Node", "parent");

    // A render node on parent: vertex i at (i, 0, 0) with the damage value damage[i].
    RenderNodePtr node(const std::vector<float>& damage, const std::vector<std::uint32_t>& triangles,
                       std::uint8_t damageComponents = 1) {
        // Positions take four floats per vertex with x = i, so the x of a split vertex tells which
        // input vertex it came from.
        std::vector<float> pos, dmg;
        for (std::size_t i = 0; i < damage.size(); ++i) {
            pos.insert(pos.end(), {float(i), 0, 0, 0});
            dmg.push_back(damage[i]);
            // Extra damage components get 100 + i, a value no case uses as damage, so a split that
            // read any component but the first would give a different part value.
            for (int k = 1; k < damageComponents; ++k) dmg.push_back(100.0f + float(i));
        }
        // COLOR2 carries the damage value with damageComponents floats per vertex.
        model::Vertices v = leaftest::vertices({{model::POSITION0, 4, pos}, {model::COLOR2, damageComponents, dmg}});
        RenderNodePtr n = leaftest::make<model::RenderNode>("model::RenderNode");
        model::MaterialPtr material = leaftest::materialFor(v);
        material->name = "stone";
        n->setMaterial(material);
        model::Indices i;
        i.values.assign(triangles.begin(), triangles.end());
        // The material is built from the vertex format, so its format includes COLOR2 and the
        // split parts must remove it.
        n->addGeometry(v, i);
        n->setParent(0, parent);
        return n;
    }
};

// The x of each vertex of a split node, which is its number in the input node.
std::vector<float> sourceVertices(const model::BaseRenderNode& node) {
    const auto& mesh = dynamic_cast<const model::RenderNode&>(node);
    std::vector<float> xs;
    const std::vector<float> pos = data(mesh.getVertices(), model::POSITION0);
    // Steps by 4 because POSITION0 holds four floats per vertex; pos[i] is the x of each vertex.
    for (std::size_t i = 0; i < pos.size(); i += 4) xs.push_back(pos[i]);
    return xs;
}

// Each case lists its parts in output order; a part's value, its source vertices in ascending
// order, its renumbered indices and the count of mixed triangles must all match.
TEST_F(DamageSplitTest, GroupsByValue) {
    struct Part {
        std::int32_t value;
        std::vector<float> sources;           // input vertex numbers, ascending
        std::vector<std::uint32_t> indices;  // renumbered
    };
    struct Case {
        const char* what;
        std::vector<float> damage;
        std::vector<std::uint32_t> triangles;
        std::vector<Part> parts;
        std::uint64_t mixed;
    } cases[] = {
        {"one value", {1, 1, 1, 1}, {0, 1, 2, 2, 3, 0}, {{1, {0, 1, 2, 3}, {0, 1, 2, 2, 3, 0}}}, 0},
        {"fractions truncate toward zero", {0.2f, 0.9f, -0.7f}, {0, 1, 2}, {{0, {0, 1, 2}, {0, 1, 2}}}, 0},
        {"values truncate toward zero",
         {2.9f, 2.1f, 2.5f, 3.0f, -0.5f, 0.4f, 0.0f},
         {0, 1, 2, 0, 3, 1, 4, 5, 6, 2, 1, 0},
         {{2, {0, 1, 2}, {0, 1, 2, 2, 1, 0}}, {0, {4, 5, 6}, {0, 1, 2}}},
         1},
        // The value 2 comes first; each part keeps only the vertices it uses.
        {"two disjoint parts in order of first appearance",
         {1, 2, 1, 2, 1, 2},
         {5, 1, 3, 0, 2, 4, 3, 1, 5},
         {{2, {1, 3, 5}, {2, 0, 1, 1, 0, 2}}, {1, {0, 2, 4}, {0, 1, 2}}},
         0},
        {"mixed triangles are left out and counted",
         {3, 3, 3, 4},
         {0, 1, 3, 0, 1, 2, 3, 2, 1},
         {{3, {0, 1, 2}, {0, 1, 2}}},
         2},
        {"only mixed triangles", {3, 4, 3}, {0, 1, 2}, {}, 1},
        {"NaN and values past the 32-bit range share INT32_MIN",
         {NAN, 3e9f, -3e9f, 7},
         {0, 1, 2, 3, 3, 3},
         {{INT32_MIN, {0, 1, 2}, {0, 1, 2}}, {7, {3}, {0, 0, 0}}},
         0},
        {"the largest float below 2^31 keeps its value",
         {2147483520.0f, 2147483520.0f, 2147483520.0f, NAN},
         {0, 1, 2, 3, 0, 1},
         {{2147483520, {0, 1, 2}, {0, 1, 2}}},
         1},
        {"a trailing pair of indices is no triangle", {5, 5, 5}, {0, 1, 2, 0, 1}, {{5, {0, 1, 2}, {0, 1, 2}}}, 0},
    };
    for (const Case& c : cases) {
        RenderNodePtr input = node(c.damage, c.triangles);
        const model::MaterialPtr inputMaterial = input->getMaterial();
        const model::Vertices inputVertices = input->getVertices();

        // Works on a const reference, so the checks after the inner loop confirm that the input's
        // material, COLOR2 data and indices are left untouched.
        const model::DamageSplit split = model::splitRenderNodeByDamageArgument(*input);
        EXPECT_EQ(split.mixedTriangles, c.mixed) << c.what;
        ASSERT_EQ(split.nodes.size(), c.parts.size()) << c.what;
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            const Part& p = c.parts[k];
            const auto& part = dynamic_cast<const model::RenderNode&>(*split.nodes[k]);
            EXPECT_EQ(part.getType(), model::RENDER_NODE_ID) << c.what;
            // Each part's first link value holds the integer damage value of its triangles.
            EXPECT_EQ(part.getLinkValue(0), p.value) << c.what << ", part " << k;
            ASSERT_EQ(part.getNumParents(), 1u) << c.what;
            EXPECT_EQ(part.getParent(0), parent) << c.what;
            EXPECT_THAT(sourceVertices(part), ElementsAreArray(p.sources)) << c.what << ", part " << k;
            EXPECT_THAT(values(part.getIndices()), ElementsAreArray(p.indices)) << c.what << ", part " << k;
            EXPECT_EQ(part.getIndices().type, model::PRIMITIVE_TRIANGLE_LIST) << c.what;
            EXPECT_EQ(part.getVertices().find(model::COLOR2), nullptr) << c.what;
            // One shared copy of the material, without COLOR2.
            const model::MaterialPtr& m = part.getMaterial();
            // Every part points to the same material copy as part 0, which differs from the
            // input's material and keeps its name.
            EXPECT_EQ(m, split.nodes[0]->getMaterial()) << c.what;
            EXPECT_NE(m, inputMaterial) << c.what;
            EXPECT_EQ(m->name, "stone") << c.what;
            EXPECT_EQ(m->vertexFormat[model::COLOR2], 0) << c.what;
            EXPECT_TRUE(part.getVertices().matchesFormat(m->vertexFormat)) << c.what;
        }
        // The input node is left as it was.
        EXPECT_EQ(input->getMaterial(), inputMaterial) << c.what;
        EXPECT_EQ(inputMaterial->vertexFormat[model::COLOR2], 1) << c.what;
        // NaN-aware comparison, since some cases put NaN in COLOR2 and plain equality would fail
        // on it.
        EXPECT_THAT(data(input->getVertices(), model::COLOR2),
                    Pointwise(NanSensitiveFloatEq(), data(inputVertices, model::COLOR2)))
            << c.what;
        EXPECT_THAT(values(input->getIndices()), ElementsAreArray(c.triangles)) << c.what;
    }
}

// With four damage components per vertex, only the first (2) decides the part; the components of
// 100 + i are ignored, and the whole COLOR2 attribute is removed from the format.
TEST_F(DamageSplitTest, WideDamageAttributeUsesItsFirstComponent) {
    RenderNodePtr input = node({2, 2, 2}, {0, 1, 2}, 4);
    const model::DamageSplit split = model::splitRenderNodeByDamageArgument(*input);
    ASSERT_EQ(split.nodes.size(), 1u);
    EXPECT_EQ(split.nodes[0]->getLinkValue(0), 2);
    EXPECT_EQ(split.nodes[0]->getMaterial()->vertexFormat[model::COLOR2], 0);
}

// Each case turns an otherwise valid node into one that cannot be split, by giving it two links,
// no links, a non-triangle index type, no COLOR2 or no indices. Each must give no parts and a
// mixed count of 0, without throwing.
TEST_F(DamageSplitTest, NodesThatCannotBeSplit) {
    RenderNodePtr twoLinks = node({1, 1, 1}, {0, 1, 2});
    twoLinks->getLinks().push_back(twoLinks->getLinks().front());
    RenderNodePtr noLinks = node({1, 1, 1}, {0, 1, 2});
    noLinks->getLinks().clear();
    RenderNodePtr lines = node({1, 1, 1}, {0, 1, 2});
    lines->getIndices().type = 1;
    RenderNodePtr noDamage = node({1, 1, 1}, {0, 1, 2});
    noDamage->getVertices().attributes().erase(model::COLOR2);
    RenderNodePtr noTriangles = node({1, 1, 1}, {0, 1, 2});
    noTriangles->getIndices().values.clear();
    struct Case {
        const char* what;
        RenderNodePtr node;
    } cases[] = {
        {"two links", twoLinks},   {"no links", noLinks},         {"line list", lines},
        {"no COLOR2", noDamage},   {"no triangles", noTriangles},
    };
    for (const Case& c : cases) {
        const model::DamageSplit split = model::splitRenderNodeByDamageArgument(*c.node);
        EXPECT_THAT(split.nodes, IsEmpty()) << c.what;
        EXPECT_EQ(split.mixedTriangles, 0u) << c.what;
    }
}

// A node without a material throws ko::ExtException with that message. An index of 3 on a node
// with three vertices throws std::out_of_range.
TEST_F(DamageSplitTest, Failures) {
    RenderNodePtr bare = node({1, 1, 1}, {0, 1, 2});
    bare->setMaterial({});
    try {
        model::splitRenderNodeByDamageArgument(*bare);
        ADD_FAILURE() << "no exception";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Material of render node isn't set.");
    }

    RenderNodePtr past = node({1, 1, 1}, {0, 1, 2});
    past->getIndices().values = {0, 1, 3};
    try {
        model::splitRenderNodeByDamageArgument(*past);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
}

}  // namespace
