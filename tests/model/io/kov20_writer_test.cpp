// Generation-20 files: layout, node and property records, refusals.

#include <gtest/gtest.h>

#include "ko/Exception.h"
#include "model/RootNode.h"
#include "model/io/kov20/ClassWriter20.h"
#include "model/support/ModelBuilder.h"

namespace {

using test::Bytes;
using test::cat;
using test::u32;
using writertest::emptyHeader;
using writertest::f32;
using writertest::matrix;
using writertest::Model;
using writertest::tag;
using writertest::text;
using writertest::u64;

// The file of the model, written as a save writes it: from a root node with
// empty boxes that holds the model's tree and connectors for the time of the
// write (the header's handle count is the largest argument used, plus one).
void write20(const Model& m, ko::vector<char>& out) {
    auto root = model::createRootNode(model::ClassRegistry::instance());
    root->setRoot(m.root);
    root->connectors = m.connectors;
    model::ClassWriter20 writer;
    // setRoot(nullptr) runs on the throwing and the normal path alike, so the temporary root no
    // longer holds the model's tree when it goes away and the same model can be written again.
    try {
        writer.write(*root, out);
    } catch (...) {
        root->setRoot(nullptr);  // the tree stays the test's
        throw;
    }
    root->setRoot(nullptr);
}

Bytes write20(const Model& m) {
    ko::vector<char> out;
    write20(m, out);
    return Bytes(out.begin(), out.end());
}

// The same as blocks, as the save takes them.
void write20Bytes(const Model& m, model::FileBytes& out) {
    // Same setup as write20, but writeBytes fills a FileBytes of blocks; the tests compare those
    // bytes with what write produced.
    auto root = model::createRootNode(model::ClassRegistry::instance());
    root->setRoot(m.root);
    root->connectors = m.connectors;
    model::ClassWriter20 writer;
    try {
        writer.writeBytes(*root, out);
    } catch (...) {
        root->setRoot(nullptr);
        throw;
    }
    root->setRoot(nullptr);
}

// The data block section: the tag, the block's length as u32, then the block itself.
Bytes buff(const Bytes& blob) { return cat({tag("BUFF"), u32(blob.size()), blob}); }

TEST(Kov20Writer, SmallestModel) {
    Model m;
    m.node("root");
    // The whole file is compared byte for byte, so any change in record order, field order or a
    // data offset fails here.
    const Bytes expected = cat({
        emptyHeader(),
        buff(text("root")),  // the visibility root's empty name is the NUL of "root"
        tag("TRTR"), u64(0),
        u32(1), tag("NODE"), u32(0), u32(0), u32(0), u32(0),  // rest tree: one record, line 0 0
        u32(1), tag("NODE"), u32(4), u32(0), u32(0), u32(0),  // visibility tree
    });
    EXPECT_EQ(write20(m), expected);
}

TEST(Kov20Writer, VisibilityNodeAboveATransform) {
    Model m;
    auto r = m.node("root");
    auto v = m.add<model::ArgVisibilityNode>("model::ArgVisibilityNode", "vis", r);
    ko::vector<model::VisibilityEntry> entries(1);
    // Argument 2 is the largest one used, so the header is emptyHeader(3).
    entries[0].argument = 2;
    entries[0].ranges.push_back({0.0, 0.5});
    v->setRanges(entries);
    auto t = m.add<model::TransformNode>("model::TransformNode", "t", v);
    t->matrix.makeTranslate(1.0, 2.0, 3.0);

    // Blob layout: "root\0" at 0 to 4, "vis\0" at 5 to 8, the two range floats from 9; "t\0" adds
    // nothing since it matches the end of "root\0" at 3.
    const Bytes blob = cat({text("root"), text("vis"), f32({0.0f, 0.5f})});
    // In the ANVS record 5 is vis's name offset and u64(9) the offset of its range floats, right
    // after the 4 bytes of "vis\0".
    const Bytes expected = cat({
        emptyHeader(3),
        buff(blob),
        tag("TRTR"), u64(0),
        // rest tree: root and t; "t" shares the end of "root"
        u32(2), tag("NODE"), u32(0), u32(0), tag("TRND"), u32(3), u32(0), matrix(t->matrix),
        u32(0), u32(1), u32(1), u32(1), u32(0),
        // visibility tree: the plain root (empty name: the NUL of "root") and vis
        u32(2), tag("NODE"), u32(4), u32(0), tag("ANVS"), u32(5), u32(1), u32(2), u64(1), u64(9),
        u32(0), u32(1), u32(1), u32(1), u32(0),
    });
    EXPECT_EQ(write20(m), expected);
}

TEST(Kov20Writer, ConnectorRecords) {
    Model m;
    auto r = m.node("r");
    auto v = m.add("model::ArgVisibilityNode", "v", r);
    // c1 on the moved v: its record names "c" at 4, holds one property, and links anchor v at
    // visibility index 1 with the placeholder at rest index 1.
    auto c1 = m.connector("c", v);
    // The property's name "v" is not stored again: it matches node v's "v\0" at 2, hence FLT1
    // u32(2).
    c1->getProperties().push_back(model::PropertyPtr(model::ClassRegistry::instance()->createFloatProperty("v", 2.0f)));
    // This connector sits on r, outside any visibility node, so its record has name "r" at 0, no
    // properties, anchor at visibility index 0 and parent at rest index 0.
    m.connector("r", r);

    const Bytes file = write20(m);
    // Blob: "r\0" at 0, the placeholder's "" at 1, "v\0" at 2, "c\0" at 4.
    const Bytes blob = cat({text("r"), text("v"), text("c")});
    const Bytes tail = cat({
        tag("TRTR"), u64(0),
        // rest tree: r with the placeholder
        u32(2), tag("NODE"), u32(0), u32(0), tag("NODE"), u32(1), u32(0),
        u32(0), u32(1), u32(1), u32(1), u32(0),
        // visibility tree: the root (an anchor of the second connector) and v
        u32(2), tag("NODE"), u32(1), u32(0), tag("ANVS"), u32(2), u32(0),
        u32(0), u32(1), u32(1), u32(1), u32(0),
        // connectors: record, anchor in the visibility tree, parent in the rest tree
        tag("CONN"), u32(4), u32(1), tag("FLT1"), u32(2), f32({2.0f}), u32(1), u32(1),
        tag("CONN"), u32(0), u32(0), u32(0), u32(0),
    });
    EXPECT_EQ(file, cat({emptyHeader(), buff(blob), tail}));
}

TEST(Kov20Writer, AnimationAndBoneRecords) {
    Model m;
    auto r = m.node("r");
    auto a = m.add<model::ArgAnimatedBone>("model::ArgAnimatedBone", "a", r);
    a->position = osg::Vec3d(1, 2, 3);
    a->setBoneMatrix(osg::Matrixd::scale(2, 2, 2));
    model::PositionChannel p;
    // Arguments 4 and 1 are used; the largest is 4, so the header is emptyHeader(5).
    p.argument = 4;
    // One key: its time 0.5 lands at 4 and the values 7, 8, 9 at 8, written as 4-byte floats
    // though the key holds doubles.
    p.keys.push_back({0.5, osg::Vec3d(7, 8, 9)});
    a->setPositionChannels({p});
    model::ScaleChannel s;
    s.argument = 1;
    // A scale channel with no keys still gets a record; its empty time and value tracks carry 20,
    // the offset where "b\0" is then placed.
    a->setScaleChannels({s});
    auto b = m.add<model::Bone>("model::Bone", "b", r);
    auto n = m.add<model::ArgAnimationNode>("model::ArgAnimationNode", "n", r);

    // Blob: "r\0" 0, "a\0" 2, position times 4, values 8, (empty scale tracks at 20), "b\0" 20, "n\0" 22.
    const Bytes base = f32({1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
    // rest equals base except for the position: n keeps the default (0, 0, 0) where a has (1, 2,
    // 3).
    const Bytes rest = f32({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
    const Bytes expected = cat({
        emptyHeader(5),
        buff(cat({text("r"), text("a"), f32({0.5f}), f32({7, 8, 9}), text("b"), text("n")})),
        tag("TRTR"), u64(0), u32(4),
        tag("NODE"), u32(0), u32(0),
        tag("ANBN"), u32(2), u32(0), matrix(a->matrix), base,
        u32(1), u32(4), u32(1), u32(4), u32(8),  // position channel
        u32(0),                                  // rotation channels
        u32(1), u32(1), u32(0), u32(20), u32(20), u32(0), u32(20), u32(20),  // scale channel, empty tracks
        matrix(a->getBoneMatrix()),
        tag("BONE"), u32(20), u32(0), matrix(b->matrix), matrix(b->getBoneMatrix()),
        tag("ANND"), u32(22), u32(0), matrix(n->matrix), rest, u32(0), u32(0), u32(0),
        u32(0), u32(3), u32(1), u32(2), u32(3), u32(1), u32(0), u32(2), u32(0), u32(3), u32(0),
        u32(1), tag("NODE"), u32(1), u32(0), u32(0), u32(0),
    });
    EXPECT_EQ(write20(m), expected);
}

TEST(Kov20Writer, PropertyRecords) {
    Model m;
    auto r = m.node("r");
    auto* reg = model::ClassRegistry::instance();
    // Creates a property by class name through the registry, names it and attaches it to r;
    // returning it lets each line below cast it to its concrete type and set the value.
    auto add = [&](const char* cls, const char* name) {
        auto p = model::createAs<model::IProperty>(reg, cls);
        p->name = name;
        r->getProperties().push_back(p);
        return p;
    };
    static_cast<model::FloatProperty&>(*add("model::Property<float>", "alpha")).value = 0.5f;
    // Same name as the first property: both records point at "alpha\0" at 2.
    static_cast<model::UIntProperty&>(*add("model::Property<unsigned int>", "alpha")).value = 7;
    // "pha\0" is found inside "alpha\0" starting at 4, so STRG carries the name "s" at 8 and the
    // value at 4.
    static_cast<model::StringProperty&>(*add("model::Property<const char*>", "s")).value = "pha";
    static_cast<model::Vec2fProperty&>(*add("model::Property<osg::Vec2f>", "v2")).value.set(1, 2);
    static_cast<model::Vec3fProperty&>(*add("model::Property<osg::Vec3f>", "v3")).value.set(1, 2, 3);
    static_cast<model::Vec4fProperty&>(*add("model::Property<osg::Vec4f>", "v4")).value.set(1, 2, 3, 4);
    // Argument 9 is the largest used, hence emptyHeader(10).
    static_cast<model::ArgumentProperty&>(*add("model::ArgumentProperty", "g")).argument = 9;
    auto& anim = static_cast<model::AnimatedFloatProperty&>(*add("model::AnimatedProperty<float>", "k"));
    anim.argument = 3;
    // Three keys: times 0, 0.5, 1 at 23 and values at 35, 12 bytes later; AFL1 carries name 21,
    // argument 3, count 3, then those two offsets.
    anim.keys = {{0.0, 1.0f}, {0.5, 2.0f}, {1.0, 3.0f}};
    auto& anim4 = static_cast<model::AnimatedVec4fProperty&>(*add("model::AnimatedProperty<osg::Vec4f>", "k4"));
    anim4.argument = 1;
    // One key: time 2 at 50, just after "k4\0" at 47, and its four values at 54.
    anim4.keys = {{2.0, osg::Vec4f(1, 2, 3, 4)}};

    // Blob: r 0, alpha 2, (alpha shared), "pha" is inside "alpha" at 4, s 8, v2 10, v3 13, v4 16, g 19, k 21,
    // times 23, values 35, k4 47, time 50, values 54.
    const Bytes blob = cat({text("r"), text("alpha"), text("s"), text("v2"), text("v3"), text("v4"), text("g"),
                            text("k"), f32({0, 0.5f, 1}), f32({1, 2, 3}), text("k4"), f32({2}), f32({1, 2, 3, 4})});
    const Bytes expected = cat({
        emptyHeader(10),
        buff(blob),
        tag("TRTR"), u64(0), u32(1), tag("NODE"), u32(0), u32(9),
        tag("FLT1"), u32(2), f32({0.5f}),
        tag("INT1"), u32(2), u32(7),
        tag("STRG"), u32(8), u32(4),
        tag("FLT2"), u32(10), f32({1, 2}),
        tag("FLT3"), u32(13), f32({1, 2, 3}),
        tag("FLT4"), u32(16), f32({1, 2, 3, 4}),
        tag("AARG"), u32(19), u32(9),
        tag("AFL1"), u32(21), u32(3), u32(3), u32(23), u32(35),
        tag("AFL4"), u32(47), u32(1), u32(1), u32(50), u32(54),
        u32(0), u32(0),
        u32(1), tag("NODE"), u32(1), u32(0), u32(0), u32(0),
    });
    EXPECT_EQ(write20(m), expected);
}

TEST(Kov20Writer, Refusals) {
    struct Case {
        const char* message;
        void (*build)(Model&);
    };
    const Case cases[] = {
        {"Unsupported node.", [](Model& m) { m.add("model::LodNode", "lod", m.node("r")); }},
        {"Unsupported node.", [](Model& m) { m.add("model::BillboardNode", "bb", m.node("r")); }},
        {"Unknown node id.", [](Model& m) { m.add("model::TmpNumberRoot", "num", m.node("r")); }},
        {"Remove connectors from lods.", [](Model& m) { m.connector("c", m.add("model::LodNode", "l", m.node("r"))); }},
        {"Node 'a' has invalid position handle.",
         [](Model& m) {
             auto a = m.add<model::ArgAnimationNode>("model::ArgAnimationNode", "a", m.node("r"));
             a->setPositionChannels({model::PositionChannel{}});
         }},
        {"Node 'a' has invalid rotation handle.",
         [](Model& m) {
             auto a = m.add<model::ArgAnimationNode>("model::ArgAnimationNode", "a", m.node("r"));
             a->setRotationChannels({model::RotationChannel{}});
         }},
        {"Node 'a' has invalid scale handle.",
         [](Model& m) {
             auto a = m.add<model::ArgAnimationNode>("model::ArgAnimationNode", "a", m.node("r"));
             a->setScaleChannels({model::ScaleChannel{}});
         }},
    };
    for (const Case& c : cases) {
        Model m;
        c.build(m);
        // Counted after the build, so anything the refused write created must be released before
        // the count is compared.
        const auto before = model::ClassRegistry::instance()->getNumAlivedObjects();
        // out holds one byte before the write; a refusal must leave it exactly so, with no part of
        // a file written into it.
        ko::vector<char> out{'x'};
        try {
            write20(m, out);
            ADD_FAILURE() << c.message;
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(out, ko::vector<char>{'x'}) << c.message;
        model::FileBytes blocks;
        blocks.append("x", 1);
        // The block form must refuse the same models and keep the single byte already in blocks.
        EXPECT_THROW(write20Bytes(m, blocks), ko::ExtException) << c.message;
        EXPECT_EQ(blocks.size(), 1u) << c.message;
        EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), before) << c.message;
    }
}

TEST(Kov20Writer, SavesLeaveTheModelAndTheLiveCountAlone) {
    Model m;
    auto r = m.node("r");
    auto v = m.add("model::ArgVisibilityNode", "v", r);
    m.node("x", v);
    m.connector("c", v);
    const auto before = model::ClassRegistry::instance()->getNumAlivedObjects();
    // Two writes of one model give the same bytes and leave r and v linked as built, even though
    // the file places v in the visibility tree.
    const Bytes first = write20(m);
    EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), before);
    EXPECT_EQ(write20(m), first);
    EXPECT_EQ(r->firstChild, v);
    EXPECT_EQ(v->firstChild->getName(), std::string("x"));
}

// A file whose data block spans several of the block's pieces: the blocks
// the save puts out are the bytes of write, and the data block starts at
// byte 92.
TEST(Kov20Writer, BlocksAreTheBytesOfTheFile) {
    Model m;
    auto r = m.node("root");
    // 800 nodes with 300 keys of 16 bytes each (a 4-byte time and three 4-byte values) put 3840000
    // bytes of tracks in the data block, spanning several of its 1 MiB pieces; the ASSERT below
    // checks the file passes 3 MiB.
    for (int i = 0; i < 800; ++i) {
        auto a = m.add<model::ArgAnimationNode>("model::ArgAnimationNode", ("a" + std::to_string(i)).c_str(), r);
        model::PositionChannel channel;
        channel.argument = 1;
        for (int k = 0; k < 300; ++k) channel.keys.push_back({k * 0.01, osg::Vec3d(i, k, i * k)});
        a->setPositionChannels({channel});
        m.connector(("c" + std::to_string(i)).c_str(), a);
    }
    const Bytes expected = write20(m);
    ASSERT_GT(expected.size(), std::size_t{3} << 20);
    model::FileBytes blocks;
    // blocks starts with "old", yet after writeBytes it holds exactly the file's bytes, so a
    // successful save replaces what was there, while a refusal keeps it.
    blocks.append("old", 3);
    write20Bytes(m, blocks);
    ko::vector<char> all;
    blocks.copyTo(all);
    EXPECT_TRUE(Bytes(all.begin(), all.end()) == expected);
    // More than four blocks: the file's bytes leave as several blocks rather than one.
    EXPECT_GT(blocks.blocks().size(), 4u);
    // The header takes bytes 0 to 83, so the tag and the u32 length of the data block end at byte
    // 91 and its bytes start at 92.
    EXPECT_EQ(Bytes(expected.begin() + 84, expected.begin() + 88), tag("BUFF"));
}

}  // namespace
