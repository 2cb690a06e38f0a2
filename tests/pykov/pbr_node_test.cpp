/*
 * Drives pykov::PBRNode through its build, which turns the blocks it was given, its indices and
 * its control node into render nodes and a material. Helper functions make complete blocks, and
 * Scene owns every object a node points to so the node can be built and inspected. The build
 * reports problems as text in a fixed order and changes nothing when it refuses. On success it
 * fills the material by block type order, shares block arrays with the vertices it makes, and
 * makes either a skin node, one render node, or one node per damage value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ko/Exception.h"
#include "model/Property.h"
#include "model/RenderNode.h"
#include "model/SkinNode.h"
#include "pykov/AoBlock.h"
#include "pykov/BaseBlock.h"
#include "pykov/BoneBlock.h"
#include "pykov/ColorBaseBlock.h"
#include "pykov/DamageBlock.h"
#include "pykov/DecalBlock.h"
#include "pykov/EmissiveBlock.h"
#include "pykov/FlirBlock.h"
#include "pykov/GlassBlock.h"
#include "pykov/NormalBlock.h"
#include "pykov/PBRNode.h"

namespace {

using Floats = ko::vector<float>;
using Indices = ko::vector<std::uint32_t>;

// Two triangles over four corners of a unit square, and two triangles over
// six corners of their own (the second pair for the split by damage value).
const Indices kQuad = {0, 1, 2, 0, 2, 3};
// Six vertices used once each, so no vertex is shared between the triangles and each triangle can
// take its own damage value.
const Indices kTwoApart = {0, 1, 2, 3, 4, 5};

// A complete base block of n vertices, every coordinate of vertex i equal to i.
std::unique_ptr<pykov::BaseBlock> baseBlock(std::size_t n) {
    auto base = std::make_unique<pykov::BaseBlock>();
    Floats positions, normals, uv;
    // Vertex i sits at (i, i*i, 0) with texture coordinates (i, i*i), so each vertex can be
    // recognised in built data; vertex 2, for example, gives position (2, 4, 0).
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<float>(i);
        positions.insert(positions.end(), {x, x * x, 0});
        normals.insert(normals.end(), {0, 0, 1});
        uv.insert(uv.end(), {x, x * x});
    }
    base->setPositions(positions);
    base->setNormals(normals);
    base->setAlbedoMapUV(uv);
    base->setAlbedoMap("albedo");
    return base;
}

std::unique_ptr<pykov::AoBlock> aoBlock(std::size_t n) {
    auto ao = std::make_unique<pykov::AoBlock>();
    // Two coordinates per vertex, all 0.5; aoBlock(3) thus holds 6 values where a 4-vertex base
    // expects 8.
    ao->setAoMapUV(Floats(n * 2, 0.5f));
    ao->setAoMap("ao");
    return ao;
}

// A complete damage block of n vertices without its argument.
std::unique_ptr<pykov::DamageBlock> damageBlock(std::size_t n) {
    auto damage = std::make_unique<pykov::DamageBlock>();
    // With neither setArgument nor setPerVertexArguments called, the damage value is left to each
    // test.
    damage->setAlbedoMapUV(Floats(n * 2, 0.0f));
    damage->setNormalMapUV(Floats(n * 2, 0.0f));
    damage->setAlbedoMap("damage");
    damage->setNormalMap("damage_normal");
    return damage;
}

// The objects a node is built from, kept alive as the Python side keeps them.
struct Scene {
    pykov::Node control{"control"};
    std::vector<std::unique_ptr<pykov::IBlock>> blocks;
    // Declared last so it is destroyed first, before the blocks and control node it was handed raw
    // pointers to.
    pykov::PBRNode node{"mesh", "mat"};

    Scene() = default;
    Scene(std::size_t n, const Indices& indices) { complete(n, indices); }

    // A base block of n vertices, the given indices and the control node.
    void complete(std::size_t n, const Indices& indices) {
        add(baseBlock(n));
        node.setIndices(indices);
        node.setControlNode(&control);
    }

    template <class T>
    T& add(std::unique_ptr<T> block) {
        // The reference is taken before the unique_ptr is moved; the heap object stays where it
        // is, so both the node's pointer and the returned reference remain valid.
        T& held = *block;
        node.addBlock(&held);
        blocks.push_back(std::move(block));
        return held;
    }

    model::BaseMeshRenderNode& mesh(std::size_t i = 0) {
        // at() throws when fewer than i+1 nodes were built, and the reference dynamic_cast throws
        // std::bad_cast if the node is not a BaseMeshRenderNode.
        pykov::RenderNodeList nodes = node.getNodes();
        return dynamic_cast<model::BaseMeshRenderNode&>(*nodes.at(i));
    }
};

TEST(PBRNode, NewNode) {
    pykov::PBRNode node("mesh", "mat");
    // Before a build the node shows a placeholder name and node names, while the material already
    // carries its given name and a default material name.
    EXPECT_STREQ(node.getName(), "EMPTY PBRNode");
    EXPECT_TRUE(node.getNodes().empty());
    EXPECT_EQ(node.getNodeNames(), "EMPTY_NODE");
    const model::PropertiesSet& material = *node.getMaterial();
    EXPECT_EQ(material.name, "mat");
    EXPECT_EQ(material.materialName, "def_material");
    EXPECT_FALSE(node.hasBlock("BT_Base"));
    EXPECT_EQ(node.getBlock("BT_Base"), nullptr);
}

// The build's problem texts come in a fixed order: the material's block
// rules, the indices, each block's own check in type order, then the data
// as a whole.
TEST(PBRNode, ProblemTextOrder) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> setUp;
        std::string text;
    };
    const Case cases[] = {
        {"no blocks",
         [](Scene& s) {
             // Both the missing base block and the missing control node are wrong here, and the
             // material's block rule is reported first.
             s.node.setIndices(kQuad);
             s.node.setControlNode(&s.control);
         },
         "Material mat must have the following blocks BT_Base."},
        {"only an ao block",
         [](Scene& s) {
             s.add(aoBlock(4));
             s.node.setIndices(kQuad);
         },
         "Material mat must have the following blocks BT_Base."},
        {"no indices", [](Scene& s) { s.add(baseBlock(4)); }, "Indices aren't set."},
        {"no indices and an incomplete block",
         [](Scene& s) {
             s.add(baseBlock(4));
             // The incomplete AO block goes unreported because the indices check runs before block
             // checks.
             s.add(std::make_unique<pykov::AoBlock>());
         },
         "Indices aren't set."},
        {"incomplete ao added before an incomplete normal block",
         [](Scene& s) {
             // AO is added before Normal, yet Normal's problem is reported: blocks are checked in
             // type order, not in the order they were added.
             s.add(std::make_unique<pykov::AoBlock>());
             s.add(std::make_unique<pykov::NormalBlock>());
             s.add(baseBlock(4));
             s.node.setIndices(kQuad);
         },
         "Normal block: Invalid texture coordinates."},
        {"incomplete base block first",
         [](Scene& s) {
             s.add(std::make_unique<pykov::NormalBlock>());
             // An incomplete base block is reported ahead of the incomplete normal block added
             // before it.
             s.add(std::make_unique<pykov::BaseBlock>());
             s.node.setIndices(kQuad);
         },
         "Vetices positions aren't set."},
        {"no control node",
         [](Scene& s) {
             s.add(baseBlock(4));
             s.node.setIndices(kQuad);
         },
         "Control node isn't set. Node: mesh."},
        {"ao coordinates of another vertex count",
         [](Scene& s) {
             // Four vertices give 8 expected AO coordinates; aoBlock(3) brings 3 * 2 = 6.
             s.complete(4, kQuad);
             s.add(aoBlock(3));
         },
         "AO texture coordinates holds 6 values, expected 8."},
        {"index past the vertices", [](Scene& s) { s.complete(4, {0, 1, 2, 0, 2, 4}); }, "Index 4 is out of range."},
        {"incomplete triangle", [](Scene& s) { s.complete(4, {0, 1, 2, 0}); }, "Index count isn't a multiple of 3."},
        {"mixed damage values",
         [](Scene& s) {
             s.complete(4, kQuad);
             auto& damage = s.add(damageBlock(4));
             // Fractions are dropped, so the values become 1, 1, 1, 2; triangle 0, 2, 3 then mixes
             // 1 and 2.
             damage.setPerVertexArguments({1, 1.5f, 1.9f, 2});
         },
         "Damage block: triangle with mixed damage values."},
        {"damage value that is no argument",
         [](Scene& s) {
             s.complete(4, kQuad);
             auto& damage = s.add(damageBlock(4));
             // The message names the whole number -2, so the check works on the converted value;
             // it wins over the mixed first triangle and over 3e9.
             damage.setPerVertexArguments({-0.5f, -1.5f, -2.5f, 3e9f});
         },
         "Per-vertex damage value -2 is below -1."},
        {"bone index past the bones",
         [](Scene& s) {
             s.complete(4, kQuad);
             auto& bones = s.add(std::make_unique<pykov::BoneBlock>());
             // 16 weights and indices give four per vertex; no bone was added, so index 1 names
             // none.
             bones.setBoneWeights(Floats(16, 0.25f));
             bones.setBoneIndices(Indices(16, 1));
         },
         "Bone index 1 names no bone: the block has 0 bones."},
    };
    for (const Case& c : cases) {
        // A fresh Scene per case keeps one case's objects from affecting the next.
        Scene s;
        c.setUp(s);
        EXPECT_EQ(s.node.build(), c.text) << c.what;
        // Nothing was built: the node can still be mended and built.
        EXPECT_STREQ(s.node.getName(), "EMPTY PBRNode") << c.what;
        EXPECT_TRUE(s.node.getNodes().empty()) << c.what;
    }
}

TEST(PBRNode, RefusedBuildChangesNothing) {
    Scene s(4, kQuad);
    pykov::AoBlock& ao = s.add(std::make_unique<pykov::AoBlock>());
    EXPECT_EQ(s.node.build(), "AO block: Invalid texture coordinates.");
    // The refused build left the material's vertex format at its default.
    EXPECT_EQ(s.node.getMaterial()->vertexFormat, model::VertexFormat());
    ao.setAoMapUV(Floats(8, 0.5f));
    ao.setAoMap("ao");
    EXPECT_EQ(s.node.build(), "");
    // After mending, the same node builds: 4 vertices of 4 position components give 16 values.
    EXPECT_EQ(s.mesh().getVertices().getAttribute(model::POSITION0).data.size(), 16u);
}

TEST(PBRNode, BuildsRenderNode) {
    Scene s(4, kQuad);
    s.node.setTwoSided(true);
    ASSERT_EQ(s.node.build(), "");
    EXPECT_STREQ(s.node.getName(), "mesh");
    ASSERT_EQ(s.node.getNodes().size(), 1u);
    model::BaseMeshRenderNode& mesh = s.mesh();
    EXPECT_EQ(mesh.getType(), model::RENDER_NODE_ID);
    EXPECT_EQ(mesh.getName(), "mesh");
    EXPECT_EQ(mesh.getMaterial().get(), s.node.getMaterial().get());
    // setTwoSided(true) shows up as oneSided 0 in the material.
    EXPECT_EQ(mesh.getMaterial()->oneSided, 0);
    EXPECT_EQ(mesh.getNumParents(), 1u);
    EXPECT_EQ(mesh.getParent(0).get(), s.control.getModelNode().get());
    // Without a damage block the single link value is -1.
    EXPECT_EQ(mesh.getLinkValue(0), -1);
    EXPECT_EQ(mesh.getIndices().values, kQuad);
    const model::VertexAttribute& positions = mesh.getVertices().getAttribute(model::POSITION0);
    EXPECT_EQ(positions.components, 4u);
    // Positions are stored with four components, the fourth 0 for a plain mesh: vertex 3 gives 3,
    // 9, 0, 0.
    EXPECT_EQ(positions.data, (Floats{0, 0, 0, 0, 1, 1, 0, 0, 2, 4, 0, 0, 3, 9, 0, 0}));
    EXPECT_EQ(s.node.getNodeNames(), "mesh");
}

// Built once: a second build, also for a second model, would file the same
// positions again.
TEST(PBRNode, BuiltOnce) {
    Scene s(4, kQuad);
    ASSERT_EQ(s.node.build(), "");
    // The second build is refused with a text and adds neither positions nor a render node.
    EXPECT_EQ(s.node.build(), "PBR node is already built.");
    EXPECT_EQ(s.mesh().getVertices().getAttribute(model::POSITION0).data.size(), 16u);
    EXPECT_EQ(s.node.getNodes().size(), 1u);
}

TEST(PBRNode, MaterialSettings) {
    pykov::PBRNode node("mesh", "mat");
    const model::PropertiesSet& material = *node.getMaterial();
    // Shadow caster 0 is the starting state, with shadowFlag0 set.
    EXPECT_EQ(material.shadowFlag0, 1);
    node.setShadowCaster(1);
    node.setShadowCaster(2);
    // Mode 1 followed by mode 2 leaves shadowFlag0 clear and shadowFlag2 set.
    EXPECT_EQ(material.shadowFlag0, 0);
    EXPECT_EQ(material.shadowFlag2, 1);
    // Values outside 0 to 2 are ignored: the flags keep what mode 2 set.
    node.setShadowCaster(5);
    node.setShadowCaster(-1);
    EXPECT_EQ(material.shadowFlag0, 0);
    EXPECT_EQ(material.shadowFlag2, 1);
    node.setShadowCaster(0);
    EXPECT_EQ(material.shadowFlag0, 1);

    for (const std::int32_t mode : {0, 1, 2, 3}) {
        node.setTransparentMode(mode);
        EXPECT_EQ(material.blending, mode);
    }
    // Modes outside 0 to 3 are ignored, so blending stays at 3 from the loop.
    node.setTransparentMode(4);
    node.setTransparentMode(-1);
    EXPECT_EQ(material.blending, 3);

    node.setDecalId(255);
    EXPECT_EQ(material.decal, 255);

    pykov::PropertyFloat opacity(0.5f);
    // Setting an opacity value files a single uniform named opacityValue in the material.
    node.setOpacityValue(&opacity);
    ASSERT_EQ(material.uniforms.size(), 1u);
    EXPECT_EQ(material.uniforms[0]->name, "opacityValue");
}

TEST(PBRNode, AddBlockReplacesTheSameType) {
    pykov::PBRNode node("mesh", "mat");
    pykov::ColorBaseBlock color;
    pykov::BaseBlock base;
    pykov::AoBlock ao1, ao2;
    // A null block is ignored.
    node.addBlock(nullptr);
    EXPECT_FALSE(node.hasBlock("BT_Base"));
    node.addBlock(&color);
    node.addBlock(&ao1);
    EXPECT_TRUE(node.hasBlock("BT_Base"));
    // ColorBaseBlock fills the BT_Base slot, so a later BaseBlock replaces it, as ao2 replaces
    // ao1.
    EXPECT_EQ(node.getBlock("BT_Base"), &color);
    node.addBlock(&base);
    node.addBlock(&ao2);
    EXPECT_EQ(node.getBlock("BT_Base"), &base);
    EXPECT_EQ(node.getBlock("BT_Ao"), &ao2);
    EXPECT_FALSE(node.hasBlock("BT_Glass"));
    // Type names are matched exactly, including case.
    EXPECT_FALSE(node.hasBlock("bt_base"));
    EXPECT_EQ(node.getBlock("nothing"), nullptr);
}

// A bare interface has no type: the node cannot compare it with another.
TEST(PBRNode, BareBlock) {
    pykov::IBlock bare;
    pykov::PBRNode alone("mesh", "mat");
    alone.addBlock(&bare);
    // A bare block alone is accepted by addBlock; the throw comes at build.
    EXPECT_THROW(alone.build(), ko::ExtException);

    pykov::PBRNode withBase("mesh", "mat");
    pykov::BaseBlock base;
    withBase.addBlock(&base);
    // Adding a bare block beside a typed one throws, and the existing block keeps its slot.
    EXPECT_THROW(withBase.addBlock(&bare), ko::ExtException);
    EXPECT_EQ(withBase.getBlock("BT_Base"), &base);
}

TEST(PBRNode, TextureCoordinatesInTypeOrder) {
    Scene s;
    // AO is added first yet gets TEXCOORD1: sets of texture coordinates are handed out in type
    // order, base first.
    s.add(aoBlock(4));
    s.add(std::make_unique<pykov::FlirBlock>()).setFlirMap("flir");
    s.add(baseBlock(4));
    s.node.setIndices(kQuad);
    s.node.setControlNode(&s.control);
    ASSERT_EQ(s.node.build(), "");
    const model::PropertiesSet& material = *s.mesh().getMaterial();
    EXPECT_EQ(material.texCoordChannels[0], 0u);
    // Channel slot 0 reads set 0 and slot 9 set 1; the flir block brings no coordinates, so there
    // is no TEXCOORD2.
    EXPECT_EQ(material.texCoordChannels[9], 1u);
    const model::Vertices& vertices = s.mesh().getVertices();
    EXPECT_EQ(vertices.getAttribute(model::TEXCOORD0).data, (Floats{0, 0, 1, 1, 2, 4, 3, 9}));
    EXPECT_EQ(vertices.getAttribute(model::TEXCOORD1).data, Floats(8, 0.5f));
    EXPECT_EQ(vertices.find(model::TEXCOORD2), nullptr);
}

// The flir map reads TEXCOORD0: without a block that brings texture
// coordinates the build refuses and the node can still be mended; any block
// that claims a set, whatever its type, gives it TEXCOORD0.
TEST(PBRNode, FlirNeedsTheFirstTextureCoordinates) {
    pykov::PropertyFloat3 color;
    Scene s;
    // A colour base block brings no texture coordinates, so nothing yet provides TEXCOORD0.
    auto& base = s.add(std::make_unique<pykov::ColorBaseBlock>());
    base.setPositions(Floats(12, 0.0f));
    base.setNormals({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    base.setColor(&color);
    s.add(std::make_unique<pykov::FlirBlock>()).setFlirMap("flir");
    s.node.setIndices(kQuad);
    // Checked before the control node and the geometry.
    EXPECT_EQ(s.node.build(), "Flir block: texture coordinates TEXCOORD0 aren't set.");
    // The refused build left the name, vertex format and channel table untouched.
    EXPECT_STREQ(s.node.getName(), "EMPTY PBRNode");
    EXPECT_EQ(s.node.getMaterial()->vertexFormat, model::VertexFormat());
    EXPECT_EQ(s.node.getMaterial()->texCoordChannels, model::TexCoordChannels());

    // With AO the only block bringing coordinates, it takes set 0, so slot 9 reads set 0 and the
    // flir map becomes readable.
    s.add(aoBlock(4));
    s.node.setControlNode(&s.control);
    ASSERT_EQ(s.node.build(), "");
    const model::PropertiesSet& material = *s.mesh().getMaterial();
    EXPECT_EQ(material.texCoordChannels[0], 0u);
    EXPECT_EQ(material.texCoordChannels[9], 0u);
    EXPECT_EQ(material.vertexFormat[model::TEXCOORD0], 2);
    // The flir texture is filed in texture slot 16.
    EXPECT_EQ(material.textures[16].name, "flir");
}

// One shift object given to the AO and the decal block is filed under each
// block's uniform name, each a copy holding the shift's value; the object
// keeps its own name.
TEST(PBRNode, OneShiftForTwoBlocks) {
    pykov::PropertyFloat2 shift({0.5f, 0.25f});
    Scene s(4, kQuad);
    s.add(aoBlock(4)).setAoShift(&shift);
    auto& decal = s.add(std::make_unique<pykov::DecalBlock>());
    decal.setDecalMapUV(Floats(8, 0.75f));
    decal.setDecalMap("decal");
    decal.setDecalShift(&shift);
    ASSERT_EQ(s.node.build(), "");
    const model::PropertiesSet& material = *s.mesh().getMaterial();
    ASSERT_EQ(material.uniforms.size(), 2u);
    EXPECT_EQ(material.uniforms[0]->name, "ambientOcclusionShift");
    EXPECT_EQ(material.uniforms[1]->name, "decalShift");
    for (const model::PropertyPtr& uniform : material.uniforms) {
        // Each uniform is a separate copy, not the shift's own property object.
        EXPECT_NE(uniform.get(), shift.getProperty().get());
        EXPECT_EQ(static_cast<const model::Vec2fProperty&>(*uniform).value, osg::Vec2f(0.5f, 0.25f));
    }
    EXPECT_EQ(shift.getProperty()->name, "_DUMMY_NAME_");
    // Base, AO, decal: one set each, in type order.
    EXPECT_EQ(material.texCoordChannels[0], 0u);
    EXPECT_EQ(material.texCoordChannels[9], 1u);
    EXPECT_EQ(material.texCoordChannels[3], 2u);
}

// The material name is the last writer's in type order: colour base, the
// emissive blocks, glass.
TEST(PBRNode, MaterialNameByTypeOrder) {
    pykov::PropertyFloat3 color;
    struct Case {
        bool emissive;
        bool glass;
        const char* name;
    };
    // Blocks are added glass, emissive, then base, against type order, to show that order of
    // adding doesn't decide the name.
    for (const Case c : {Case{false, false, "color_material"}, Case{true, false, "self_illum_material"},
                         Case{false, true, "glass_material"}, Case{true, true, "glass_material"}}) {
        Scene s;
        // A glass block needs no settings for the build to succeed.
        if (c.glass) s.add(std::make_unique<pykov::GlassBlock>());
        if (c.emissive) {
            auto& emissive = s.add(std::make_unique<pykov::EmissiveBlock>());
            emissive.setColor(&color);
            emissive.setEmissiveType(2);
        }
        auto& base = s.add(std::make_unique<pykov::ColorBaseBlock>());
        base.setPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
        base.setNormals({0, 0, 1, 0, 0, 1, 0, 0, 1});
        base.setColor(&color);
        s.node.setIndices({0, 1, 2});
        s.node.setControlNode(&s.control);
        ASSERT_EQ(s.node.build(), "");
        EXPECT_EQ(s.mesh().getMaterial()->materialName, c.name);
    }
}

// A bone block makes a skin node: link 0 for the control node (kept only
// when it is a bone), then one link per bone of the block.
TEST(PBRNode, SkinNodeWithTwoBones) {
    pykov::Bone first("first");
    pykov::Bone second("second");
    pykov::Bone boneControl("boneControl");
    for (const bool controlIsBone : {false, true}) {
        // Three vertices with four weights and four bone indices each: 12 values.
        Scene s(3, {0, 1, 2});
        if (controlIsBone) s.node.setControlNode(&boneControl);
        auto& bones = s.add(std::make_unique<pykov::BoneBlock>());
        bones.setBoneWeights(Floats(12, 0.25f));
        // Vertex 0 takes bones 0, 1, 0, 0; vertex 1 takes 1, 1, 1, 1; vertex 2 takes 0, 0, 0, 1.
        bones.setBoneIndices({0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1});
        bones.addBone(first);
        bones.addBone(second);
        ASSERT_EQ(s.node.build(), "");
        ASSERT_EQ(s.node.getNodes().size(), 1u);
        auto& skin = dynamic_cast<model::SkinNode&>(s.mesh());
        EXPECT_EQ(skin.getNumParents(), 3u);
        // With a control node that is no bone, link 0 stays empty.
        EXPECT_EQ(skin.getParent(0).get(), controlIsBone ? boneControl.getModelNode().get() : nullptr);
        EXPECT_EQ(skin.getParent(1).get(), first.getModelNode().get());
        EXPECT_EQ(skin.getParent(2).get(), second.getModelNode().get());
        EXPECT_EQ(skin.getName(), "mesh");
        const Floats& positions = skin.getVertices().getAttribute(model::POSITION0).data;
        ASSERT_EQ(positions.size(), 12u);
        // The four bone indices are packed as bytes into the fourth position component: vertex 0
        // gives 0 + 1*256 + 0 + 0 = 256.
        EXPECT_EQ(positions[3], 256.0f);
        // 1 + 256 + 65536 + 16777216 = 16843009, the float 16843008.
        EXPECT_EQ(positions[7], 16843008.0f);
        // Vertex 2 gives 1 * 256^3 = 16777216.
        EXPECT_EQ(positions[11], 16777216.0f);
    }
}

// A built node holds its geometry once: the arrays of its blocks are shared
// with it, not copied. A block given to several nodes serves them all, and a
// node that changes what it shares (a skin node packs its bone numbers into
// the positions) changes its own copy only.
TEST(PBRNode, BlockArraysAreSharedNotCopied) {
    pykov::Bone bone("bone");
    const std::unique_ptr<pykov::BaseBlock> base = baseBlock(3);
    pykov::NormalBlock normal;
    normal.setNormalMapUV({0, 0, 1, 0, 0, 1});
    normal.setNormalMap("normal");
    pykov::BoneBlock bones;
    bones.setBoneWeights(Floats(12, 0.25f));
    bones.setBoneIndices(Indices(12, 1));
    bones.addBone(bone);

    pykov::Node control("control");
    pykov::PBRNode skinned("skinned", "mat"), plain("plain", "mat"), again("again", "mat");
    // The same base and normal blocks go to all three nodes; only skinned gets the bone block.
    for (pykov::PBRNode* node : {&skinned, &plain, &again}) {
        node->addBlock(base.get());
        node->addBlock(&normal);
        node->setIndices({0, 1, 2});
        node->setControlNode(&control);
    }
    skinned.addBlock(&bones);
    ASSERT_EQ(skinned.build(), "");
    ASSERT_EQ(plain.build(), "");
    ASSERT_EQ(again.build(), "");
    const auto vertices = [](pykov::PBRNode& node) -> const model::Vertices& {
        return dynamic_cast<model::BaseMeshRenderNode&>(*node.getNodes().at(0)).getVertices();
    };
    const model::Vertices& a = vertices(plain);
    const model::Vertices& b = vertices(again);
    for (const model::VertexSemantic semantic : {model::POSITION0, model::NORMAL0, model::TEXCOORD0, model::TEXCOORD1})
        EXPECT_TRUE(a.getAttribute(semantic).data.sharesWith(b.getAttribute(semantic).data)) << semantic;
    // Computed for each node, not shared.
    EXPECT_FALSE(a.getAttribute(model::TANGENT0).data.sharesWith(b.getAttribute(model::TANGENT0).data));
    EXPECT_EQ(a.getAttribute(model::TANGENT0).data, b.getAttribute(model::TANGENT0).data);

    const model::Vertices& skin = vertices(skinned);
    // The skin node packs bone indices into its positions, so it gets its own position array while
    // still sharing normals.
    EXPECT_FALSE(skin.getAttribute(model::POSITION0).data.sharesWith(a.getAttribute(model::POSITION0).data));
    EXPECT_TRUE(skin.getAttribute(model::NORMAL0).data.sharesWith(a.getAttribute(model::NORMAL0).data));
    EXPECT_EQ(skin.getAttribute(model::POSITION0).data[3], 16843008.0f);  // bone numbers 1, 1, 1, 1
    // The plain node's positions keep 0 in their fourth component after the skin node's packing.
    EXPECT_EQ(a.getAttribute(model::POSITION0).data, (Floats{0, 0, 0, 0, 1, 1, 0, 0, 2, 4, 0, 0}));
}

TEST(PBRNode, DamageByArgument) {
    Scene s(4, kQuad);
    auto& damage = s.add(damageBlock(4));
    damage.setArgument(7);
    ASSERT_EQ(s.node.build(), "");
    ASSERT_EQ(s.node.getNodes().size(), 1u);
    // A single argument gives one render node whose link value is that argument, with the indices
    // left whole.
    EXPECT_EQ(s.mesh().getLinkValue(0), 7);
    EXPECT_EQ(s.mesh().getIndices().values, kQuad);
}

// Per-vertex damage values cut the mesh into one render node per value, each
// with the vertices its triangles use and the value as its link value.
TEST(PBRNode, DamageByPerVertexValues) {
    Scene s(6, kTwoApart);
    auto& damage = s.add(damageBlock(6));
    // Fractions are dropped: vertices 0 to 2 take value 0 and vertices 3 to 5 take value 1.
    damage.setPerVertexArguments({0, 0.5f, 0.9f, 1, 1, 1.99f});
    ASSERT_EQ(s.node.build(), "");
    const pykov::RenderNodeList nodes = s.node.getNodes();
    ASSERT_EQ(nodes.size(), 2u);
    // The mesh keeps its name; the parts have none.
    EXPECT_STREQ(s.node.getName(), "mesh");
    EXPECT_EQ(s.node.getNodeNames(), ",,");
    for (std::size_t i = 0; i < 2; ++i) {
        model::BaseMeshRenderNode& part = s.mesh(i);
        const std::int32_t value = part.getLinkValue(0);
        EXPECT_EQ(part.getName(), "");
        // Each part renumbers its vertices from 0, so both read 0, 1, 2.
        EXPECT_EQ(part.getIndices().values, (Indices{0, 1, 2}));
        EXPECT_EQ(part.getParent(0).get(), s.control.getModelNode().get());
        // The damage values move into the link value, so parts carry no COLOR2 attribute and their
        // format lists none.
        EXPECT_EQ(part.getVertices().find(model::COLOR2), nullptr);
        EXPECT_EQ(part.getMaterial()->vertexFormat[model::COLOR2], 0);
        EXPECT_NE(part.getMaterial().get(), s.node.getMaterial().get());
        // Vertex x of the base block sits at (x, x * x, 0).
        const float first = value == 0 ? 0.0f : 3.0f;
        EXPECT_EQ(part.getVertices().getAttribute(model::POSITION0).data[0], first);
    }
    std::vector<std::int32_t> values = {s.mesh(0).getLinkValue(0), s.mesh(1).getLinkValue(0)};
    // The order of the parts is not fixed, so the values are sorted before comparing.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::int32_t>{0, 1}));
    // Both parts share one material, distinct from the node's own.
    EXPECT_EQ(s.mesh(0).getMaterial().get(), s.mesh(1).getMaterial().get());
}

// A skin node keeps its per-vertex damage values and is not split.
TEST(PBRNode, SkinNodeIsNotSplit) {
    pykov::Bone bone("bone");
    Scene s(6, kTwoApart);
    auto& damage = s.add(damageBlock(6));
    damage.setPerVertexArguments({0, 1, 2, 3, 4, 5});
    auto& bones = s.add(std::make_unique<pykov::BoneBlock>());
    bones.setBoneWeights(Floats(24, 0.25f));
    // Six vertices with four bone weights and indices each: 24 values.
    bones.setBoneIndices(Indices(24, 0));
    bones.addBone(bone);
    ASSERT_EQ(s.node.build(), "");
    ASSERT_EQ(s.node.getNodes().size(), 1u);
    EXPECT_EQ(s.mesh().getType(), model::SKIN_NODE_ID);
    // The skin node keeps one COLOR2 value per vertex instead of splitting by damage value.
    EXPECT_EQ(s.mesh().getVertices().getAttribute(model::COLOR2).data.size(), 6u);
}

TEST(PBRNode, NormalBlockTangentFrame) {
    Scene s;
    auto& base = s.add(std::make_unique<pykov::BaseBlock>());
    base.setPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    base.setNormals({0, 0, 1, 0, 0, 1, 0, 0, 1});
    // Texture coordinates equal to the x and y positions give a tangent along +x and a binormal
    // along +y at every vertex.
    base.setAlbedoMapUV({0, 0, 1, 0, 0, 1});
    base.setAlbedoMap("albedo");
    auto& normal = s.add(std::make_unique<pykov::NormalBlock>());
    normal.setNormalMapUV({0, 0, 1, 0, 0, 1});
    normal.setNormalMap("normal");
    s.node.setIndices({0, 1, 2});
    s.node.setControlNode(&s.control);
    ASSERT_EQ(s.node.build(), "");
    const model::Vertices& vertices = s.mesh().getVertices();
    EXPECT_EQ(vertices.getAttribute(model::TANGENT0).data, (Floats{1, 0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(vertices.getAttribute(model::BINORMAL0).data, (Floats{0, 1, 0, 0, 1, 0, 0, 1, 0}));
    // The tangent is stored with three components, and the normal map goes to texture slot 1.
    EXPECT_EQ(s.mesh().getMaterial()->vertexFormat[model::TANGENT0], 3);
    EXPECT_EQ(s.mesh().getMaterial()->textures[1].name, "normal");
}

}  // namespace
