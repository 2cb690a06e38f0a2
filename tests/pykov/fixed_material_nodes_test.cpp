/*
 * Tests the three fixed-material node builders (colour, mirror, deck): what each sets up when
 * constructed, the problem text build returns for each bad input, and what a successful build
 * hands to the model render node. A builder collects positions, normals, coordinates, indices,
 * textures and a control node through setters. build runs its checks and returns an empty string
 * on success. Only a successful build fills the model node's vertices, indices, parent link and,
 * for the deck, tangent frames. Most cases make fresh nodes; the few that build one node twice
 * show that the second build replaces the first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/Property.h"
#include "model/RenderNode.h"
#include "pykov/ColorNode.h"
#include "pykov/DeckNode.h"
#include "pykov/MirrorNode.h"
#include "pykov/Node.h"
#include "pykov/support/UniformTexts.h"

namespace {

using test::uniformTexts;

using Floats = ko::vector<float>;
using IndexList = ko::vector<std::uint32_t>;

// Quiet NaN dropped into otherwise valid input to trip the non-finite checks.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The per-semantic component counts that are not 0, as (semantic, count).
std::vector<std::pair<std::uint32_t, std::uint32_t>> formatRows(const model::VertexFormat& format) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    // Walks semantics in ascending order, so each expected format list in Construction must name
    // its semantics in that same order for the vector comparison to hold.
    for (std::uint32_t s = 0; s < model::NUM_VERTEX_SEMANTICS; ++s) {
        if (format[s] != 0) rows.emplace_back(s, format[s]);
    }
    return rows;
}

// Two vertices of a colour node, as the script gives them.
const Floats kPositions = {0, 0, 0, 1, 0, 0};
// Three normal components per vertex, so six values match the two positions; the length problems
// below count against this 6.
const Floats kNormals = {0, 0, 1, 0, 0, 1};

// What the colour and mirror nodes make when constructed.
TEST(FixedMaterialNodes, Construction) {
    const pykov::ColorNode color("paint", "hull");
    const pykov::MirrorNode mirror("glass", "mirror");
    const pykov::DeckNode deck("planks", "deck");
    // node is held by reference, so the three builders above must outlive the loop over cases.
    struct Case {
        const pykov::FixedMaterialNode& node;
        const char* name;
        const char* materialName;
        const char* kind;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> format;
        std::vector<std::uint32_t> channels;
        std::vector<std::string> uniforms;
    };
    // Marks a channel that reads no coordinate set; each channel list has one entry per channel,
    // thirteen here.
    const std::uint32_t N = model::NO_TEXCOORD;
    // The colour and mirror nodes both start with this red colour uniform, printed with six
    // decimals; the deck starts with no uniform at all.
    const std::vector<std::string> red = {"color = vec3(1.000000,0.000000,0.000000);"};
    const Case cases[] = {
        {color,
         "paint",
         "hull",
         "color_material",
         {{model::POSITION0, 4}, {model::NORMAL0, 3}},
         {N, N, N, N, N, N, N, N, N, N, N, N, N},
         red},
        {mirror,
         "glass",
         "mirror",
         "mirror_material",
         {{model::POSITION0, 4}, {model::NORMAL0, 3}, {model::TEXCOORD0, 2}},
         {0, N, N, N, N, N, N, N, N, N, N, N, N},
         red},
        {deck,
         "planks",
         "deck",
         "deck_material",
         {{model::POSITION0, 4},
          {model::NORMAL0, 3},
          {model::TANGENT0, 3},
          {model::BINORMAL0, 3},
          {model::TEXCOORD0, 2},
          {model::TEXCOORD1, 2}},
         {0, 0, 0, 1, 1, N, N, 1, N, N, N, N, N},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The builder and its model node share one material object, which the next checks compare
        // by address.
        const model::PropertiesSet& material = *c.node.getMaterial();
        EXPECT_EQ(c.node.getModelNode()->getName(), c.name);
        EXPECT_EQ(c.node.getModelNode()->getMaterial().get(), &material);
        EXPECT_EQ(material.name, c.materialName);
        EXPECT_EQ(material.materialName, c.kind);
        EXPECT_EQ(formatRows(material.vertexFormat), c.format);
        model::VertexFormat stored;
        // The builder's vertex store carries the material's format from the start, yet holds no
        // vertices until a build.
        c.node.getVertices().getFormat(stored);
        EXPECT_EQ(stored, material.vertexFormat);
        EXPECT_EQ(c.node.getVertices().getNumVertices(), 0u);
        EXPECT_EQ(std::vector<std::uint32_t>(material.texCoordChannels.begin(), material.texCoordChannels.end()),
                  c.channels);
        EXPECT_EQ(uniformTexts(material), c.uniforms);
        EXPECT_EQ(material.decal, 0);
        EXPECT_EQ(material.blending, 0);
        // getNodeNames needs a non-const node, hence the const_cast; for a single node it gives
        // just that node's name.
        EXPECT_EQ(const_cast<pykov::FixedMaterialNode&>(c.node).getNodeNames(), c.name);
        EXPECT_EQ(c.node.getIndices().type, model::PRIMITIVE_TRIANGLE_LIST);
    }
    // Null names are accepted and leave the model node's name empty.
    EXPECT_EQ(pykov::ColorNode(nullptr, nullptr).getModelNode()->getName(), "");
}

// One colour-node input; each case changes what it needs.
struct ColorInput {
    // Defaults form a valid input: two vertices, three normal components each, and one triangle
    // whose indices stay below the vertex count of 2.
    Floats positions = kPositions;
    Floats normals = kNormals;
    IndexList indices = {0, 1, 0};
    // When false, the case leaves the control node unset.
    bool control = true;
};

TEST(ColorNode, ProblemTexts) {
    struct Case {
        const char* what;
        std::function<void(ColorInput&)> change;
        std::string problem;
    };
    const Case cases[] = {
        {"nothing set",
         [](ColorInput& in) {
             // With everything cleared, POSITION0 is the one reported, so positions are checked
             // before normals and indices.
             in.positions.clear();
             in.normals.clear();
             in.indices.clear();
         },
         "Vetex attribute POSITION0 isn't set."},
        {"no normals", [](ColorInput& in) { in.normals.clear(); }, "Vetex attribute NORMAL0 isn't set."},
        {"no indices", [](ColorInput& in) { in.indices.clear(); }, "Indices aren't set."},
        {"no control node", [](ColorInput& in) { in.control = false; }, "Control node isn't set. Node: paint."},
        {"short normals", [](ColorInput& in) { in.normals.pop_back(); }, "NORMAL0 holds 5 values, expected 6."},
        {"long normals", [](ColorInput& in) { in.normals.push_back(1); }, "NORMAL0 holds 7 values, expected 6."},
        {"positions of no whole vertex", [](ColorInput& in) { in.positions.pop_back(); },
         "POSITION0 count isn't a multiple of 3."},
        {"index past the vertices", [](ColorInput& in) { in.indices[2] = 2; }, "Index 2 is out of range."},
        {"incomplete triangle", [](ColorInput& in) { in.indices.pop_back(); }, "Index count isn't a multiple of 3."},
        {"NaN position", [](ColorInput& in) { in.positions[4] = kNaN; }, "Non-finite value in POSITION0."},
        {"infinite normal",
         [](ColorInput& in) { in.normals[0] = std::numeric_limits<float>::infinity(); },
         "Non-finite value in NORMAL0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColorInput in;
        c.change(in);
        // A fresh control node and builder per case keep the cases from affecting each other.
        pykov::Node control("control");
        pykov::ColorNode node("paint", "hull");
        node.setPositions(in.positions);
        node.setNormals(in.normals);
        node.setIndices(in.indices);
        if (in.control) node.setControlNode(&control);
        // Worked counts: short normals are 5 values against 2 vertices × 3 = 6; dropping one
        // position leaves 5 raw values, reported as not a multiple of 3 even though setPositions
        // widens them; index 2 is out of range for vertices 0 and 1.
        EXPECT_EQ(node.build(), c.problem);
        // Nothing reaches the model node.
        EXPECT_EQ(node.getModelNode()->getVertices().getNumVertices(), 0u);
        EXPECT_TRUE(node.getModelNode()->getIndices().values.empty());
    }
}

TEST(ColorNode, BuildHandsGeometryOver) {
    pykov::Node control("control");
    pykov::ColorNode node("paint", "hull");
    // Each setPositions call widens its triples to four components with a 0 fourth and appends, so
    // two calls give two vertices: {0,0,0,0, 1,0,0,0}.
    node.setPositions({0, 0, 0});
    node.setPositions({1, 0, 0});  // appended
    node.setNormals(kNormals);
    node.setIndices({0, 1, 0});
    node.setControlNode(&control);
    // The widened data is already in the builder before any build.
    EXPECT_EQ(node.getVertices().find(model::POSITION0)->data, (Floats{0, 0, 0, 0, 1, 0, 0, 0}));
    ASSERT_EQ(node.build(), "");

    const model::RenderNode& built = *node.getModelNode();
    EXPECT_EQ(built.getVertices().getNumVertices(), 2u);
    const model::VertexAttribute* positions = built.getVertices().find(model::POSITION0);
    ASSERT_TRUE(positions);
    EXPECT_EQ(positions->components, 4u);
    EXPECT_EQ(positions->data, (Floats{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(built.getVertices().find(model::NORMAL0)->data, kNormals);
    EXPECT_EQ(built.getIndices().values, (IndexList{0, 1, 0}));
    // The control node becomes the one parent, with link value -1.
    EXPECT_EQ(built.getNumParents(), 1u);
    EXPECT_EQ(built.getParent(0), control.getModelNode());
    EXPECT_EQ(built.getLinkValue(0), -1);

    // The builder keeps its data; a later build hands the new data over.
    node.setIndices({1, 0, 1, 0, 1, 1});
    ASSERT_EQ(node.build(), "");
    // Indices are replaced rather than appended: 6 values, not 3 + 6.
    EXPECT_EQ(built.getIndices().values.size(), 6u);
}

// setColor replaces the uniform in its place, also after a build.
TEST(ColorNode, ColorReplacedInPlace) {
    pykov::Node control("control");
    pykov::ColorNode node("paint", "hull");
    node.setPositions(kPositions);
    node.setNormals(kNormals);
    node.setIndices({0, 1, 1});
    node.setControlNode(&control);
    ASSERT_EQ(node.build(), "");
    // setColor after the build writes into the shared material, so the model node sees the new
    // colour with no second build.
    node.setColor(0, 1, 0);
    const model::PropertiesSet& material = *node.getModelNode()->getMaterial();
    EXPECT_EQ(uniformTexts(material), std::vector<std::string>{"color = vec3(0.000000,1.000000,0.000000);"});
    // The single uniform keeps its Vec3f property type, so the old value is replaced in place
    // rather than joined by a second uniform.
    EXPECT_STREQ(material.getUniforms().front()->className(), "model::Property<osg::Vec3f>");
}

TEST(MirrorNode, ProblemTexts) {
    struct Case {
        const char* what;
        // Which inputs a case supplies; each true flag calls the matching setter below.
        bool positions, normals, coordinates, indices, texture, control;
        std::string problem;
    };
    // The no-indices case lacks a texture too, yet indices are reported, so they are checked
    // before the texture; its text also differs from the colour node's.
    const Case cases[] = {
        {"nothing", false, false, false, false, false, false, "Vetex attribute POSITION0 isn't set."},
        {"no coordinates", true, true, false, true, true, true, "Vetex attribute TEXCOORD0 isn't set."},
        {"no indices", true, true, true, false, false, true, "Indices are empty."},
        {"no texture", true, true, true, true, false, true, "Texture aren't set."},
        {"no control node", true, true, true, true, true, false, "Control node isn't set. Node: glass."},
        {"all set", true, true, true, true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pykov::Node control("control");
        pykov::MirrorNode node("glass", "mirror");
        if (c.positions) node.setPositions(kPositions);
        if (c.normals) node.setNormals(kNormals);
        if (c.coordinates) node.setTextureCoordinates({0, 0, 1, 0});
        if (c.indices) node.setIndices({0, 1, 1});
        if (c.texture) node.setTexture("mirror.dds");
        if (c.control) node.setControlNode(&control);
        EXPECT_EQ(node.build(), c.problem);
        const model::PropertiesSet& material = *node.getMaterial();
        // Texture slot 0 and the model node's two vertices appear only when the build succeeds; a
        // refused build leaves both untouched.
        EXPECT_EQ(material.textures[0].isSet(), c.problem.empty());
        EXPECT_EQ(node.getModelNode()->getVertices().getNumVertices(), c.problem.empty() ? 2u : 0u);
    }
}

TEST(MirrorNode, BuildHandsGeometryAndTextureOver) {
    pykov::Node control("control");
    pykov::MirrorNode node("glass", "mirror");
    node.setPositions(kPositions);
    node.setNormals(kNormals);
    node.setTextureCoordinates({0, 0, 1, 0.5f});
    node.setIndices({0, 1, 1});
    node.setTexture("mirror.dds");
    node.setControlNode(&control);
    // Coordinates of the wrong length are refused with the attribute's name.
    node.setTextureCoordinates({0, 0, 1});
    EXPECT_EQ(node.build(), "TEXCOORD0 holds 3 values, expected 4.");
    // setTextureCoordinates replaces the earlier list, so only these 4 values (2 vertices × 2
    // components) reach the model node.
    node.setTextureCoordinates({0, 0, 1, 0.5f});
    ASSERT_EQ(node.build(), "");
    const model::RenderNode& built = *node.getModelNode();
    EXPECT_EQ(built.getVertices().find(model::TEXCOORD0)->data, (Floats{0, 0, 1, 0.5f}));
    EXPECT_EQ(built.getMaterial()->textures[0].name, "mirror.dds");
    // Channel 0 reads coordinate set 0, as it did from construction.
    EXPECT_EQ(built.getMaterial()->texCoordChannels[0], 0u);
    EXPECT_EQ(built.getParent(0), control.getModelNode());
}

// A deck of four vertices in the plane z = 0 (a unit square, two
// triangles), its tiled coordinates equal to x and y.
struct DeckInput {
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Tiled coordinates equal x and y, which gives the expected tangent (1,0,0) and binormal
    // (0,1,0) on every vertex.
    std::vector<float> tiled = {0, 0, 1, 0, 1, 1, 0, 1};
    // Regular coordinates are the tiled ones halved; the build passes them through unchanged.
    std::vector<float> regular = {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f};
    std::vector<std::uint32_t> indices = {0, 1, 2, 0, 2, 3};
    // Names in fill's setter order; an empty string marks a texture as missing. The first five are
    // required, entries 5 to 8 optional.
    std::vector<std::string> textures = {"base_tiled", "normal_tiled", "aorms_tiled", "base", "aorms",
                                         "damage_mask", "damage", "damage_rgba", "rain"};
    // -1 is the lowest accepted argument; after a build it also becomes the parent link value.
    std::int32_t argument = -1;
    bool control = true;
};

// Fills node with in; control is the control node when in asks for one.
void fill(pykov::DeckNode& node, const DeckInput& in, pykov::Node& control) {
    // Only positions and normals are converted to Floats; the coordinate and index lists go in as
    // they are.
    node.setPositions(Floats(in.positions.begin(), in.positions.end()));
    node.setNormals(Floats(in.normals.begin(), in.normals.end()));
    node.setTiledUV(in.tiled);
    node.setRegularUV(in.regular);
    node.setIndices(in.indices);
    // Textures go in as C strings, so a cleared entry arrives as an empty string.
    node.setBaseTiledMap(in.textures[0].c_str());
    node.setNormalTiledMap(in.textures[1].c_str());
    node.setAormsTiledMap(in.textures[2].c_str());
    node.setBaseMap(in.textures[3].c_str());
    node.setAormsMap(in.textures[4].c_str());
    node.setDamageMask(in.textures[5].c_str());
    node.setDamageMap(in.textures[6].c_str());
    node.setDamageMaskRGBA(in.textures[7].c_str());
    node.setRainMask(in.textures[8].c_str());
    node.setArgument(in.argument);
    if (in.control) node.setControlNode(&control);
}

TEST(DeckNode, ProblemTexts) {
    struct Case {
        const char* what;
        std::function<void(DeckInput&)> change;
        std::string problem;
    };
    // Each case changes one input. Check order shows in the case with two textures cleared:
    // aormsMap and normalTiledMap are both missing, and normalTiledMap, set earlier in fill, is
    // the one named.
    const Case cases[] = {
        {"no positions", [](DeckInput& in) { in.positions.clear(); }, "Vetex attribute POSITION0 isn't set."},
        {"no normals", [](DeckInput& in) { in.normals.clear(); }, "Vetex attribute NORMAL0 isn't set."},
        {"no tiled coordinates", [](DeckInput& in) { in.tiled.clear(); }, "Vetex attribute TEXCOORD0 isn't set."},
        {"no regular coordinates", [](DeckInput& in) { in.regular.clear(); },
         "Vetex attribute TEXCOORD1 isn't set."},
        {"no indices", [](DeckInput& in) { in.indices.clear(); }, "Indices aren't set."},
        {"no tiled base map", [](DeckInput& in) { in.textures[0].clear(); }, "baseTiledMap isn't set."},
        {"no tiled normal map", [](DeckInput& in) { in.textures[1].clear(); }, "normalTiledMap isn't set."},
        {"no tiled aorms map", [](DeckInput& in) { in.textures[2].clear(); }, "aormsTiledMap isn't set."},
        {"no base map", [](DeckInput& in) { in.textures[3].clear(); }, "baseMap isn't set."},
        {"no aorms map", [](DeckInput& in) { in.textures[4].clear(); }, "aormsMap isn't set."},
        {"first missing texture named", [](DeckInput& in) { in.textures[4].clear(), in.textures[1].clear(); },
         "normalTiledMap isn't set."},
        {"optional textures missing",
         [](DeckInput& in) {
             // Clears entries 5 to 8, which are optional, so the build still succeeds.
             for (std::size_t t = 5; t < in.textures.size(); ++t) in.textures[t].clear();
         },
         ""},
        {"argument below -1", [](DeckInput& in) { in.argument = -2; }, "Argument value -2 is below -1."},
        {"argument", [](DeckInput& in) { in.argument = 7; }, ""},
        {"no control node", [](DeckInput& in) { in.control = false; }, "Control node isn't set. Node: planks."},
        {"short normals", [](DeckInput& in) { in.normals.resize(9); }, "NORMAL0 holds 9 values, expected 12."},
        {"short tiled coordinates", [](DeckInput& in) { in.tiled.resize(6); },
         "TEXCOORD0 holds 6 values, expected 8."},
        {"long regular coordinates", [](DeckInput& in) { in.regular.push_back(0); },
         "TEXCOORD1 holds 9 values, expected 8."},
        {"index past the vertices", [](DeckInput& in) { in.indices[4] = 4; }, "Index 4 is out of range."},
        {"incomplete triangle", [](DeckInput& in) { in.indices.pop_back(); }, "Index count isn't a multiple of 3."},
        {"NaN coordinate", [](DeckInput& in) { in.tiled[3] = kNaN; }, "Non-finite value in TEXCOORD0."},
        {"positions of no whole vertex", [](DeckInput& in) { in.positions.pop_back(); },
         "POSITION0 count isn't a multiple of 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeckInput in;
        c.change(in);
        pykov::Node control("control");
        pykov::DeckNode node("planks", "deck");
        fill(node, in, control);
        // Worked counts: 9 normals against 4 vertices × 3 = 12; 9 regular values against 4 × 2 =
        // 8; indices[4] = 4 reaches past vertices 0 to 3; five indices leave a partial triangle.
        EXPECT_EQ(node.build(), c.problem);
        // A refused build hands nothing over and computes nothing.
        const bool built = c.problem.empty();
        EXPECT_EQ(node.getModelNode()->getVertices().getNumVertices(), built ? 4u : 0u);
        // The build computes tangents into the builder's own store, and only when it succeeds, so
        // that data stays empty after a refusal.
        EXPECT_EQ(node.getVertices().find(model::TANGENT0)->data.empty(), !built);
        // The parent link carries the argument after a build (7 in one case, -1 by default) and -1
        // when refused.
        EXPECT_EQ(node.getModelNode()->getLinkValue(0), built ? in.argument : -1);
    }
}

// Tangents follow the tiled coordinates' u, binormals their v, in the plane
// of the deck, for every vertex.
TEST(DeckNode, TangentFramesInThePlane) {
    pykov::Node control("control");
    pykov::DeckNode node("planks", "deck");
    DeckInput in;
    fill(node, in, control);
    ASSERT_EQ(node.build(), "");
    const model::Vertices& built = node.getModelNode()->getVertices();
    const model::VertexAttribute* tangents = built.find(model::TANGENT0);
    const model::VertexAttribute* binormals = built.find(model::BINORMAL0);
    ASSERT_TRUE(tangents && binormals);
    EXPECT_EQ(tangents->components, 3u);
    EXPECT_EQ(binormals->components, 3u);
    ASSERT_EQ(tangents->data.size(), 12u);
    ASSERT_EQ(binormals->data.size(), 12u);
    for (std::size_t v = 0; v < 4; ++v) {
        for (std::size_t k = 0; k < 3; ++k) {
            // With u along x and v along y on the square, every vertex gets tangent (1,0,0) and
            // binormal (0,1,0), to within 1e-6.
            EXPECT_NEAR(tangents->data[3 * v + k], k == 0 ? 1.0f : 0.0f, 1e-6f) << v << "," << k;
            EXPECT_NEAR(binormals->data[3 * v + k], k == 1 ? 1.0f : 0.0f, 1e-6f) << v << "," << k;
        }
    }
    // The regular coordinates pass through; positions get the link number 0.
    EXPECT_EQ(built.find(model::TEXCOORD1)->data, Floats(in.regular.begin(), in.regular.end()));
    EXPECT_EQ(built.find(model::POSITION0)->data,
              (Floats{0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0}));

    // A vertex no triangle uses gets a tangent across its normal all the same.
    node.setPositions({5, 5, 0});
    node.setNormals({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    node.setTiledUV({0, 0, 1, 0, 1, 1, 0, 1, 0, 0});
    node.setRegularUV({0, 0, 1, 0, 1, 1, 0, 1, 0, 0});
    ASSERT_EQ(node.build(), "");
    const model::VertexAttribute& five = *node.getModelNode()->getVertices().find(model::TANGENT0);
    // Values 12 to 14 are the fifth vertex's tangent, which comes out as exactly (-1,0,0).
    EXPECT_EQ(std::vector<float>(five.data.begin() + 12, five.data.end()), (std::vector<float>{-1, 0, 0}));
}

// An empty position list appends nothing.
TEST(DeckNode, EmptyPositionsAppendNothing) {
    pykov::DeckNode node("planks", "deck");
    node.setPositions({});
    EXPECT_TRUE(node.getVertices().find(model::POSITION0)->data.empty());
    EXPECT_EQ(node.build(), "Vetex attribute POSITION0 isn't set.");
    node.setPositions({1, 2, 3});
    node.setPositions({});
    // The empty call after {1,2,3} leaves the one widened vertex as it was.
    EXPECT_EQ(node.getVertices().find(model::POSITION0)->data, (Floats{1, 2, 3, 0}));
}

TEST(DeckNode, MaterialSettings) {
    struct Case {
        std::int32_t mode;
        std::int32_t blending;
    };
    // Transparent modes 0 to 3 give the same blending value; 4, 7 and -1 give 0.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}, {-1, 0}, {4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        pykov::Node control("control");
        pykov::DeckNode node("planks", "deck");
        fill(node, DeckInput{}, control);
        node.setTransparentMode(c.mode);
        // The decal id passes through as given: 255 for mode 3, 5 otherwise.
        node.setDecalId(c.mode == 3 ? 255 : 5);
        EXPECT_EQ(node.getMaterial()->blending, 0);  // only the build sets it
        ASSERT_EQ(node.build(), "");
        const model::PropertiesSet& material = *node.getModelNode()->getMaterial();
        // The model node's material is the builder's own object, compared by address.
        EXPECT_EQ(&material, node.getMaterial().get());
        EXPECT_EQ(material.blending, c.blending);
        EXPECT_EQ(material.decal, c.mode == 3 ? 255 : 5);
    }
}

TEST(DeckNode, TextureSlots) {
    pykov::Node control("control");
    pykov::DeckNode node("planks", "deck");
    DeckInput in;
    in.textures[6].clear();  // no damage map
    fill(node, in, control);
    ASSERT_EQ(node.build(), "");
    const model::PropertiesSet& material = *node.getMaterial();
    // Material slot order differs from setter order: rain sits in slot 5 ahead of the damage mask
    // in 6, the cleared damage map leaves an empty slot, and damage RGBA lands in slot 9.
    const std::vector<std::string> expected = {"base_tiled", "normal_tiled", "aorms_tiled", "base", "aorms", "rain",
                                               "damage_mask", "", "", "damage_rgba"};
    for (std::uint32_t slot = 0; slot < model::NUM_TEXTURE_SLOTS; ++slot) {
        // Slots from 10 up to NUM_TEXTURE_SLOTS are expected unset.
        const std::string name = slot < expected.size() ? expected[slot] : "";
        EXPECT_EQ(material.textures[slot].name, name.c_str()) << slot;
        EXPECT_EQ(material.textures[slot].isSet(), !name.empty()) << slot;
    }
    EXPECT_EQ(node.getModelNode()->getParent(0), control.getModelNode());
    EXPECT_EQ(node.getNodeNames(), "planks");
}

}  // namespace
