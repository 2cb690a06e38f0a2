/*
 * Tests how a material (PropertiesSet) is written as a tagged record and how it behaves in memory.
 * With a pooled file, every tag and every string is written as a u32 index into a deduplicated
 * string table, and RecordReader walks the bytes through that table. A record starts with a field
 * count, then tag/value pairs in fixed order; DECAL and BILLBOARD are appended only when set,
 * raising the count. The remaining tests cover defaults and setters, argument reporting, copies
 * that share uniform objects, and the rules of equality.
 */
#include "model/PropertiesSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "kovfs/support/MemoryFiles.h"
#include "model/support/RecordBytes.h"
#include "model/ClassRegistry.h"
#include "model/Property.h"

namespace {

using model::PropertiesSet;
using model::Texture;
using test::Bytes;
using test::cat;
using test::u32;
using ::testing::ElementsAre;

// A static float uniform created through the registry.
model::ObjectPtr<model::IProperty> floatUniform(const char* name, float value) {
    return model::ClassRegistry::instance()->createFloatProperty(name, value);
}

// An animated float uniform with the given argument and one key.
model::ObjectPtr<model::IProperty> animatedUniform(const char* name, std::uint32_t argument) {
    auto p = model::createAs<model::AnimatedFloatProperty>(model::ClassRegistry::instance(),
                                                          "model::AnimatedProperty<float>");
    p->name = name;
    p->argument = argument;
    p->keys.push_back({0.0, 1.0f});
    return p;
}

// Walks a material record written with pooled strings.
class RecordReader {
public:
    explicit RecordReader(const test::PooledFileW& f) : m_file(f) {}

    // Little-endian: byte i is shifted left by 8 * i.
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(byte()) << (8 * i);
        return v;
    }
    // at() throws std::out_of_range when reading past the end instead of reading garbage.
    std::uint8_t byte() { return m_file.bytes.at(m_pos++); }
    // Reads an index and returns that entry of the string pool.
    std::string string() { return m_file.strings.at(u32()); }
    void skip(std::size_t n) { m_pos += n; }
    std::size_t left() const { return m_file.bytes.size() - m_pos; }

    // Reads the count and fields 1 to 7, returning the count.
    std::uint32_t head(std::uint8_t* shadows = nullptr) {
        const std::uint32_t count = u32();
        const char* tags[] = {"BLENDING", "DEPTH_BIAS", "VERTEX_FORMAT", "TEXTURE_COORDINATES_CHANNELS",
                              "MATERIAL_NAME", "NAME", "SHADOWS"};
        const std::size_t sizes[] = {1, 4, 31, 56, 4, 4, 1};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(string(), tags[i]);
            if (i == 6 && shadows)
                *shadows = byte();
            else
                skip(sizes[i]);
        }
        return count;
    }

private:
    const test::PooledFileW& m_file;
    std::size_t m_pos = 0;
};

// The size adds up: count 4, BLENDING 5, DEPTH_BIAS 8, VERTEX_FORMAT 35, channels 60, the two
// names 8 each, SHADOWS 5, and the three empty lists 8 each, 157 in all. Both empty names are pool
// entry 5, because the pool writes each string once.
TEST(MaterialRecord, DefaultMaterialIs157Bytes) {
    PropertiesSet m;
    test::PooledFileW file;
    m.write(file);
    Bytes channels = u32(13);
    for (int i = 0; i < 13; ++i) channels = cat({channels, u32(0xFFFFFFFFu)});
    const Bytes expected = cat({
        u32(10),
        u32(0), {0x00},                         // BLENDING
        u32(1), u32(0),                         // DEPTH_BIAS
        u32(2), u32(27), Bytes(27, 0),          // VERTEX_FORMAT
        u32(3), channels,                       // TEXTURE_COORDINATES_CHANNELS
        u32(4), u32(5),                         // MATERIAL_NAME ""
        u32(6), u32(5),                         // NAME ""
        u32(7), {0x01},                         // SHADOWS
        u32(8), u32(0),                         // TEXTURES
        u32(9), u32(0),                         // UNIFORMS
        u32(10), u32(0),                        // ANIMATED_UNIFORMS
    });
    EXPECT_EQ(file.bytes, expected);
    EXPECT_EQ(file.bytes.size(), 157u);
    EXPECT_EQ(file.strings, (std::vector<std::string>{"BLENDING", "DEPTH_BIAS", "VERTEX_FORMAT",
                                                      "TEXTURE_COORDINATES_CHANNELS", "MATERIAL_NAME", "", "NAME",
                                                      "SHADOWS", "TEXTURES", "UNIFORMS", "ANIMATED_UNIFORMS"}));
}

TEST(MaterialRecord, ScalarFields) {
    PropertiesSet m;
    // Only the low byte of blending is written, so 0x103 reads back as 3.
    m.blending = 0x103;  // low byte written
    m.depthBias = 7;
    m.materialName = "def_material";
    m.name = "hull";
    m.vertexFormat[model::POSITION0] = 4;
    m.vertexFormat[model::NORMAL0] = 3;
    m.texCoordChannels[0] = 1;
    test::PooledFileW file;
    m.write(file);
    RecordReader r(file);
    EXPECT_EQ(r.u32(), 10u);
    EXPECT_EQ(r.string(), "BLENDING");
    EXPECT_EQ(r.byte(), 3);
    EXPECT_EQ(r.string(), "DEPTH_BIAS");
    // The test expects a depth bias of 7 to read back as 1.
    EXPECT_EQ(r.u32(), 1u);
    EXPECT_EQ(r.string(), "VERTEX_FORMAT");
    EXPECT_EQ(r.u32(), 27u);
    // POSITION0 and NORMAL0 are the first two vertex-format bytes. The other 25 are skipped.
    EXPECT_EQ(r.byte(), 4);
    EXPECT_EQ(r.byte(), 3);
    r.skip(25);
    EXPECT_EQ(r.string(), "TEXTURE_COORDINATES_CHANNELS");
    EXPECT_EQ(r.u32(), 13u);
    EXPECT_EQ(r.u32(), 1u);
    // Skips the remaining 12 channels, 4 bytes each.
    r.skip(48);
    EXPECT_EQ(r.string(), "MATERIAL_NAME");
    EXPECT_EQ(r.string(), "def_material");
    EXPECT_EQ(r.string(), "NAME");
    EXPECT_EQ(r.string(), "hull");
}

TEST(MaterialRecord, ShadowsDecalAndBillboard) {
    struct Case {
        const char* what;
        std::function<void(PropertiesSet&)> set;
        std::uint8_t shadows;
        std::uint32_t count;
        Bytes tail;  // after ANIMATED_UNIFORMS' count; tags as their names
    };
    // The shadows byte takes value 1 from shadowFlag0 and value 4 from any non-zero shadowFlag2,
    // so flag2 = 9 gives 5. DECAL adds one byte. BILLBOARD adds two, the low bytes of its two
    // parameters (0x102 gives 2, and the defaults give 0 and 6), and it is written before DECAL.
    const Case cases[] = {
        {"defaults", [](PropertiesSet&) {}, 1, 10, {}},
        {"shadow flag 2 only", [](PropertiesSet& m) { m.shadowFlag0 = 0, m.shadowFlag2 = 1; }, 4, 10, {}},
        {"both shadow flags", [](PropertiesSet& m) { m.shadowFlag2 = 9; }, 5, 10, {}},
        {"no shadows", [](PropertiesSet& m) { m.shadowFlag0 = 0; }, 0, 10, {}},
        {"decal", [](PropertiesSet& m) { m.decal = 3; }, 1, 11, {'D', 3}},
        {"billboard and decal", [](PropertiesSet& m) { m.decal = 3, m.billboard = 1; }, 1, 12, {'B', 0, 6, 'D', 3}},
        {"billboard parameters", [](PropertiesSet& m) { m.billboard = 1, m.billboardParam1 = 0x102, m.billboardParam2 = 4; },
         1, 11, {'B', 2, 4}},
    };
    for (const Case& c : cases) {
        PropertiesSet m;
        c.set(m);
        test::PooledFileW file;
        m.write(file);
        RecordReader r(file);
        std::uint8_t shadows = 0xEE;
        EXPECT_EQ(r.head(&shadows), c.count) << c.what;
        EXPECT_EQ(shadows, c.shadows) << c.what;
        for (const char* tag : {"TEXTURES", "UNIFORMS", "ANIMATED_UNIFORMS"}) {
            EXPECT_EQ(r.string(), tag) << c.what;
            EXPECT_EQ(r.u32(), 0u) << c.what;
        }
        Bytes tail;
        while (r.left() > 0) {
            const std::string tag = r.string();
            tail.push_back(std::uint8_t(tag == "BILLBOARD" ? 'B' : tag == "DECAL" ? 'D' : '?'));
            // Each optional tag becomes a letter followed by its value bytes.
            for (int n = tag == "BILLBOARD" ? 2 : 1; n > 0; --n) tail.push_back(r.byte());
        }
        EXPECT_EQ(tail, c.tail) << c.what;
    }
}

TEST(MaterialRecord, TexturesInSlotOrderAndSlot13ReplacesSlot2) {
    struct Case {
        std::initializer_list<std::uint32_t> slots;
        std::initializer_list<std::uint32_t> written;
        bool slot2SetAfter;
    };
    // Textures are written in slot order, whatever order they were set in. When slot 13 is set,
    // writing leaves slot 2 out and clears it in the material, as {13, 5, 2} writing {5, 13}
    // shows. Slot 18 is written like any other slot.
    for (const Case& c : {Case{{13, 5, 2}, {5, 13}, false}, Case{{5, 2}, {2, 5}, true}, Case{{18}, {18}, false}}) {
        PropertiesSet m;
        for (std::uint32_t slot : c.slots) m.setTexture(slot, Texture(("T" + std::to_string(slot) + ".DDS").c_str()));
        test::PooledFileW file;
        m.write(file);
        RecordReader r(file);
        r.head();
        EXPECT_EQ(r.string(), "TEXTURES");
        EXPECT_EQ(r.u32(), c.written.size());
        for (std::uint32_t slot : c.written) {
            EXPECT_EQ(r.u32(), slot);
            EXPECT_EQ(r.u32(), 0xFFFFFFFFu);  // index
            // The name is written in lower case: "T5.DDS" comes out as "t5.dds".
            EXPECT_EQ(r.string(), "t" + std::to_string(slot) + ".dds");
            r.skip(16 + 64);
        }
        EXPECT_EQ(r.string(), "UNIFORMS");
        // The material keeps the emptied slot.
        EXPECT_EQ(m.textures[2].isSet(), c.slot2SetAfter);
    }
}

TEST(MaterialRecord, UniformsSplitIntoStaticAndAnimated) {
    PropertiesSet m;
    model::setProperty(m.getUniforms(), floatUniform("a", 1.0f));
    model::setProperty(m.getUniforms(), animatedUniform("b", 2));
    model::setProperty(m.getUniforms(), floatUniform("c", 3.0f));
    // A plain memory file writes strings inline, so the expected tail can be built by writing the
    // same tags and uniform lists directly. It is compared against the last bytes of the record.
    test::MemoryFileW file;
    m.write(file);

    test::MemoryFileW expected;
    expected.write_string(ko::string("UNIFORMS"));
    m.getUniforms().writeStatic(expected);
    expected.write_string(ko::string("ANIMATED_UNIFORMS"));
    m.getUniforms().writeAnimated(expected);
    ASSERT_GE(file.bytes.size(), expected.bytes.size());
    EXPECT_EQ(Bytes(file.bytes.end() - expected.bytes.size(), file.bytes.end()), expected.bytes);
}

TEST(Material, DefaultsAndSetters) {
    PropertiesSet m;
    // A material made on the stack starts with a reference count of 0.
    EXPECT_EQ(m.refCount(), 0u);
    EXPECT_EQ(m.oneSided, 1);
    EXPECT_EQ(m.shadowFlag0, 1);
    EXPECT_EQ(m.billboardParam2, 6u);
    m.setCulling(0);
    EXPECT_EQ(m.oneSided, 0);
    m.setMaterialName("glass_material");
    EXPECT_EQ(m.materialName, "glass_material");
    // Setting the name from itself must keep it.
    m.setMaterialName(m.materialName);
    EXPECT_EQ(m.materialName, "glass_material");

    m.textures[4].matrix[1] = 5;
    Texture t("n.dds");
    t.settings[0] = 9;
    // setTexture replaces the name and settings but keeps the slot's matrix, so matrix[1] stays 5.
    // Slot 19 is past the last slot.
    m.setTexture(4, t);
    EXPECT_EQ(m.textures[4].name, "n.dds");
    EXPECT_EQ(m.textures[4].settings[0], 9u);
    EXPECT_EQ(m.textures[4].matrix[1], 5.0f);
    EXPECT_THROW(m.setTexture(19, t), std::out_of_range);
}

TEST(Material, GetArgumentsOfAnimatedUniforms) {
    PropertiesSet m;
    model::setProperty(m.getUniforms(), floatUniform("a", 1.0f));
    model::setProperty(m.getUniforms(), animatedUniform("b", 0xFFFFFFFFu));
    model::setProperty(m.getUniforms(), animatedUniform("c", 2));
    model::setProperty(m.getUniforms(), animatedUniform("d", 7));
    std::vector<std::uint32_t> args;
    // Only animated uniforms are reported, in list order, and 0xFFFFFFFF is skipped.
    m.getArguments([&](std::uint32_t a) { args.push_back(a); });
    EXPECT_THAT(args, ElementsAre(2, 7));
}

TEST(Material, CopySharesUniformsAndOwnsTheRest) {
    ko::Ptr<PropertiesSet> src(new PropertiesSet);
    model::setProperty(src->getUniforms(), floatUniform("a", 1.0f));
    src->setTexture(0, Texture("a.dds"));
    src->textures[0].matrix[2] = 4;
    src->decal = 2;
    src->oneSided = 0;
    const std::uint32_t uniformRefs = src->getUniforms()[0]->refCount();

    // The copy starts at count 0, so one ko::Ptr makes it 1. It copies scalar fields and texture
    // names and shares the uniform objects, adding one reference that is dropped again when the
    // copy is released. Its textures are its own.
    ko::Ptr<PropertiesSet> copy(new PropertiesSet(*src));
    EXPECT_EQ(copy->refCount(), 1u);
    EXPECT_EQ(copy->decal, 2);
    EXPECT_EQ(copy->oneSided, 0);
    EXPECT_EQ(copy->textures[0].name, "a.dds");
    EXPECT_EQ(copy->textures[0].matrix[2], 0.0f);  // identity in the copy
    ASSERT_EQ(copy->getUniforms().size(), 1u);
    EXPECT_EQ(copy->getUniforms()[0].get(), src->getUniforms()[0].get());
    EXPECT_EQ(src->getUniforms()[0]->refCount(), uniformRefs + 1);

    static_cast<model::FloatProperty&>(*copy->getUniforms()[0]).value = 5.0f;
    EXPECT_EQ(static_cast<model::FloatProperty&>(*src->getUniforms()[0]).value, 5.0f);
    copy->setTexture(1, Texture("b.dds"));
    EXPECT_FALSE(src->textures[1].isSet());
    copy.reset();
    EXPECT_EQ(src->getUniforms()[0]->refCount(), uniformRefs);
}

TEST(Material, Equality) {
    // The list is copied into a vector, because an initializer_list's array does not outlive the
    // call that made it.
    auto withUniforms = [](std::initializer_list<std::pair<const char*, float>> list) {
        return [u = std::vector<std::pair<const char*, float>>(list)](PropertiesSet& m) {
            for (auto [n, v] : u) model::setProperty(m.getUniforms(), floatUniform(n, v));
        };
    };
    struct Case {
        const char* what;
        std::function<void(PropertiesSet&)> left, right;
        bool equal;
    };
    const auto none = [](PropertiesSet&) {};
    // Equality ignores oneSided, settings of unset slots and uniform order, and allows uniform
    // floats a gap of up to 1e-5. Every other field counts, as do the number of uniforms and the
    // case of texture names.
    const Case cases[] = {
        {"defaults", none, none, true},
        {"oneSided only", none, [](PropertiesSet& m) { m.oneSided = 0; }, true},
        {"settings of an unset slot", none, [](PropertiesSet& m) { m.textures[3].settings[0] = 1; }, true},
        {"uniforms in another order", withUniforms({{"a", 1}, {"b", 2}}), withUniforms({{"b", 2}, {"a", 1}}), true},
        {"uniform within 1e-5", withUniforms({{"a", 1.0f}}), withUniforms({{"a", 1.000009f}}), true},
        {"uniform beyond 1e-5", withUniforms({{"a", 1.0f}}), withUniforms({{"a", 1.00002f}}), false},
        {"uniform count", withUniforms({{"a", 1}}), withUniforms({{"a", 1}, {"b", 2}}), false},
        {"name", none, [](PropertiesSet& m) { m.name = "x"; }, false},
        {"blending", none, [](PropertiesSet& m) { m.blending = 2; }, false},
        {"vertex format", none, [](PropertiesSet& m) { m.vertexFormat[model::COLOR2] = 1; }, false},
        {"channels", none, [](PropertiesSet& m) { m.texCoordChannels[12] = 0; }, false},
        {"material name", none, [](PropertiesSet& m) { m.materialName = "def_material"; }, false},
        {"depth bias", none, [](PropertiesSet& m) { m.depthBias = 1; }, false},
        {"shadow flag 0", none, [](PropertiesSet& m) { m.shadowFlag0 = 0; }, false},
        {"shadow flag 2", none, [](PropertiesSet& m) { m.shadowFlag2 = 1; }, false},
        {"decal", none, [](PropertiesSet& m) { m.decal = 1; }, false},
        {"billboard", none, [](PropertiesSet& m) { m.billboard = 1; }, false},
        {"billboard parameter", none, [](PropertiesSet& m) { m.billboardParam2 = 5; }, false},
        {"set against unset slot", none, [](PropertiesSet& m) { m.setTexture(18, Texture("a.dds")); }, false},
        {"texture case", [](PropertiesSet& m) { m.setTexture(0, Texture("a.dds")); },
         [](PropertiesSet& m) { m.setTexture(0, Texture("A.dds")); }, false},
    };
    for (const Case& c : cases) {
        PropertiesSet a, b;
        c.left(a);
        c.right(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        // Both orders are checked, so equality must be symmetric.
        EXPECT_EQ(b == a, c.equal) << c.what;
    }
}

}  // namespace
