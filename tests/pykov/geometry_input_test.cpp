/*
 * Tests the shared geometry helpers behind the node builders. widenPositions turns raw triples
 * into four-component positions. applyFormatTable and checkFormatTable set up and check attributes
 * from a table of (components, semantic) rows. GeometryValidator chains checks and keeps only the
 * first problem text. A small IRenderNode subclass shows how node names are joined. Each helper is
 * called directly on local data, with no builder involved.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <string>

#include "model/ClassRegistry.h"
#include "model/RenderNode.h"
#include "pykov/GeometryInput.h"
#include "pykov/GeometryValidator.h"
#include "pykov/IRenderNode.h"

namespace {

using Floats = ko::vector<float>;
using Indices = ko::vector<std::uint32_t>;

TEST(WidenPositions, FourComponentsAppended) {
    struct Case {
        Floats input;
        Floats widened;
    };
    // A 0 follows each group of up to three values, a trailing partial group included: {1,2,3,4}
    // gives {1,2,3,0,4,0}, and empty input gives nothing.
    const Case cases[] = {
        {{}, {}},
        {{1, 2, 3}, {1, 2, 3, 0}},
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 0, 4, 5, 6, 0}},
        {{1, 2, 3, 4}, {1, 2, 3, 0, 4, 0}},
        {{1, 2}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        Floats out;
        pykov::widenPositions(c.input, out);
        EXPECT_EQ(out, c.widened) << c.input.size();
    }
    // Appended to what is there.
    Floats twice;
    // Output is appended, not cleared: two calls of six values give 8 + 8 = 16 values, the second
    // copy starting at index 8.
    pykov::widenPositions({1, 2, 3, 4, 5, 6}, twice);
    pykov::widenPositions({1, 2, 3, 4, 5, 6}, twice);
    EXPECT_EQ(twice.size(), 16u);
    EXPECT_EQ(twice[8], 1.0f);
}

// Rows as (components, semantic), in the order checkFormatTable runs them.
constexpr std::array<pykov::VertexFormatEntry, 3> kMirrorLike = {
    {{4, model::POSITION0}, {3, model::NORMAL0}, {2, model::TEXCOORD0}}};

TEST(FormatTable, AppliedToMaterialAndVertices) {
    model::PropertiesSet material;
    model::Vertices vertices;
    vertices.attributes()[model::POSITION0].data = {1, 2, 3, 0};
    // Applying the table drops existing data (POSITION0 loses its {1,2,3,0}) and leaves exactly
    // the three table attributes, each with its component count.
    pykov::applyFormatTable(kMirrorLike, material, vertices);
    EXPECT_EQ(material.vertexFormat[model::POSITION0], 4);
    EXPECT_EQ(material.vertexFormat[model::NORMAL0], 3);
    EXPECT_EQ(material.vertexFormat[model::TEXCOORD0], 2);
    // Stride is the sum of the component counts: 4 + 3 + 2 = 9.
    EXPECT_EQ(material.vertexFormat.getStride(), 9u);
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_TRUE(vertices.getAttribute(model::POSITION0).data.empty());
    EXPECT_EQ(vertices.getAttribute(model::TEXCOORD0).components, 2u);
}

TEST(FormatTable, CommonChecksInRowOrder) {
    model::PropertiesSet material;
    model::Vertices vertices;
    pykov::applyFormatTable(kMirrorLike, material, vertices);
    const Indices none;
    const Indices some = {0, 0, 0};
    // Attributes are checked in row order; one present but empty counts as not set, as does one
    // erased from the store.
    EXPECT_EQ(pykov::checkFormatTable(kMirrorLike, vertices, some), "Vetex attribute POSITION0 isn't set.");
    vertices.getAttribute(model::POSITION0).data = {0, 0, 0, 0};
    EXPECT_EQ(pykov::checkFormatTable(kMirrorLike, vertices, some), "Vetex attribute NORMAL0 isn't set.");
    vertices.getAttribute(model::NORMAL0).data = {0, 0, 1};
    vertices.attributes().erase(model::TEXCOORD0);
    EXPECT_EQ(pykov::checkFormatTable(kMirrorLike, vertices, some), "Vetex attribute TEXCOORD0 isn't set.");
    vertices.attributes()[model::TEXCOORD0] = {{0, 0}, 2};
    // Indices are checked after every attribute; a fourth argument replaces the default message.
    EXPECT_EQ(pykov::checkFormatTable(kMirrorLike, vertices, none), "Indices aren't set.");
    EXPECT_EQ(pykov::checkFormatTable(kMirrorLike, vertices, none, "Indices are empty."), "Indices are empty.");
    EXPECT_EQ(pykov::checkFormatTable(kMirrorLike, vertices, some), "");
}

// Each problem of the shared checks, and the first one wins.
TEST(GeometryValidator, ProblemTexts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Eight values at four per vertex, so every per-vertex count below is components × 2.
    const Floats two = {0, 0, 0, 0, 1, 0, 0, 0};  // two widened vertices
    struct Case {
        const char* name;
        std::function<void(pykov::GeometryValidator&)> run;
        std::string problem;
    };
    using V = pykov::GeometryValidator;
    // Each call returns the validator so checks chain, and once a problem is recorded later checks
    // leave it as it is. Worked counts: 3 × 2 = 6 normals, 1 × 2 = 2 weights, 4 × 2 = 8 bone
    // indices. Six widened values hold no whole vertex and are reported as not a multiple of 3.
    // The first out-of-range index, 2, is reported before 7, and with no positions even index 0 is
    // out of range.
    const Case cases[] = {
        {"fine",
         [&](V& v) {
             v.widenedPositions("P", two).perVertex("Normals", Floats{0, 0, 1, 0, 0, 1}, 3).triangles({0, 1, 1});
         },
         ""},
        {"raw positions", [](V& v) { v.positions("Positions", {1, 2, 3, 4}); },
         "Positions count isn't a multiple of 3."},
        {"widened positions", [](V& v) { v.widenedPositions("Positions", {1, 2, 3, 0, 4, 0}); },
         "Positions count isn't a multiple of 3."},
        {"non-finite position", [&](V& v) { v.positions("Positions", {0, nan, 0}); },
         "Non-finite value in Positions."},
        {"short normals", [&](V& v) { v.widenedPositions("P", two).perVertex("Normals", Floats{0, 0, 1}, 3); },
         "Normals holds 3 values, expected 6."},
        {"long weights", [&](V& v) { v.widenedPositions("P", two).perVertex("Weights", Floats{1, 1, 1}, 1); },
         "Weights holds 3 values, expected 2."},
        {"bone indices", [&](V& v) { v.widenedPositions("P", two).perVertex("Bone indices", Indices{1, 2, 3}, 4); },
         "Bone indices holds 3 values, expected 8."},
        {"infinite uv", [&](V& v) { v.widenedPositions("P", two).perVertex("UV", Floats{0, 0, inf, 0}, 2); },
         "Non-finite value in UV."},
        {"partial triangle", [&](V& v) { v.widenedPositions("P", two).triangles({0, 1, 1, 0}); },
         "Index count isn't a multiple of 3."},
        {"index past the vertices", [&](V& v) { v.widenedPositions("P", two).triangles({0, 1, 1, 0, 2, 7}); },
         "Index 2 is out of range."},
        {"indices without vertices", [](V& v) { v.triangles({0, 0, 0}); }, "Index 0 is out of range."},
        {"argument", [](V& v) { v.notBelowMinusOne("Argument", -1).notBelowMinusOne("Argument", -2); },
         "Argument value -2 is below -1."},
        {"first wins", [](V& v) { v.positions("Positions", {1}).triangles({0, 0}); },
         "Positions count isn't a multiple of 3."},
    };
    for (const Case& c : cases) {
        pykov::GeometryValidator v;
        c.run(v);
        EXPECT_EQ(v.problem(), c.problem) << c.name;
        // ok() agrees with an empty problem text in every case.
        EXPECT_EQ(v.ok(), c.problem.empty()) << c.name;
    }
}

// A vertex store is checked attribute by attribute against POSITION0.
TEST(GeometryValidator, VertexStore) {
    model::Vertices vertices;
    // POSITION0 fixes the vertex count: 12 values / 4 components = 3 vertices.
    vertices.attributes()[model::POSITION0] = {{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, 4};
    vertices.attributes()[model::NORMAL0] = {{0, 0, 1, 0, 0, 1, 0, 0, 1}, 3};
    vertices.attributes()[model::TEXCOORD1] = {{0, 0, 1, 0, 1, 1}, 2};
    pykov::GeometryValidator fine;
    fine.attributes(vertices).triangles({0, 1, 2});
    EXPECT_EQ(fine.problem(), "");
    EXPECT_EQ(fine.vertexCount(), 3u);

    // Leaves 5 values against 3 vertices × 2 components = 6.
    vertices.attributes()[model::TEXCOORD1].data.pop_back();
    pykov::GeometryValidator shortUv;
    shortUv.attributes(vertices);
    EXPECT_EQ(shortUv.problem(), "TEXCOORD1 holds 5 values, expected 6.");

    model::Vertices shell;
    // Eight values at 3 components leave a partial vertex, so POSITION0 itself is refused.
    shell.attributes()[model::POSITION0] = {{0, 0, 0, 1, 0, 0, 0, 1}, 3};
    pykov::GeometryValidator partial;
    partial.attributes(shell);
    EXPECT_EQ(partial.problem(), "POSITION0 count isn't a multiple of 3.");
}

// A builder that files registry-made render nodes.
class NamedNodes : public pykov::IRenderNode {
public:
    // Makes one render node per name through the class registry, named and kept in the order
    // given.
    explicit NamedNodes(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            pykov::RenderNodePtr node = model::createRenderNode(model::ClassRegistry::instance());
            node->setName(name);
            m_nodes.push_back(node);
        }
    }
    pykov::RenderNodeList getNodes() override { return m_nodes; }

private:
    pykov::RenderNodeList m_nodes;
};

TEST(IRenderNode, BareInterfaceAndNodeNames) {
    pykov::IRenderNode bare;
    EXPECT_EQ(bare.build(), "");
    EXPECT_TRUE(bare.getNodes().empty());
    // With no nodes the interface reports the placeholder EMPTY_NODE.
    EXPECT_EQ(bare.getNodeNames(), "EMPTY_NODE");
    EXPECT_EQ(NamedNodes({"hull"}).getNodeNames(), "hull");
    // Two names each get a trailing comma, a single name stands alone, and a single empty name
    // gives an empty text.
    EXPECT_EQ(NamedNodes({"a", "b"}).getNodeNames(), "a,b,");
    EXPECT_EQ(NamedNodes({""}).getNodeNames(), "");
}

}  // namespace
