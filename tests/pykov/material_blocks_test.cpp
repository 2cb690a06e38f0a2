/*
 * Tests the material blocks that fill a mesh's material. The tests cover each block's type and
 * name, the text check() returns for each missing or wrong input, and what apply() writes into a
 * PropertiesSet, the vertex and index stores and a shared counter. Blocks are applied in turn to
 * one Applied record, base block first, because later blocks read the vertices it stored. Each
 * block that claims a texture-coordinate set writes its coordinates to the set the counter names,
 * records that set under its channel entry and advances the counter. GeometryValidator measures
 * per-vertex lists against the base block's vertex count before anything is applied.
 */
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ko/Exception.h"
#include "model/PropertiesSet.h"
#include "model/Property.h"
#include "pykov/AoBlock.h"
#include "pykov/AormsBlock.h"
#include "pykov/BaseBlock.h"
#include "pykov/BlockSteps.h"
#include "pykov/BoneBlock.h"
#include "pykov/ColorBaseBlock.h"
#include "pykov/DamageBlock.h"
#include "pykov/DecalBlock.h"
#include "pykov/EmissiveBlock.h"
#include "pykov/EmissiveColorBlock.h"
#include "pykov/FlirBlock.h"
#include "pykov/GlassBlock.h"
#include "pykov/NormalBlock.h"

namespace {

using Floats = ko::vector<float>;

std::vector<std::string> uniformNames(const model::PropertiesSet& material) {
    std::vector<std::string> names;
    // Names are kept in the order the uniforms were added, so expectations pin the order as well.
    for (const model::PropertyPtr& uniform : material.uniforms) names.emplace_back(uniform->name.c_str());
    return names;
}

// What a block's apply wrote: the material, the store and the counter.
struct Applied {
    model::PropertiesSet material;
    model::Vertices vertices;
    model::Indices indices;
    int counter = 0;

    Applied& apply(pykov::IBlock& block) {
        // Apply must return an empty text. Returning the record lets calls chain, which fixes the
        // order the blocks see the counter in.
        EXPECT_EQ(block.apply(material, counter, indices, vertices), "");
        return *this;
    }
    // Data and component count are read from the attribute that the semantic names in the vertex
    // store.
    const Floats& data(model::VertexSemantic semantic) const { return vertices.getAttribute(semantic).data; }
    std::uint32_t components(model::VertexSemantic semantic) const {
        return vertices.getAttribute(semantic).components;
    }
};

// A unit quad in the xy plane facing +z: positions, normals and coordinates
// equal to x, y.
constexpr std::array<float, 12> kQuadPositions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// The corners run (0,0), (1,0), (1,1), (0,1). Every normal is +z, and each corner's coordinates
// equal its x and y.
constexpr std::array<float, 12> kQuadNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
constexpr std::array<float, 8> kQuadUV = {0, 0, 1, 0, 1, 1, 0, 1};

// Copies a span into the ko::vector type that the block setters take.
Floats floats(std::span<const float> values) {
    return Floats(values.begin(), values.end());
}

// A four-vertex base block whose check passes; other tests apply it first, so their lists have
// vertices to be measured against.
std::unique_ptr<pykov::BaseBlock> quadBase() {
    auto base = std::make_unique<pykov::BaseBlock>();
    base->setPositions(floats(kQuadPositions));
    base->setNormals(floats(kQuadNormals));
    base->setAlbedoMapUV(floats(kQuadUV));
    base->setAlbedoMap("albedo");
    return base;
}

TEST(BlockType, NamesBothWays) {
    const char* const names[] = {"BT_Base", "BT_Normal",   "BT_Flir", "BT_Damage", "BT_Aorms",
                                 "BT_Bone", "BT_Emissive", "BT_Ao",   "BT_Decal",  "BT_Glass"};
    // Ids 0 to 9 map to the names in this order, and each name maps back to its id.
    for (std::int32_t type = 0; type < 10; ++type) {
        EXPECT_STREQ(pykov::blockTypeName(type), names[type]);
        EXPECT_EQ(pykov::blockTypeFromName(names[type]), type);
    }
    EXPECT_STREQ(pykov::blockTypeName(10), "UNKNOWN");
    EXPECT_STREQ(pykov::blockTypeName(-1), "UNKNOWN");
    // The lookup is exact and case-sensitive, and "UNKNOWN" is not itself a type name, so each of
    // these gives -1.
    for (const char* other : {"bt_glass", "BT_Glass ", "BT_Glas", "", "UNKNOWN"})
        EXPECT_EQ(pykov::blockTypeFromName(other), -1) << other;

    const pykov::BlockType two[] = {pykov::BT_Base, pykov::BT_Ao};
    // Names are joined with ", ", a single type gives just its name, and an empty span gives "".
    EXPECT_EQ(pykov::joinBlockTypeNames(two), "BT_Base, BT_Ao");
    EXPECT_EQ(pykov::joinBlockTypeNames(std::span<const pykov::BlockType>(two, 1)), "BT_Base");
    EXPECT_EQ(pykov::joinBlockTypeNames({}), "");
}

TEST(BlockType, EachBlockReportsItsType) {
    struct Case {
        std::unique_ptr<pykov::IBlock> block;
        const char* name;
    };
    Case cases[] = {
        {std::make_unique<pykov::BaseBlock>(), "BT_Base"},
        {std::make_unique<pykov::ColorBaseBlock>(), "BT_Base"},
        {std::make_unique<pykov::NormalBlock>(), "BT_Normal"},
        {std::make_unique<pykov::FlirBlock>(), "BT_Flir"},
        {std::make_unique<pykov::DamageBlock>(), "BT_Damage"},
        {std::make_unique<pykov::AormsBlock>(), "BT_Aorms"},
        {std::make_unique<pykov::BoneBlock>(), "BT_Bone"},
        {std::make_unique<pykov::EmissiveBlock>(), "BT_Emissive"},
        {std::make_unique<pykov::EmissiveColorBlock>(), "BT_Emissive"},
        {std::make_unique<pykov::AoBlock>(), "BT_Ao"},
        {std::make_unique<pykov::DecalBlock>(), "BT_Decal"},
        {std::make_unique<pykov::GlassBlock>(), "BT_Glass"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.block->getTypeName(), c.name);
}

TEST(IBlock, BareInterfaceThrows) {
    // IBlock can be built on its own, and each of its calls throws ko::ExtException with the same
    // text.
    pykov::IBlock bare;
    Applied out;
    const auto expectPure = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), "Calling pure virtual function.");
        }
    };
    expectPure([&] { bare.getType(); });
    expectPure([&] { bare.getTypeName(); });
    expectPure([&] { bare.check(); });
    expectPure([&] { bare.apply(out.material, out.counter, out.indices, out.vertices); });
}

// Every check text of every block, in the order the checks run: each row
// fills a new block a step further.
TEST(BlockCheck, TextsInOrder) {
    pykov::PropertyFloat3 color;
    // A deque keeps each bone at a fixed address as it grows, so blocks can keep pointers to bones
    // they are given. 300 bones let index 255 name a real bone.
    std::deque<pykov::Bone> bones;
    for (int i = 0; i < 300; ++i) bones.emplace_back("bone");

    struct Case {
        const char* what;
        std::function<std::unique_ptr<pykov::IBlock>()> make;
        std::string text;
    };
    // Each maker fills a fresh block up to the chosen inputs, so one row can show which check
    // fails first.
    const auto ao = [](bool uv, bool map) {
        auto b = std::make_unique<pykov::AoBlock>();
        if (uv) b->setAoMapUV({0, 0});
        if (map) b->setAoMap("ao");
        return b;
    };
    const auto decal = [](bool uv, bool map) {
        auto b = std::make_unique<pykov::DecalBlock>();
        if (uv) b->setDecalMapUV({0, 0});
        if (map) b->setDecalMap("decal");
        return b;
    };
    const auto aorms = [](bool uv, bool map) {
        auto b = std::make_unique<pykov::AormsBlock>();
        if (uv) b->setAormsMapUV({0, 0});
        if (map) b->setAormsMap("aorms");
        return b;
    };
    const auto normal = [](bool uv, bool map) {
        auto b = std::make_unique<pykov::NormalBlock>();
        if (uv) b->setNormalMapUV({0, 0});
        if (map) b->setNormalMap("normal");
        return b;
    };
    const auto emissive = [&color](bool withColor, bool uv, bool map) {
        auto b = std::make_unique<pykov::EmissiveBlock>();
        if (withColor) b->setColor(&color);
        if (uv) b->setEmissiveMapUV({0, 0});
        if (map) b->setEmissiveMap("emissive");
        return b;
    };
    // Counts are given in floats: 9 positions are three vertices, so valid normals are 9 floats
    // and valid coordinates 6.
    const auto base = [](std::size_t positions, std::size_t normals, std::size_t uv, bool map) {
        auto b = std::make_unique<pykov::BaseBlock>();
        b->setPositions(Floats(positions, 1.0f));
        b->setNormals(Floats(normals, 1.0f));
        b->setAlbedoMapUV(Floats(uv, 1.0f));
        if (map) b->setAlbedoMap("albedo");
        return b;
    };
    const auto colorBase = [&color](std::size_t positions, std::size_t normals, bool withColor) {
        auto b = std::make_unique<pykov::ColorBaseBlock>();
        b->setPositions(Floats(positions, 1.0f));
        b->setNormals(Floats(normals, 1.0f));
        if (withColor) b->setColor(&color);
        return b;
    };
    // Damage block filled up to step n: argument, albedo coordinates, normal
    // coordinates, albedo map, normal map.
    const auto damage = [](int steps) {
        auto b = std::make_unique<pykov::DamageBlock>();
        if (steps > 0) b->setArgument(3);
        if (steps > 1) b->setAlbedoMapUV({0, 0});
        if (steps > 2) b->setNormalMapUV({0, 0});
        if (steps > 3) b->setAlbedoMap("damage");
        if (steps > 4) b->setNormalMap("damage_normal");
        return b;
    };
    // Indices are copied into the ko::vector that setBoneIndices takes, and the first boneCount
    // bones are added by reference.
    const auto bone = [&bones](bool weights, std::vector<std::uint32_t> indices, std::size_t boneCount) {
        auto b = std::make_unique<pykov::BoneBlock>();
        if (weights) b->setBoneWeights({1, 0, 0, 0});
        b->setBoneIndices(ko::vector<std::uint32_t>(indices.begin(), indices.end()));
        for (std::size_t i = 0; i < boneCount; ++i) b->addBone(bones[i]);
        return b;
    };

    const std::string kEitherColorOrTexture = "Emissive block: need to set either color or texture.";
    // Missing coordinates are reported before a missing map. A base block with 6 normals or 8
    // coordinates for three vertices is refused, and a colour base with 12 normals is refused. An
    // emissive block passes with a colour alone or with coordinates and map together, and a colour
    // plus either of those is refused.
    const Case cases[] = {
        {"ao", [&] { return ao(false, false); }, "AO block: Invalid texture coordinates."},
        {"ao", [&] { return ao(false, true); }, "AO block: Invalid texture coordinates."},
        {"ao", [&] { return ao(true, false); }, "AO block: AO texture isn't set."},
        {"ao", [&] { return ao(true, true); }, ""},
        {"decal", [&] { return decal(false, true); }, "Decal block: Invalid texture coordinates."},
        {"decal", [&] { return decal(true, false); }, "Decal block: decal texture isn't set."},
        {"decal", [&] { return decal(true, true); }, ""},
        {"aorms", [&] { return aorms(false, true); }, "Aorms block: Invalid texture coordinates."},
        {"aorms", [&] { return aorms(true, false); }, "Aorms block: aorms texture isn't set."},
        {"aorms", [&] { return aorms(true, true); }, ""},
        {"normal", [&] { return normal(false, true); }, "Normal block: Invalid texture coordinates."},
        {"normal", [&] { return normal(true, false); }, "Normal block: normal texture isn't set."},
        {"normal", [&] { return normal(true, true); }, ""},
        {"flir", [] { return std::make_unique<pykov::FlirBlock>(); }, "Flir map isn't set."},
        {"flir",
         [] {
             auto b = std::make_unique<pykov::FlirBlock>();
             b->setFlirMap("flir");
             return b;
         },
         ""},
        {"emissive", [&] { return emissive(false, false, true); }, "Emissive block: Texture coordinates are not set."},
        {"emissive", [&] { return emissive(false, true, false); }, "Emissive block: Emissive texture isn't set."},
        {"emissive", [&] { return emissive(false, true, true); }, ""},
        {"emissive", [&] { return emissive(true, false, false); }, ""},
        {"emissive", [&] { return emissive(true, true, false); }, kEitherColorOrTexture},
        {"emissive", [&] { return emissive(true, false, true); }, kEitherColorOrTexture},
        {"emissive color", [] { return std::make_unique<pykov::EmissiveColorBlock>(); }, "Color not set."},
        {"emissive color",
         [&] {
             auto b = std::make_unique<pykov::EmissiveColorBlock>();
             b->setColor(&color);
             return b;
         },
         ""},
        {"glass", [] { return std::make_unique<pykov::GlassBlock>(); }, ""},
        {"base", [&] { return base(0, 9, 6, true); }, "Vetices positions aren't set."},
        {"base", [&] { return base(9, 0, 6, true); }, "Invalid normals."},
        {"base", [&] { return base(9, 6, 6, true); }, "Invalid normals."},
        {"base", [&] { return base(9, 9, 0, true); }, "Invalid albedo texture coordinates."},
        {"base", [&] { return base(9, 9, 8, true); }, "Invalid albedo texture coordinates."},
        {"base", [&] { return base(9, 9, 6, false); }, "Albedo isn't set."},
        {"base", [&] { return base(9, 9, 6, true); }, ""},
        {"color base", [&] { return colorBase(0, 9, true); }, "Vetices positions aren't set."},
        {"color base", [&] { return colorBase(9, 12, true); }, "Invalid normals."},
        {"color base", [&] { return colorBase(9, 9, false); }, "Color not set."},
        {"color base", [&] { return colorBase(9, 9, true); }, ""},
        {"damage", [&] { return damage(0); }, "Damage block: argument is not set."},
        {"damage",
         [&] {
             auto b = damage(5);
             b->setPerVertexArguments({1});
             return b;
         },
         "Damage block: Only one way to set argument is possible."},
        {"damage", [&] { return damage(1); }, "Damage block: Invalid albedo texture coordinates."},
        {"damage", [&] { return damage(2); }, "Damage block: Invalid normal map texture coordinates."},
        {"damage", [&] { return damage(3); }, "Damage block: Albedo isn't set."},
        {"damage", [&] { return damage(4); }, "Damage block: Normal map isn't set."},
        {"damage", [&] { return damage(5); }, ""},
        {"damage per vertex",
         [&] {
             auto b = damage(5);
             b->setArgument(-1);
             b->setPerVertexArguments({1});
             b->setMask("mask");
             b->setMaskRGBA("mask_rgba");
             return b;
         },
         ""},
        {"bone", [&] { return bone(false, {0, 0, 0, 0}, 1); }, "Bone weights aren't set."},
        {"bone", [&] { return bone(true, {}, 1); }, "Bone indices aren't set."},
        {"bone", [&] { return bone(true, {0, 0, 0, 0, 0, 0}, 1); }, "Invalid size of bone indices."},
        {"bone", [&] { return bone(true, {0, 0, 0, 0}, 0); }, ""},
        {"bone", [&] { return bone(true, {0, 1, 0, 0}, 0); }, "Bone index 1 names no bone: the block has 0 bones."},
        {"bone", [&] { return bone(true, {0, 2, 1, 0}, 2); }, ""},
        {"bone", [&] { return bone(true, {0, 3, 1, 0}, 2); }, "Bone index 3 names no bone: the block has 2 bones."},
        {"bone", [&] { return bone(true, {0, 256, 0, 0}, 300); }, "Bone index 256 is above 255."},
        {"bone", [&] { return bone(true, {0, 255, 1, 0}, 300); }, ""},
        {"bone", [&] { return bone(true, {0, 1, 1, 0, 1, 1, 1, 1}, 2); }, ""},
    };
    // Each row builds a fresh block, and an empty text means the check passed.
    for (const Case& c : cases) EXPECT_EQ(c.make()->check(), c.text) << c.what << " expected: " << c.text;
}

TEST(BlockApply, BaseBlockWidensPositions) {
    pykov::BaseBlock base;
    base.setPositions({1, 2, 3, 4, 5, 6});
    base.setNormals({0, 0, 1, 0, 0, 1});
    base.setAlbedoMapUV({0.25f, 0.5f, 0.75f, 1});
    base.setAlbedoMap("albedo");
    Applied out;
    out.apply(base);
    // Positions are widened from three to four components with 0 as the fourth. BonePacking shows
    // a bone block writing into that fourth component.
    EXPECT_EQ(out.data(model::POSITION0), (Floats{1, 2, 3, 0, 4, 5, 6, 0}));
    EXPECT_EQ(out.components(model::POSITION0), 4u);
    EXPECT_EQ(out.data(model::NORMAL0), (Floats{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(out.components(model::NORMAL0), 3u);
    EXPECT_EQ(out.data(model::TEXCOORD0), (Floats{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(out.material.vertexFormat[model::POSITION0], 4);
    EXPECT_EQ(out.material.vertexFormat[model::NORMAL0], 3);
    EXPECT_EQ(out.material.vertexFormat[model::TEXCOORD0], 2);
    EXPECT_EQ(out.material.textures[0].name, "albedo");
    EXPECT_EQ(out.material.texCoordChannels[0], 0u);
    // The base block takes set 0 for its albedo coordinates, so the counter ends at 1.
    EXPECT_EQ(out.counter, 1);
}

// Each textured block claims the next free set under its own channel entry
// and fills its own texture slot.
TEST(BlockApply, TextureCoordinateSetsChannelsAndSlots) {
    const Floats uv = {0.5f, 0.25f};
    struct Case {
        std::function<std::unique_ptr<pykov::IBlock>()> make;
        std::uint32_t channel;
        std::uint32_t slot;
    };
    // Each row gives the block's channel entry and texture slot: AO uses 9 for both, decal 3,
    // aorms entry 12 and slot 13, emissive 8.
    const Case cases[] = {
        {[&] {
             auto b = std::make_unique<pykov::AoBlock>();
             b->setAoMapUV(uv);
             b->setAoMap("tex");
             return b;
         },
         9, 9},
        {[&] {
             auto b = std::make_unique<pykov::DecalBlock>();
             b->setDecalMapUV(uv);
             b->setDecalMap("tex");
             return b;
         },
         3, 3},
        {[&] {
             auto b = std::make_unique<pykov::AormsBlock>();
             b->setAormsMapUV(uv);
             b->setAormsMap("tex");
             return b;
         },
         12, 13},
        {[&] {
             auto b = std::make_unique<pykov::EmissiveBlock>();
             b->setEmissiveMapUV(uv);
             b->setEmissiveMap("tex");
             return b;
         },
         8, 8},
    };
    for (const Case& c : cases) {
        Applied out;
        // Starting the counter at 2 shows the block takes the set the counter names, TEXCOORD2,
        // not a fixed one.
        out.counter = 2;
        out.apply(*c.make());
        EXPECT_EQ(out.counter, 3);
        EXPECT_EQ(out.data(model::TEXCOORD2), uv);
        EXPECT_EQ(out.components(model::TEXCOORD2), 2u);
        EXPECT_EQ(out.material.vertexFormat[model::TEXCOORD2], 2);
        for (std::uint32_t channel = 0; channel < model::NUM_TEXCOORD_CHANNELS; ++channel)
            EXPECT_EQ(out.material.texCoordChannels[channel], channel == c.channel ? 2u : model::NO_TEXCOORD)
                << channel;
        for (std::uint32_t slot = 0; slot < model::NUM_TEXTURE_SLOTS; ++slot)
            EXPECT_EQ(out.material.textures[slot].isSet(), slot == c.slot) << slot;
        EXPECT_EQ(out.material.textures[c.slot].name, "tex");
    }
}

TEST(BlockApply, BaseAoAndFlirShareTheFirstSet) {
    auto base = quadBase();
    pykov::AoBlock ao;
    ao.setAoMapUV({9, 9, 8, 8, 7, 7, 6, 6});
    ao.setAoMap("ao");
    pykov::FlirBlock flir;
    flir.setFlirMap("flir");
    Applied out;
    // The flir block claims no set of its own, so the counter stays at 1 after it. The AO block
    // then takes set 1, and TEXCOORD2 is never written.
    out.apply(*base).apply(flir).apply(ao);
    EXPECT_EQ(out.material.texCoordChannels[0], 0u);
    EXPECT_EQ(out.material.texCoordChannels[9], 1u);
    EXPECT_EQ(out.counter, 2);
    EXPECT_EQ(out.data(model::TEXCOORD0), floats(kQuadUV));
    EXPECT_EQ(out.data(model::TEXCOORD1), (Floats{9, 9, 8, 8, 7, 7, 6, 6}));
    // The flir map fills texture slot 16.
    EXPECT_EQ(out.material.textures[16].name, "flir");
    EXPECT_EQ(out.vertices.find(model::TEXCOORD2), nullptr);
}

// What a block says of its texture-coordinate set is what its apply does:
// the PBR node relies on it to refuse a flir block that nothing gives TEXCOORD0.
TEST(BlockApply, ClaimingASetIsWhatApplyDoes) {
    const Floats uv = floats(kQuadUV);
    pykov::PropertyFloat3 color;
    struct Case {
        const char* what;
        std::function<std::unique_ptr<pykov::IBlock>()> make;
        bool claims;
    };
    const Case cases[] = {
        {"base", [] { return quadBase(); }, true},
        {"colour base",
         [&] {
             auto b = std::make_unique<pykov::ColorBaseBlock>();
             b->setPositions(floats(kQuadPositions));
             b->setNormals(floats(kQuadNormals));
             b->setColor(&color);
             return b;
         },
         false},
        {"normal",
         [&] {
             auto b = std::make_unique<pykov::NormalBlock>();
             b->setNormalMapUV(uv);
             b->setNormalMap("n");
             return b;
         },
         true},
        {"flir",
         [] {
             auto b = std::make_unique<pykov::FlirBlock>();
             b->setFlirMap("f");
             return b;
         },
         false},
        {"damage",
         [&] {
             auto b = std::make_unique<pykov::DamageBlock>();
             b->setAlbedoMapUV(uv);
             b->setNormalMapUV(uv);
             b->setAlbedoMap("a");
             b->setNormalMap("n");
             b->setArgument(1);
             return b;
         },
         true},
        {"aorms",
         [&] {
             auto b = std::make_unique<pykov::AormsBlock>();
             b->setAormsMapUV(uv);
             b->setAormsMap("a");
             return b;
         },
         true},
        {"bone",
         [] {
             auto b = std::make_unique<pykov::BoneBlock>();
             b->setBoneWeights(Floats(16, 0.25f));
             b->setBoneIndices(ko::vector<std::uint32_t>(16, 0));
             return b;
         },
         false},
        {"emissive texture",
         [&] {
             auto b = std::make_unique<pykov::EmissiveBlock>();
             b->setEmissiveMapUV(uv);
             b->setEmissiveMap("e");
             return b;
         },
         true},
        {"emissive colour",
         [&] {
             auto b = std::make_unique<pykov::EmissiveBlock>();
             b->setColor(&color);
             return b;
         },
         false},
        {"emissive colour block",
         [&] {
             auto b = std::make_unique<pykov::EmissiveColorBlock>();
             b->setColor(&color);
             return b;
         },
         false},
        {"ao",
         [&] {
             auto b = std::make_unique<pykov::AoBlock>();
             b->setAoMapUV(uv);
             b->setAoMap("a");
             return b;
         },
         true},
        {"decal",
         [&] {
             auto b = std::make_unique<pykov::DecalBlock>();
             b->setDecalMapUV(uv);
             b->setDecalMap("d");
             return b;
         },
         true},
        {"glass", [] { return std::make_unique<pykov::GlassBlock>(); }, false},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<pykov::IBlock> block = c.make();
        // Each block is made valid first, so apply runs through to its end.
        ASSERT_EQ(block->check(), "") << c.what;
        Applied out;
        // The other blocks measure their lists against the base block's vertices.
        if (block->getType() != pykov::BT_Base) out.apply(*quadBase());
        // The counter is read after the base block has run, so only the block under test can move
        // it.
        const int before = out.counter;
        out.apply(*block);
        EXPECT_EQ(block->claimsTexCoordSet(), c.claims) << c.what;
        // A block claims a set exactly when its apply advances the counter; the flir row shows
        // that a flir block does neither.
        EXPECT_EQ(out.counter != before, c.claims) << c.what;
    }
}

// Sets run up to TEXCOORD15; a further one would write over the colour
// attributes, which carry bone weights and damage values.
TEST(BlockApply, NoSetPastTexcoord15) {
    pykov::AoBlock ao;
    ao.setAoMapUV({1, 2});
    ao.setAoMap("ao");
    Applied last;
    last.counter = 15;
    last.apply(ao);
    EXPECT_EQ(last.data(model::TEXCOORD15), (Floats{1, 2}));
    // Counter 15 is the last one accepted: the coordinates land in TEXCOORD15 and AO's channel
    // entry records 15.
    EXPECT_EQ(last.material.texCoordChannels[9], 15u);

    // Counters past 15 and negative ones throw out_of_range before anything is written, so the
    // counter, vertices, format, channels and slot 9 all stay as they were.
    for (const int counter : {16, 17, 22, -1}) {
        Applied out;
        out.counter = counter;
        try {
            ao.apply(out.material, out.counter, out.indices, out.vertices);
            ADD_FAILURE() << counter;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "ko::array: index out of range");
        }
        EXPECT_EQ(out.counter, counter);
        EXPECT_TRUE(out.vertices.empty());
        EXPECT_EQ(out.material.vertexFormat, model::VertexFormat());
        EXPECT_EQ(out.material.texCoordChannels, model::TexCoordChannels());
        EXPECT_FALSE(out.material.textures[9].isSet());
    }
}

TEST(BlockApply, UniformsUnderTheirNames) {
    pykov::PropertyFloat amount(2.0f);
    pykov::PropertyFloat2 shift({0.5f, 0.25f});
    pykov::PropertyFloat3 color({1, 0, 0});
    struct Case {
        std::function<std::unique_ptr<pykov::IBlock>()> make;
        std::vector<std::string> uniforms;
    };
    // A base block without a shift adds no uniform. An emissive block always adds
    // selfIlluminationValue before selfIlluminationColor, whether the amount is set before or
    // after the colour.
    const Case cases[] = {
        {[&] {
             auto b = quadBase();
             b->setAlbedoMapUVShift(&shift);
             return b;
         },
         {"diffuseShift"}},
        {[&] { return quadBase(); }, {}},
        {[&] {
             auto b = std::make_unique<pykov::ColorBaseBlock>();
             b->setPositions({0, 0, 0});
             b->setNormals({0, 0, 1});
             b->setColor(&color);
             return b;
         },
         {"color"}},
        {[&] {
             auto b = std::make_unique<pykov::AoBlock>();
             b->setAoShift(&shift);
             return b;
         },
         {"ambientOcclusionShift"}},
        {[&] {
             auto b = std::make_unique<pykov::DecalBlock>();
             b->setDecalShift(&shift);
             return b;
         },
         {"decalShift"}},
        {[&] {
             auto b = std::make_unique<pykov::EmissiveBlock>();
             b->setColor(&color);
             b->setAmount(&amount);
             return b;
         },
         {"selfIlluminationValue", "selfIlluminationColor"}},
        {[&] {
             auto b = std::make_unique<pykov::EmissiveBlock>();
             b->setColor(&color);
             return b;
         },
         {"selfIlluminationColor"}},
        {[&] {
             auto b = std::make_unique<pykov::EmissiveColorBlock>();
             b->setAmount(&amount);
             b->setColor(&color);
             return b;
         },
         {"selfIlluminationValue", "selfIlluminationColor"}},
    };
    for (const Case& c : cases) {
        Applied out;
        out.apply(*c.make());
        EXPECT_EQ(uniformNames(out.material), c.uniforms);
    }
}

// A block keeps the value the property object held when it was given; a
// later set gives the object a new value that the block does not see.
TEST(BlockApply, SharedPropertyKeepsItsValue) {
    pykov::PropertyFloat3 color({1, 0, 0});
    pykov::EmissiveColorBlock block;
    block.setColor(&color);
    color.set({0, 1, 0});
    Applied out;
    out.apply(block);
    ASSERT_EQ(out.material.uniforms.size(), 1u);
    // The block reads the value it was given at setColor, red, after set() gave the script object
    // green.
    EXPECT_EQ(static_cast<const model::Vec3fProperty&>(*out.material.uniforms[0]).value, osg::Vec3f(1, 0, 0));
}

TEST(BlockApply, MaterialNames) {
    pykov::PropertyFloat3 color;
    struct Case {
        std::function<std::unique_ptr<pykov::IBlock>()> make;
        const char* name;
    };
    const auto emissive = [&](std::int32_t type) {
        auto b = std::make_unique<pykov::EmissiveBlock>();
        b->setColor(&color);
        b->setEmissiveType(type);
        return b;
    };
    const auto glass = [](bool instrumental) {
        auto b = std::make_unique<pykov::GlassBlock>();
        b->setInstrumental(instrumental);
        return b;
    };
    // Emissive types 2 to 6 each set a material name; 0, 1, 7 and -2 leave the name preset at
    // 1171.
    const Case cases[] = {
        {[&] { return emissive(0); }, "def_material"},
        {[&] { return emissive(1); }, "def_material"},
        {[&] { return emissive(2); }, "self_illum_material"},
        {[&] { return emissive(3); }, "transparent_self_illum_material"},
        {[&] { return emissive(4); }, "additive_self_illum_material"},
        {[&] { return emissive(5); }, "additive_self_illum_color_material"},
        {[&] { return emissive(6); }, "additive_self_illum_tex_material"},
        {[&] { return emissive(7); }, "def_material"},
        {[&] { return emissive(-2); }, "def_material"},
        {[&] { return std::make_unique<pykov::EmissiveColorBlock>(); }, "self_illum_material"},
        {[&] { return std::make_unique<pykov::ColorBaseBlock>(); }, "color_material"},
        {[&] { return glass(false); }, "glass_material"},
        {[&] { return glass(true); }, "glass_instrumental_material"},
    };
    for (const Case& c : cases) {
        Applied out;
        // The name is preset to def_material, so the blocks that set no name can be seen leaving
        // it.
        out.material.setMaterialName("def_material");
        out.apply(*c.make());
        EXPECT_EQ(out.material.materialName, c.name);
        // None of these claims a texture-coordinate set.
        EXPECT_EQ(out.counter, 0);
    }
}

TEST(BlockApply, GlassBlendsAndFillsSlot14) {
    pykov::GlassBlock glass;
    glass.setInstrumental(true);
    glass.setColorMap("glass");
    Applied out;
    out.apply(glass);
    // Glass sets blending to 1 whether or not a colour map was given.
    EXPECT_EQ(out.material.blending, 1);
    EXPECT_EQ(out.material.textures[14].name, "glass");
    EXPECT_EQ(out.counter, 0);

    Applied plain;
    plain.apply(*std::make_unique<pykov::GlassBlock>());
    EXPECT_EQ(plain.material.blending, 1);
    // Without a colour map, slot 14 stays empty.
    EXPECT_FALSE(plain.material.textures[14].isSet());
}

// The normal and damage blocks carry the tangent frame of their own
// coordinates: three-component tangents along +u and binormals along +v.
TEST(BlockApply, TangentFramesFromTheBlocksOwnCoordinates) {
    struct Case {
        Floats uv;  // the normal map's coordinates of the quad's corners
        osg::Vec3f tangent;
        osg::Vec3f binormal;
    };
    // With coordinates equal to xy the tangent is +x. With u along y and v along x, tangent and
    // binormal swap. With u = 1 - x the tangent turns to -x.
    const Case cases[] = {
        {floats(kQuadUV), {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0, 1, 1, 1, 1, 0}, {0, 1, 0}, {1, 0, 0}},    // u along y, v along x
        {{1, 0, 0, 0, 0, 1, 1, 1}, {-1, 0, 0}, {0, 1, 0}},  // u mirrored
    };
    for (const Case& c : cases) {
        auto base = quadBase();
        pykov::NormalBlock normal;
        normal.setNormalMapUV(c.uv);
        normal.setNormalMap("normal");
        pykov::DamageBlock damage;
        damage.setArgument(1);
        damage.setAlbedoMapUV(floats(kQuadUV));
        damage.setNormalMapUV(c.uv);
        damage.setAlbedoMap("damage");
        damage.setNormalMap("damage_normal");
        Applied out;
        // The two triangles cover the quad, which is flat, so every vertex gets the same frame.
        out.indices.values = {0, 1, 2, 0, 2, 3};
        out.apply(*base).apply(normal).apply(damage);
        // Base, normal, damage albedo, damage normal.
        EXPECT_EQ(out.counter, 4);
        // The counter ends at 4: base takes set 0, normal set 1, damage albedo set 2 and damage
        // normal set 3. Entries 1, 5 and 10 record sets 1, 2 and 3.
        EXPECT_EQ(out.material.texCoordChannels[1], 1u);
        EXPECT_EQ(out.material.texCoordChannels[5], 2u);
        EXPECT_EQ(out.material.texCoordChannels[10], 3u);
        // The loop checks both frames, TANGENT0 with BINORMAL0 and TANGENT1 with BINORMAL1. Each
        // holds 4 vertices of 3 floats.
        for (const auto& [tangent, binormal] : {std::pair{model::TANGENT0, model::BINORMAL0},
                                               std::pair{model::TANGENT1, model::BINORMAL1}}) {
            EXPECT_EQ(out.components(tangent), 3u);
            EXPECT_EQ(out.components(binormal), 3u);
            EXPECT_EQ(out.material.vertexFormat[tangent], 3);
            EXPECT_EQ(out.material.vertexFormat[binormal], 3);
            ASSERT_EQ(out.data(tangent).size(), 12u);
            ASSERT_EQ(out.data(binormal).size(), 12u);
            for (std::size_t v = 0; v < 4; ++v) {
                for (std::size_t k = 0; k < 3; ++k) {
                    EXPECT_NEAR(out.data(tangent)[v * 3 + k], c.tangent[k], 1e-6) << v;
                    EXPECT_NEAR(out.data(binormal)[v * 3 + k], c.binormal[k], 1e-6) << v;
                }
            }
        }
    }
}

TEST(BlockApply, DamageTexturesAndValues) {
    auto base = quadBase();
    pykov::DamageBlock damage;
    damage.setAlbedoMapUV(floats(kQuadUV));
    damage.setNormalMapUV(floats(kQuadUV));
    damage.setAlbedoMap("albedo");
    damage.setNormalMap("normal");
    damage.setMask("mask");
    damage.setMaskRGBA("rgba");
    damage.setArgument(2);
    Applied byArgument;
    byArgument.apply(*base).apply(damage);
    // The damage textures fill slots 5, 10, 15 and 18.
    EXPECT_EQ(byArgument.material.textures[5].name, "albedo");
    EXPECT_EQ(byArgument.material.textures[10].name, "normal");
    EXPECT_EQ(byArgument.material.textures[15].name, "mask");
    EXPECT_EQ(byArgument.material.textures[18].name, "rgba");
    // With a single argument, no per-vertex damage attribute is written and COLOR2's format stays
    // 0.
    EXPECT_EQ(byArgument.vertices.find(model::COLOR2), nullptr);
    EXPECT_EQ(byArgument.material.vertexFormat[model::COLOR2], 0);

    damage.setArgument(-1);
    damage.setPerVertexArguments({0, 0.5f, 1, 1.5f});
    // An empty mask RGBA name leaves slot 18 unset.
    damage.setMaskRGBA("");
    Applied byValues;
    byValues.apply(*base).apply(damage);
    // Per-vertex values go to COLOR2 with one component each.
    EXPECT_EQ(byValues.data(model::COLOR2), (Floats{0, 0.5f, 1, 1.5f}));
    EXPECT_EQ(byValues.components(model::COLOR2), 1u);
    EXPECT_EQ(byValues.material.vertexFormat[model::COLOR2], 1);
    EXPECT_FALSE(byValues.material.textures[18].isSet());
}

// Four bone indices per vertex, packed a byte each into the fourth position
// component and converted to float by value.
TEST(BlockApply, BonePacking) {
    pykov::BaseBlock base;
    base.setPositions({1, 2, 3, 4, 5, 6, 7, 8, 9});
    base.setNormals(Floats(9, 0.0f));
    base.setAlbedoMapUV(Floats(6, 0.0f));
    pykov::BoneBlock bones;
    // Three vertices with four weights each. The indices pack as i0 + i1 * 256 + i2 * 65536 + i3 *
    // 16777216.
    bones.setBoneWeights({0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f});
    bones.setBoneIndices({1, 2, 3, 4, 255, 0, 0, 0, 0, 0, 0, 1});
    Applied out;
    out.apply(base).apply(bones);
    const Floats& positions = out.data(model::POSITION0);
    ASSERT_EQ(positions.size(), 12u);
    // 1 + 2 * 256 + 3 * 65536 + 4 * 16777216 = 67305985 rounds to the float 67305984.
    EXPECT_EQ(positions[3], 67305984.0f);
    // The second vertex packs to 255 from its first index alone. The third, with only its last
    // index 1, packs to 16777216.
    EXPECT_EQ(positions[7], 255.0f);
    EXPECT_EQ(positions[11], 16777216.0f);
    EXPECT_EQ(positions[0], 1.0f);
    EXPECT_EQ(positions[10], 9.0f);
    // The weights are copied unchanged into COLOR1 with four components.
    EXPECT_EQ(out.data(model::COLOR1), (Floats{0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(out.components(model::COLOR1), 4u);
    EXPECT_EQ(out.material.vertexFormat[model::COLOR1], 4);

    // A vertex without its four indices.
    pykov::BoneBlock short_;
    // Eight indices cover only two of the three vertices, so packing the third vertex reads past
    // the list and throws out_of_range.
    short_.setBoneWeights(Floats(12, 0.0f));
    short_.setBoneIndices({0, 0, 0, 0, 0, 0, 0, 0});
    Applied missing;
    missing.apply(base);
    try {
        short_.apply(missing.material, missing.counter, missing.indices, missing.vertices);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
}

TEST(BoneBlock, NamesAndBones) {
    pykov::BoneBlock block;
    EXPECT_TRUE(block.getBoneNames().empty());
    block.setBoneNames({"a", "b"});
    std::vector<std::string> names = block.getBoneNames();
    // getBoneNames returns a copy, so clearing the copy leaves the block's two names.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    names.clear();
    EXPECT_EQ(block.getBoneNames().size(), 2u);

    pykov::Bone one("one");
    pykov::Bone two("two");
    block.addBone(one);
    block.addBone(two);
    // getBones holds pointers to the added bones in the order they were added.
    EXPECT_EQ(block.getBones(), (ko::vector<pykov::Bone*>{&one, &two}));
    block.clearBones();
    EXPECT_TRUE(block.getBones().empty());
}

// Lists that the checks do not measure are measured against the vertex
// count before anything is applied.
TEST(BlockGeometry, PerVertexListsMeasured) {
    struct Case {
        std::function<void(pykov::GeometryValidator&)> feed;
        std::string problem;
    };
    // Each list is sized wrong for the quad's four vertices: AO needs 8 coordinates, bones need 16
    // indices and damage needs 4 values.
    pykov::AoBlock ao;
    ao.setAoMapUV({0, 0, 1, 1});
    pykov::BoneBlock bones;
    bones.setBoneWeights(Floats(16, 0.0f));
    bones.setBoneIndices(ko::vector<std::uint32_t>(12, 0));
    pykov::DamageBlock damage;
    damage.setAlbedoMapUV(floats(kQuadUV));
    damage.setNormalMapUV(floats(kQuadUV));
    damage.setPerVertexArguments({0, 0, 0});
    pykov::DamageBlock belowMinusOne;
    belowMinusOne.setAlbedoMapUV(floats(kQuadUV));
    belowMinusOne.setNormalMapUV(floats(kQuadUV));
    belowMinusOne.setArgument(-2);
    pykov::EmissiveBlock colorOnly;
    // Eight positions don't form triples, so the vertex count cannot be taken from them.
    pykov::BaseBlock notTriples;
    notTriples.setPositions({1, 2, 3, 4, 5, 6, 7, 8});
    // The quad base block supplies the vertex count, 4, that the later blocks are measured
    // against.
    const auto base = quadBase();

    // The bone and damage rows are never run through check(), so only their list sizes and the
    // argument value are judged. An emissive block with nothing set has no per-vertex list to
    // measure.
    const Case cases[] = {
        {[&](auto& v) { base->checkGeometry(v); }, ""},
        {[&](auto& v) { notTriples.checkGeometry(v); }, "Positions count isn't a multiple of 3."},
        {[&](auto& v) {
             base->checkGeometry(v);
             ao.checkGeometry(v);
         },
         "AO texture coordinates holds 4 values, expected 8."},
        {[&](auto& v) {
             base->checkGeometry(v);
             bones.checkGeometry(v);
         },
         "Bone indices holds 12 values, expected 16."},
        {[&](auto& v) {
             base->checkGeometry(v);
             damage.checkGeometry(v);
         },
         "Per-vertex damage values holds 3 values, expected 4."},
        {[&](auto& v) {
             base->checkGeometry(v);
             belowMinusOne.checkGeometry(v);
         },
         "Damage argument value -2 is below -1."},
        {[&](auto& v) {
             base->checkGeometry(v);
             colorOnly.checkGeometry(v);
         },
         ""},
    };
    for (const Case& c : cases) {
        // Each row feeds a fresh validator, so a problem from one row cannot carry into the next.
        pykov::GeometryValidator validator;
        c.feed(validator);
        EXPECT_EQ(validator.problem(), c.problem);
    }
}

}  // namespace
