// Generation-10 records of the leaf nodes and of the root node, and the
// refusals of the node writer.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "ko/Exception.h"
#include "model/Connector.h"
#include "model/FakeLightsNode.h"
#include "model/LightNode.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/ShellNode.h"
#include "model/SkinNode.h"
#include "model/TransformNode.h"
#include "model/support/Kov10Fixture.h"
#include "model/support/LeafHelpers.h"
#include "model/support/PropertyHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using kov10test::NodeWriterFixture;
using leaftest::make;
using test::ByteBuilder;
using test::Bytes;

// A model with the tree top -> (a, bone) and the node numbers 0, 1, 2.
struct LeafRecords : NodeWriterFixture {
    treetest::Nodes nodes;
    model::ObjectPtr<model::RootNode> model = make<model::RootNode>("model::RootNode");
    model::NodePtr top = nodes.node("top");
    model::NodePtr a = nodes.node("a");
    model::ObjectPtr<model::Bone> bone = nodes.add<model::Bone>("model::Bone", "bone");
    model::NodePtr outside = nodes.node("outside");

    LeafRecords() {
        top->insertChild(a, nullptr);
        top->insertChild(model::NodePtr(bone), nullptr);
        model->setRoot(top);
        // Only these three nodes have numbers; outside and any other node are missing from the
        // map, which several refusals rely on.
        indices = {{top.get(), 0}, {a.get(), 1}, {bone.get(), 2}};
        // Gives the writer the model whose collected materials supply material indices; a material
        // the model hasn't collected is refused.
        writer.setModel(model.get());
    }

    // Three vertices with three-component positions, one triangle.
    static model::Vertices triangle() { return leaftest::positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0}); }
    // The vertex block with its nine position floats, then an index record in the index list's own
    // layout: width code 0 for one byte per value, count 3, the triangle-list type and the values
    // 0, 1, 2.
    static void geometry(ByteBuilder& b) {
        b.u32(3).u32(3).f32s({0, 0, 0, 1, 0, 0, 0, 1, 0});
        b.bytes.push_back(0);  // one-byte indices
        b.u32(3).u32(model::PRIMITIVE_TRIANGLE_LIST);
        b.bytes.insert(b.bytes.end(), {0, 1, 2});
    }

    // A render node of the model, with a triangle on the given links.
    template <class T = model::RenderNode>
    model::ObjectPtr<T> renderNode(const char* className, const char* name, const model::RenderLinks& links) {
        auto r = make<T>(className);
        r->setName(name);
        const model::Vertices v = triangle();
        r->setMaterial(leaftest::materialFor(v));
        r->setGeometry(v, leaftest::indices({0, 1, 2}), links);
        // Collecting after adding the node gives its material an index in the model before the
        // record is written.
        model->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(r));
        model->collectMaterials();
        return r;
    }

    // Class name, name, u32 0 and an empty property list.
    ByteBuilder head(const char* className, const std::string& name) {
        ByteBuilder b;
        b.u32(ref(className)).str(name).u32(0).u32(0);
        return b;
    }
    // The same with one property, "__VERSION__" = version.
    ByteBuilder versionedHead(const char* className, const std::string& name, std::uint32_t version) {
        ByteBuilder b;
        b.u32(ref(className)).str(name).u32(0);
        // One property as class index, name index and the value as a u32.
        b.u32(1).u32(ref("model::Property<unsigned int>")).u32(ref("__VERSION__")).u32(version);
        return b;
    }
};

TEST_F(LeafRecords, RenderNodeLinks) {
    struct Case {
        const char* name;
        int links;
    } cases[] = {{"one", 1}, {"two", 2}, {"none", 0}};
    for (const Case& c : cases) {
        model::RenderLinks links;
        if (c.links >= 1) links.push_back({a, 5, {}});
        if (c.links >= 2) links.push_back({top, -1, {}});
        auto r = renderNode("model::RenderNode", c.name, links);
        const std::uint32_t material = model->getMaterialIndex(r->getMaterial().get());
        // The writer keeps appending to one file across cases, so only the bytes from start on
        // belong to this node.
        const std::size_t start = file.bytes().size();
        r->accept(writer);

        ByteBuilder b = head("model::RenderNode", c.name);
        b.u32(0).u32(material).u32(c.links);
        // With one link only a's number 1 and the value 5 are written; with two, each link takes
        // three words, node number, 0 and value, so top with -1 becomes 0, 0, 0xFFFFFFFF.
        if (c.links == 1) b.u32(1).u32(5);  // number and value: 8 bytes
        if (c.links == 2) b.u32(1).u32(0).u32(5).u32(0).u32(0).u32(0xFFFFFFFFu);  // 12 bytes each
        geometry(b);
        EXPECT_EQ(kov10test::bytesOf(file, start), b.bytes) << c.name;
    }
}

TEST_F(LeafRecords, NumberNodeAddsItsControlLists) {
    auto n = renderNode<model::NumberNode>("model::NumberNode", "num", {{a, -1, {}}, {top, 2, {}}});
    n->getControls().resize(2);
    // Control lists are taken one per link; the second gets one entry while the first stays empty.
    n->getControls()[1].push_back({3, 0.5f, -1, 1.0f});
    n->accept(writer);

    ByteBuilder b = head("model::NumberNode", "num");
    // After u32 0 and material 0, link count 2, then a as 1, 0, 0xFFFFFFFF and top as 0, 0, 2.
    b.u32(0).u32(0).u32(2).u32(1).u32(0).u32(0xFFFFFFFFu).u32(0).u32(0).u32(2);
    geometry(b);
    // After the geometry, each control list as a count and its entries: the empty first list is 0,
    // the second one entry of u32 3, float 0.5, u32 0xFFFFFFFF and float 1.
    b.u32(0);
    b.u32(1).u32(3).f32(0.5f).u32(0xFFFFFFFFu).f32(1.0f);
    EXPECT_EQ(bytes(), b.bytes);
}

TEST_F(LeafRecords, SkinNodeWritesBonesValueAndASetBox) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        model::BoundingBox box;
        bool written;
    } cases[] = {
        {{-1, -2, -3, 1, 2, 3}, true},
        {{1, 1, 1, 1, 1, 1}, true},
        {{}, false},  // still empty
        {{0, 0, 0, 1, nan, 1}, false},
    };
    for (const Case& c : cases) {
        // A fresh file and writer per case, so the record starts at offset 0 and class indices
        // come from this file's own table.
        model::MemBinaryFileW f;
        model::NodeWriter10 w(f, indices);
        w.setModel(model.get());
        auto skin = make<model::SkinNode>("model::SkinNode");
        skin->setName("skin");
        const model::Vertices v = triangle();
        skin->setMaterial(leaftest::materialFor(v));
        skin->addGeometry(v, leaftest::indices({0, 1, 2}));
        skin->resizeBones(2);
        skin->setParent(0, model::NodePtr(bone));
        skin->setParent(1, model::NodePtr(bone));
        skin->setLinkValue(0, 9);
        skin->getBox() = c.box;
        model->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(skin));
        model->collectMaterials();
        skin->accept(w);

        // flatten turns the writer's string table into the NUL-separated bytes a file holds, which
        // splitTable breaks back into strings.
        auto t = f.strings().flatten();
        const auto strings = kov10test::splitTable(std::string(t.begin(), t.end()));
        ByteBuilder b;
        b.u32(kov10test::indexIn(strings, "model::SkinNode")).str("skin").u32(0).u32(0);
        b.u32(0).u32(model->getMaterialIndex(skin->getMaterial().get()));
        // Bone count 2, both bones as bone's number 2, then the link value 9.
        b.u32(2).u32(2).u32(2).u32(9);
        // The box follows only when set: one whose min equals its max counts as set, while the
        // default box and one with a NaN coordinate are left out.
        if (c.written) b.f32s({c.box.minX, c.box.minY, c.box.minZ, c.box.maxX, c.box.maxY, c.box.maxZ});
        geometry(b);
        EXPECT_EQ(kov10test::bytesOf(f), b.bytes) << c.written;
    }
}

TEST_F(LeafRecords, RootRecordCarriesVersionBoxesAndHandles) {
    model->getProperties().push_back(test::makeProperty<model::FloatProperty>("p"));
    model->boundingBox = {1, 2, 3, 4, 5, 6};
    model->lightBox = {-1, -1, -1, 1, 1, 1};
    // The connector with an animated property is in the model only while this record is written
    // and is cleared right after.
    model->connectors.push_back(make<model::Connector>("model::Connector"));
    model->connectors[0]->getProperties().push_back(leaftest::animatedFloat("x", 4));
    model->collectMaterials();
    model->accept(writer);
    model->connectors.clear();

    ByteBuilder b;
    b.u32(ref("model::RootNode")).str("").u32(0);
    // Written properties are the node's own p, then __VERSION__ = 3 added after it because the
    // node's list has none.
    b.u32(2).u32(ref("model::Property<float>")).u32(ref("p")).f32(0.0f);
    b.u32(ref("model::Property<unsigned int>")).u32(ref("__VERSION__")).u32(3);
    for (double v : {1, 2, 3, 4, 5, 6}) b.f64(v);
    // The second box stays empty and is written as FLT_MAX and -FLT_MAX in double form, between
    // the bounding box and the light box.
    for (int i = 0; i < 3; ++i) b.f64(3.4028234663852886e38);
    for (int i = 0; i < 3; ++i) b.f64(-3.4028234663852886e38);
    for (double v : {-1, -1, -1, 1, 1, 1}) b.f64(v);
    b.u32(0).u32(0).u32(5);
    EXPECT_EQ(bytes(), b.bytes);
    // The root's class name is the first string in the table.
    EXPECT_EQ(strings().at(0), "model::RootNode");
    // The node's own list is not changed.
    EXPECT_EQ(model->getProperties().size(), 1u);
}

TEST_F(LeafRecords, ExistingVersionPropertyKeepsItsPlace) {
    auto old = test::makeProperty<model::UIntProperty>("__VERSION__");
    old->value = 1;
    model->getProperties().push_back(old);
    model->getProperties().push_back(test::makeProperty<model::FloatProperty>("q"));
    model->accept(writer);

    ByteBuilder b;
    b.u32(ref("model::RootNode")).str("").u32(0);
    // An existing __VERSION__ is written in its own place with the value 3, while the property
    // object keeps its value 1.
    b.u32(2).u32(ref("model::Property<unsigned int>")).u32(ref("__VERSION__")).u32(3);
    b.u32(ref("model::Property<float>")).u32(ref("q")).f32(0.0f);
    const Bytes all = bytes();
    ASSERT_GE(all.size(), b.bytes.size());
    // Only the head and properties are compared; the rest of the record isn't checked here.
    EXPECT_EQ(Bytes(all.begin(), all.begin() + b.bytes.size()), b.bytes);
    EXPECT_EQ(old->value, 1u);
}

TEST_F(LeafRecords, ConnectorRecord) {
    auto c = make<model::Connector>("model::Connector");
    c->setName("hook");
    c->setParent(0, a);
    c->getProperties().push_back(test::makeProperty<model::FloatProperty>("w"));
    c->accept(writer);
    ByteBuilder b;
    b.u32(ref("model::Connector")).str("hook").u32(0);
    b.u32(1).u32(ref("model::Property<float>")).u32(ref("w")).f32(0.0f);
    b.u32(1).u32(0);
    EXPECT_EQ(bytes(), b.bytes);
}

TEST_F(LeafRecords, LightRecordWithAndWithoutTexture) {
    auto light = make<model::LightNode>("model::LightNode");
    light->setName("lamp");
    light->setParent(0, top);
    light->setLightType(model::LIGHT_SPOT);
    light->accept(writer);

    ByteBuilder b = versionedHead("model::LightNode", "lamp", 2);
    // u32 0 is top's number as the light's control, then one byte.
    b.u32(0).bytes.push_back(1);
    // Seven properties: a zero Vec3f color and six floats, all 0 except specularAmount, whose bool
    // comparison gives float 1.
    b.u32(7).u32(ref("model::Property<osg::Vec3f>")).u32(ref("color")).f32s({0, 0, 0});
    const char* names[] = {"brightness", "phi", "theta", "distance", "specularAmount", "softness"};
    for (const char* n : names) b.u32(ref("model::Property<float>")).u32(ref(n)).f32(std::string(n) == "specularAmount");
    // A last byte of 0 means no texture.
    b.bytes.push_back(0);
    EXPECT_EQ(bytes(), b.bytes);

    light->getTexture().name = "spot.dds";
    const std::size_t before = file.bytes().size();
    light->accept(writer);
    const Bytes all = bytes();
    // The same record up to the last byte, which becomes 1 and the texture record.
    EXPECT_EQ(Bytes(all.begin() + before, all.begin() + before + b.bytes.size() - 1),
              Bytes(b.bytes.begin(), b.bytes.end() - 1));
    // With a texture name the last byte becomes 1 and more bytes follow it.
    EXPECT_EQ(all[before + b.bytes.size() - 1], 1);
    EXPECT_GT(all.size(), before + b.bytes.size());
}

TEST_F(LeafRecords, ShellKinds) {
    auto shell = make<model::ShellNode>("model::ShellNode");
    shell->setName("sh");
    shell->setParent(0, a);
    const model::Vertices v = triangle();
    shell->setGeometry(leaftest::formatOf(v), v, leaftest::indices({0, 1, 2}));
    shell->accept(writer);
    ByteBuilder b = head("model::ShellNode", "sh");
    // Control node a as 1, then a 27-byte block prefixed by its length, whose first byte is 3 and
    // the rest 0, from the triangle's vertex format.
    b.u32(1).u32(27).bytes.push_back(3);
    b.bytes.resize(b.bytes.size() + 26, 0);
    geometry(b);
    EXPECT_EQ(bytes(), b.bytes);

    auto segments = make<model::SegmentsNode>("model::SegmentsNode");
    segments->setName("seg");
    segments->setParent(0, bone);
    segments->getSegments().push_back({{1, 2, 3}, {4, 5, 6}});
    const std::size_t before = file.bytes().size();
    segments->accept(writer);
    ByteBuilder s = head("model::SegmentsNode", "seg");
    // The segments' control, bone, is 2, then one segment of two points as six floats.
    s.u32(2).u32(1).f32s({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(kov10test::bytesOf(file, before), s.bytes);

    auto skin = make<model::ShellSkinNode>("model::ShellSkinNode");
    skin->setName("ss");
    skin->resizeBones(1);
    skin->setParent(0, model::NodePtr(bone));
    skin->getBox() = {0, 0, 0, 1, 1, 1};
    const std::size_t before2 = file.bytes().size();
    skin->accept(writer);
    ByteBuilder k = head("model::ShellSkinNode", "ss");
    // One bone, numbered 2, a 0xFFFFFFFF word, then the box.
    k.u32(1).u32(2).u32(0xFFFFFFFFu).f32s({0, 0, 0, 1, 1, 1});
    // No geometry was set, so the 27-byte block is all zeros, the vertex block is two zero words
    // and the index record has width code 0, count 0, the triangle-list type and no values.
    k.u32(27);
    k.bytes.resize(k.bytes.size() + 27, 0);
    k.u32(0).u32(0);  // no vertices
    k.bytes.push_back(0);
    k.u32(0).u32(model::PRIMITIVE_TRIANGLE_LIST);
    EXPECT_EQ(kov10test::bytesOf(file, before2), k.bytes);
}

// A fake omni light whose only varying fields are x and link.
model::FakeOmniLight omni(double x, std::uint32_t link) {
    model::FakeOmniLight l;
    l.position.set(x, 2.0, 3.0);
    l.uv0.set(0.0f, 0.25f);
    l.uv1.set(0.5f, 0.75f);
    l.size = 1.5f;
    l.link = link;
    return l;
}

void omniBytes(ByteBuilder& b, double x, std::uint32_t link) {
    // Position as three doubles, uv0, uv1 and size as five floats, then link as a u32, matching
    // omni().
    b.f64(x).f64(2.0).f64(3.0).f32s({0.0f, 0.25f, 0.5f, 0.75f, 1.5f}).u32(link);
}

TEST_F(LeafRecords, FakeOmniLights) {
    auto n = make<model::AnimatedFakeOmniLightsNode>("model::AnimatedFakeOmniLightsNode");
    n->setName("fo");
    n->setMaterial(model::MaterialPtr(new model::PropertiesSet()));
    // A new node already has link 0, which is replaced by a; top is added as link 1.
    n->getLinks()[0] = a;
    n->getLinks().push_back(top);
    n->getLights().push_back(omni(1.0, 0));
    n->getLights().push_back(omni(-1.0, 1));
    n->setArgument(6);
    n->getSamples().assign(256, 0.5f);
    model->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(n));
    model->collectMaterials();
    n->accept(writer);

    ByteBuilder b = head("model::AnimatedFakeOmniLightsNode", "fo");
    // After u32 0 and material 0, link count 2, two words per link, a's 1 and top's 0 each
    // followed by 0, then light count 2.
    b.u32(0).u32(0).u32(2).u32(1).u32(0).u32(0).u32(0).u32(2);
    omniBytes(b, 1.0, 0);
    omniBytes(b, -1.0, 1);
    // Argument 6, then 128, which equals the 256 samples over two lights, then the sample count
    // and samples; the refusals show 255 or 257 samples for two lights fail.
    b.u32(6).u32(128).u32(256);
    for (int i = 0; i < 256; ++i) b.f32(0.5f);
    EXPECT_EQ(bytes(), b.bytes);
}

TEST_F(LeafRecords, FakeSpotLights) {
    auto n = make<model::FakeSpotLightsNode>("model::FakeSpotLightsNode");
    n->setName("fs");
    n->setMaterial(model::MaterialPtr(new model::PropertiesSet()));
    // A spot link carries a control node and a direction.
    n->getLinks()[0].control = bone;
    n->getLinks()[0].direction.set(0.0f, 0.6f, 0.8f);
    model::FakeSpotLight l;
    const model::FakeOmniLight o = omni(4.0, 0);
    l.position = o.position;
    l.uv0 = o.uv0;
    l.uv1 = o.uv1;
    l.size = o.size;
    l.link = o.link;
    l.backUv0.set(0.125f, 0.25f);
    l.backUv1.set(0.375f, 0.5f);
    l.backSide = true;
    n->getLights().push_back(l);
    model->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(n));
    model->collectMaterials();
    n->accept(writer);

    ByteBuilder b = versionedHead("model::FakeSpotLightsNode", "fs", 1);
    // u32 0 and material 0, one link as bone's number 2, a 0 and the direction, then one light.
    b.u32(0).u32(0).u32(1).u32(2).u32(0).f32s({0.0f, 0.6f, 0.8f}).u32(1);
    omniBytes(b, 4.0, 0);
    // After the omni fields come the back uvs as four floats and backSide as one byte 1.
    b.f32s({0.125f, 0.25f, 0.375f, 0.5f}).bytes.push_back(1);
    EXPECT_EQ(bytes(), b.bytes);
}

// Every refusal: the node, the exception's kind and its text.
TEST_F(LeafRecords, Refusals) {
    enum Kind { EXT, OUT_OF_RANGE };
    auto material = [] { return model::MaterialPtr(new model::PropertiesSet()); };
    // Builds an animated omni node on a with the given argument, light count and sample count, and
    // adds it to the model.
    auto animatedOmni = [&](std::int32_t argument, std::size_t lights, std::size_t samples) {
        auto n = make<model::AnimatedFakeOmniLightsNode>("model::AnimatedFakeOmniLightsNode");
        n->setMaterial(material());
        n->getLinks()[0] = a;
        for (std::size_t i = 0; i < lights; ++i) n->getLights().push_back(omni(0.0, 0));
        n->setArgument(argument);
        n->getSamples().assign(samples, 1.0f);
        model->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(n));
        return model::ObjectPtr<model::INode>(n);
    };
    // The same for animated spots, with one default light.
    auto animatedSpot = [&](std::int32_t argument, std::size_t samples) {
        auto n = make<model::AnimatedFakeSpotLightsNode>("model::AnimatedFakeSpotLightsNode");
        n->setMaterial(material());
        n->getLinks()[0].control = a;
        n->getLights().resize(1);
        n->setArgument(argument);
        n->getSamples().assign(samples, 1.0f);
        model->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(n));
        return model::ObjectPtr<model::INode>(n);
    };
    struct Case {
        const char* what;
        std::function<model::ObjectPtr<model::INode>()> node;
        Kind kind;
        std::string message;
    } cases[] = {
        {"material not in the model",
         [&] {
             // Never added to the model, so its material isn't among the collected ones.
             auto r = make<model::RenderNode>("model::RenderNode");
             r->setName("r");
             r->setMaterial(material());
             r->setParent(0, a);
             return model::ObjectPtr<model::INode>(r);
         },
         EXT, "Unknown properties set. Node: r."},
        {"shell without control node",
         [&] {
             auto s = make<model::ShellNode>("model::ShellNode");
             s->setName("s");
             return model::ObjectPtr<model::INode>(s);
         },
         EXT, "Control node isn't set. BaseShellNode: s."},
        {"segments without control node",
         [&] {
             auto s = make<model::SegmentsNode>("model::SegmentsNode");
             s->setName("g");
             return model::ObjectPtr<model::INode>(s);
         },
         EXT, "Control node isn't set. BaseShellNode: g."},
        {"skin with an empty bone",
         [&] {
             auto s = make<model::SkinNode>("model::SkinNode");
             s->setName("skin");
             s->setMaterial(material());
             // Two bone slots with only the first set; the empty second is refused.
             s->resizeBones(2);
             s->setParent(0, model::NodePtr(bone));
             model->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(s));
             return model::ObjectPtr<model::INode>(s);
         },
         EXT, "Bone isn't set. Node: skin."},
        {"shell skin with an empty bone",
         [&] {
             auto s = make<model::ShellSkinNode>("model::ShellSkinNode");
             s->setName("ss");
             // One bone slot and none set.
             s->resizeBones(1);
             return model::ObjectPtr<model::INode>(s);
         },
         EXT, "Bone isn't set. Node: ss."},
        {"animated omni without argument", [&] { return animatedOmni(-1, 1, 128); }, EXT,
         "Argument of animated fake omni lights must be valid. Node id: model::AnimatedFakeOmniLightsNode."},
        {"animated spot without argument", [&] { return animatedSpot(-1, 128); }, EXT,
         "Argument of animated fake omni lights must be valid. Node id: model::AnimatedFakeSpotLightsNode."},
        {"257 samples for 2 lights", [&] { return animatedOmni(1, 2, 257); }, EXT,
         "Invalid data size. Node id: model::AnimatedFakeOmniLightsNode."},
        {"255 samples for 2 lights", [&] { return animatedOmni(1, 2, 255); }, EXT,
         "Invalid data size. Node id: model::AnimatedFakeOmniLightsNode."},
        {"no lights", [&] { return animatedOmni(1, 0, 0); }, EXT,
         "Invalid data size. Node id: model::AnimatedFakeOmniLightsNode."},
        {"spot samples", [&] { return animatedSpot(2, 129); }, EXT,
         "Invalid data size. Node id: model::AnimatedFakeSpotLightsNode."},
        {"connector without control node",
         [&] { return model::ObjectPtr<model::INode>(make<model::Connector>("model::Connector")); }, OUT_OF_RANGE,
         "invalid unordered_map<K, T> key"},
        {"light outside the tree",
         [&] {
             // outside has no number, so looking up the light's control in the number map throws
             // std::out_of_range.
             auto l = make<model::LightNode>("model::LightNode");
             l->setParent(0, outside);
             return model::ObjectPtr<model::INode>(l);
         },
         OUT_OF_RANGE, "invalid unordered_map<K, T> key"},
        {"render link outside the tree",
         [&] {
             // The render link points to a node without a number.
             return model::ObjectPtr<model::INode>(renderNode("model::RenderNode", "r", {{outside, -1, {}}}));
         },
         OUT_OF_RANGE, "invalid unordered_map<K, T> key"},
        {"skin bone outside the tree",
         [&] {
             // A bone made apart from the fixture's tree, so it is not in the number map.
             auto other = nodes.add<model::Bone>("model::Bone", "loose");
             auto s = make<model::ShellSkinNode>("model::ShellSkinNode");
             s->resizeBones(1);
             s->setParent(0, model::NodePtr(other));
             return model::ObjectPtr<model::INode>(s);
         },
         OUT_OF_RANGE, "invalid unordered_map<K, T> key"},
        {"number node with too few control lists",
         [&] {
             auto n = renderNode<model::NumberNode>("model::NumberNode", "n", {{a, -1, {}}, {a, -1, {}}});
             // Two links but one control list, so taking the second list goes past the end.
             n->getControls().resize(1);
             return model::ObjectPtr<model::INode>(n);
         },
         OUT_OF_RANGE, "invalid vector subscript"},
    };
    for (const Case& c : cases) {
        auto node = c.node();
        // Materials are collected after each node is built, so every node added to the model has
        // an indexed material; only the first case's node stays out.
        model->collectMaterials();
        try {
            node->accept(writer);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ko::ExtException& e) {
            // An exception of the other kind still lands in a catch, and the kind check fails the
            // case.
            EXPECT_EQ(c.kind, EXT) << c.what;
            EXPECT_EQ(e.what(), c.message) << c.what;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(c.kind, OUT_OF_RANGE) << c.what;
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
    }
}

}  // namespace
