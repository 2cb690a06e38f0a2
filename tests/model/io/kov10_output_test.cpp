// Whole generation-10 files of larger, varied models keep their bytes: the
// size and a 64-bit FNV-1a digest of each file are fixed below. The models
// are made from integer arithmetic only, so they are the same on every run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/ClassRegistry.h"
#include "model/Connector.h"
#include "model/LightNode.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/ShellNode.h"
#include "model/SkinNode.h"
#include "model/TransformNode.h"
#include "model/io/kov10/ClassWriter10.h"
#include "model/support/LeafHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::make;

// Standard 64-bit FNV-1a: each byte, taken as unsigned so bytes above 0x7F are not sign-extended,
// is XORed into the hash and then multiplied by the FNV prime. The result therefore depends on
// byte order as well as content, and for n = 0 the offset basis itself is returned.
std::uint64_t fnv1a(const char* data, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

// A float of a few significant digits from an integer.
float value(std::uint64_t k) { return static_cast<float>(static_cast<std::int64_t>((k * 7919) % 20011) - 10005) / 64.0f; }

// Sets each listed semantic's component count in a default format; the three formats of the second
// test give 3, 9 and 4 + 3 + 3 + 3 + 2 + 2 + 4 = 21 floats per vertex.
model::VertexFormat format(std::initializer_list<std::pair<model::VertexSemantic, std::uint8_t>> counts) {
    model::VertexFormat f;
    for (const auto& [semantic, n] : counts) f[semantic] = n;
    return f;
}

// n vertices of the format, every attribute filled from its own sequence.
model::Vertices vertices(const model::VertexFormat& f, std::uint64_t n, std::uint64_t seed) {
    model::Vertices v(f);
    // Each attribute gets n * components floats from value(seed + 31 * id + k), so the attributes
    // of one set start their sequences at different points. Every value is an integer of at most
    // 10005 in size divided by 64, which a float holds exactly, so no rounding enters the written
    // bytes; e.g. value(1) = (7919 - 10005) / 64 = -32.59375.
    for (auto& [id, attr] : v) {
        ko::vector<float>& data = attr.data.edit();
        data.resize(n * attr.components);
        for (std::uint64_t k = 0; k < data.size(); ++k) data[k] = value(seed + 31 * id + k);
    }
    return v;
}

// A triangle list over n vertices, every vertex used, in a shuffled order.
model::Indices triangles(std::uint32_t n, std::uint32_t seed) {
    model::Indices i;
    // Makes one triangle per step of three while k + 2 < n, so n = 300003 gives 100001 triangles
    // and n below 3 gives none; e.g. n = 6, seed = 5 yields (5, 0, 2) then (2, 3, 5).
    for (std::uint32_t k = 0; k + 2 < n; k += 3) {
        const std::uint32_t a = (k + seed) % n;
        i.values.insert(i.values.end(), {a, (a + 1) % n, (k * 7 + 2) % n});
    }
    return i;
}

model::MaterialPtr material(const model::VertexFormat& f, int k) {
    // Odd k get "def_material" and even k "glass_material"; k divisible by 3 also get a normal
    // texture in slot 1, so names and textures vary across the ten materials and feed the string
    // pool.
    model::MaterialPtr m(new model::PropertiesSet());
    m->vertexFormat = f;
    m->name = ("material_" + std::to_string(k)).c_str();
    m->setMaterialName(k % 2 ? "def_material" : "glass_material");
    m->setTexture(0, model::Texture(("textures/diffuse_" + std::to_string(k)).c_str()));
    if (k % 3 == 0) m->setTexture(1, model::Texture(("textures/normal_" + std::to_string(k)).c_str()));
    m->texCoordChannels[0] = 0;
    return m;
}

struct Kov10Output : ::testing::Test {
    // aliveAtStart is declared before root, so it counts the registry's live objects before the
    // fixture's own root exists. TearDown drops root and compares against it, failing the test if
    // the count differs.
    std::uint64_t aliveAtStart = model::ClassRegistry::instance()->getNumAlivedObjects();
    model::ObjectPtr<model::RootNode> root = make<model::RootNode>("model::RootNode");

    void TearDown() override {
        root = nullptr;  // takes its tree apart
        EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), aliveAtStart);
    }

    // The file in memory, and the file that the save puts on disk.
    void expectFile(std::uint64_t size, std::uint64_t digest) {
        model::ClassWriter10 writer;
        ko::vector<char> out;
        // out receives the whole generation-10 file; the digest is printed in hex on a mismatch so
        // the new value can be read off the failure message.
        writer.write(*root, out);
        EXPECT_EQ(out.size(), size);
        const std::uint64_t d = fnv1a(out.data(), out.size());
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(d));
        EXPECT_EQ(d, digest) << "digest " << text;

        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array;
        // ASSERT_TRUE returns from expectFile if no directory could be made.
        char dir[] = "/tmp/kov10outXXXXXX";
        ASSERT_TRUE(::mkdtemp(dir));
        const std::string path = std::string(dir) + "/m.kov";
        // The file saved through the root with generation 10 must equal the in-memory output byte
        // for byte, checked by the same size and digest.
        root->save(path.c_str(), 10);
        std::ifstream in(path, std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove_all(dir);
        EXPECT_EQ(saved.size(), size);
        EXPECT_EQ(fnv1a(saved.data(), saved.size()), digest);
    }
};

// One mesh of 300,003 vertices (a stream of 10.8 MB; indices four bytes
// wide), one material.
TEST_F(Kov10Output, OneLargeMesh) {
    auto top = treetest::make("model::Node", "root");
    root->setRoot(top);
    // 4 + 3 + 2 = 9 floats, 36 bytes per vertex, so 300,003 vertices make the 10,800,108-byte
    // stream. The 100,001 triangles make 300,003 four-byte indices, 1,200,012 bytes, which leaves
    // 929 of the 12,001,049 bytes for everything else.
    const model::VertexFormat f = format({{model::POSITION0, 4}, {model::NORMAL0, 3}, {model::TEXCOORD0, 2}});
    auto mesh = make<model::RenderNode>("model::RenderNode");
    mesh->setName("mesh");
    mesh->setMaterial(material(f, 0));
    mesh->addGeometry(vertices(f, 300003, 1), triangles(300003, 5));
    mesh->setParent(0, top);
    root->addRenderNode(mesh);
    expectFile(12001049, 0x459420baa5ec5ae9ull);
}

// A tree of 300 transforms with distinct property names (a string table of
// several kilobytes), 60 render nodes of three vertex formats and ten
// materials (one- and two-byte indices, one and two links), a skin node on
// two bones, shell, shell-skin and segments nodes, lights and connectors.
TEST_F(Kov10Output, ManyNodesOfManyKinds) {
    auto top = treetest::make("model::Node", "root");
    root->setRoot(top);
    ko::vector<model::NodePtr> tree{top};
    // Each transform is hung under a node already in tree, at (k * 37) % tree.size(), and then
    // appended, so the tree stays connected while its shape varies. transform_0 goes under top;
    // transform_1 goes under transform_0, because 37 % 2 = 1; transform_2 goes under transform_1,
    // because 74 % 3 = 2.
    for (int k = 0; k < 300; ++k) {
        auto t = treetest::make<model::TransformNode>("model::TransformNode", ("transform_" + std::to_string(k)).c_str());
        t->matrix.makeTranslate(k, -k, 0.5 * k);
        auto p = make<model::FloatProperty>(model::FloatProperty::CLASS_NAME);
        // A distinct long name per transform gives a separate pool entry each, which makes the
        // several-kilobyte string table.
        p->name = ("a_rather_long_property_name_" + std::to_string(k)).c_str();
        p->value = value(k);
        t->getProperties().push_back(model::PropertyPtr(p));
        tree[(k * 37) % tree.size()]->insertChild(t, nullptr);
        tree.push_back(t);
    }
    auto bone0 = treetest::make<model::Bone>("model::Bone", "bone0");
    auto bone1 = treetest::make<model::Bone>("model::Bone", "bone1");
    top->insertChild(bone0, nullptr);
    bone0->insertChild(bone1, nullptr);

    const model::VertexFormat formats[] = {
        format({{model::POSITION0, 3}}),
        format({{model::POSITION0, 4}, {model::NORMAL0, 3}, {model::TEXCOORD0, 2}}),
        format({{model::POSITION0, 4},
                {model::NORMAL0, 3},
                {model::TANGENT0, 3},
                {model::BINORMAL0, 3},
                {model::TEXCOORD0, 2},
                {model::TEXCOORD1, 2},
                {model::COLOR0, 4}}),
    };
    ko::vector<model::MaterialPtr> materials;
    // Material k uses formats[k % 3], so render node k gets format (k % 10) % 3.
    for (int k = 0; k < 10; ++k) materials.push_back(material(formats[k % 3], k));
    for (int k = 0; k < 60; ++k) {
        // n is always a multiple of 3 between 3 and 4,500, so triangles(n, k) makes exactly n
        // indices; k = 0 gives 3 and k = 1 gives 3 * 998 = 2,994.
        const std::uint32_t n = 3 * (1 + (k * 997) % 1500);  // up to 4,500 vertices
        auto r = make<model::RenderNode>("model::RenderNode");
        r->setName(("render_" + std::to_string(k)).c_str());
        r->setMaterial(materials[k % 10]);
        const model::VertexFormat& f = materials[k % 10]->vertexFormat;
        const model::NodePtr control = tree[(k * 13) % tree.size()];
        // For k = 3, 10, 17, ..., 59 the geometry is set with two links: the control node with -1
        // and tree[k] with k % 5. k = 17 uses material 7 and thus format 1, whose four-component
        // positions get their fourth value set alternately to 0 and 1.
        if (k % 7 == 3) {
            model::Vertices v = vertices(f, n, k);
            if (auto* pos = v.find(model::POSITION0); pos && pos->components == 4)
                for (std::uint64_t i = 0; i < n; ++i) pos->data.edit()[4 * i + 3] = static_cast<float>(i % 2);
            r->setGeometry(v, triangles(n, k), {{control, -1, {}}, {tree[k], k % 5, {}}});
        } else {
            r->addGeometry(vertices(f, n, k), triangles(n, k));
            r->setParent(0, control);
            // Every other node has one link, to its control node; those with k % 4 == 1 also get
            // link value k % 9, e.g. 1, 5 and 0 for k = 1, 5 and 9.
            if (k % 4 == 1) r->setLinkValue(0, k % 9);
        }
        root->addRenderNode(r);
    }

    auto skin = make<model::SkinNode>("model::SkinNode");
    skin->setName("skin");
    skin->setMaterial(materials[1]);
    skin->addGeometry(vertices(formats[1], 300, 77), triangles(300, 3));
    // Two bone slots, filled by the two setParent calls with bone0 and bone1.
    skin->resizeBones(2);
    skin->setParent(0, bone0);
    skin->setParent(1, bone1);
    root->addRenderNode(skin);

    const model::VertexFormat shellFormat = format({{model::POSITION0, 3}});
    auto shell = make<model::ShellNode>("model::ShellNode");
    shell->setName("shell");
    shell->setGeometry(shellFormat, vertices(shellFormat, 900, 9), triangles(900, 1));
    shell->setParent(0, tree[17]);
    root->addShellNode(shell);
    auto shellSkin = make<model::ShellSkinNode>("model::ShellSkinNode");
    shellSkin->setName("shell_skin");
    // The shell skin's format, vertices and indices are assigned through their accessors: 30
    // vertices and 10 triangles on a single bone slot.
    shellSkin->getFormat() = shellFormat;
    shellSkin->getVertices() = vertices(shellFormat, 30, 4);
    shellSkin->getIndices() = triangles(30, 2);
    shellSkin->resizeBones(1);
    shellSkin->setParent(0, bone1);
    root->addShellNode(shellSkin);
    auto segments = make<model::SegmentsNode>("model::SegmentsNode");
    segments->setName("segments");
    // Forty segments whose end points come from six consecutive value() terms, so each segment
    // shares five of its six values with the next, shifted by one place.
    for (int k = 0; k < 40; ++k)
        segments->getSegments().push_back({osg::Vec3f(value(k), value(k + 1), value(k + 2)),
                                           osg::Vec3f(value(k + 3), value(k + 4), value(k + 5))});
    segments->setParent(0, tree[5]);
    root->addShellNode(segments);

    // The four lights hang under tree[40] to tree[43] and the four connectors under tree[80] to
    // tree[83].
    for (int k = 0; k < 4; ++k) {
        auto light = make<model::LightNode>("model::LightNode");
        light->setName(("light_" + std::to_string(k)).c_str());
        light->setParent(0, tree[40 + k]);
        root->lights.push_back(light);
        auto connector = make<model::Connector>("model::Connector");
        connector->setName(("connector_" + std::to_string(k)).c_str());
        connector->setParent(0, tree[80 + k]);
        root->connectors.push_back(connector);
    }
    expectFile(7059032, 0x5ad596f353e1434dull);
}

}  // namespace
