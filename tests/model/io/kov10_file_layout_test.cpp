// The generation-10 file: header, string table, root record, transform tree
// with parent indices and the leaf categories.

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cstring>
#include <string>

#include "ko/Exception.h"
#include "model/Connector.h"
#include "model/LightNode.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/io/kov10/ClassWriter10.h"
#include "model/support/Kov10Fixture.h"
#include "model/support/LeafHelpers.h"
#include "model/support/PropertyHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::make;
using test::ByteBuilder;
using test::Bytes;

// Holds a root node made by class name and the test's tree nodes; save runs a fresh ClassWriter10
// on the model each time and returns the whole file.
struct FileLayout : ::testing::Test {
    treetest::Nodes nodes;
    model::ObjectPtr<model::RootNode> model = make<model::RootNode>("model::RootNode");

    Bytes save() {
        model::ClassWriter10 writer;
        ko::vector<char> out;
        writer.write(*model, out);
        return Bytes(out.begin(), out.end());
    }
    void addLight(const model::NodePtr& control) {
        auto light = make<model::LightNode>("model::LightNode");
        light->setParent(0, control);
        model->lights.push_back(light);
    }
    // A render node with one triangle on control.
    void addRenderNode(const model::NodePtr& control) {
        auto render = make<model::RenderNode>("model::RenderNode");
        const model::Vertices v = leaftest::positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
        render->setMaterial(leaftest::materialFor(v));
        render->setGeometry(v, leaftest::indices({0, 1, 2}), {{control, -1, {}}});
        model->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(render));
    }
};

std::uint32_t u32At(const Bytes& b, std::size_t offset) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// The strings of the table of a whole file, and the offset just after the table.
std::vector<std::string> tableOf(const Bytes& file, std::size_t* end = nullptr) {
    // The header is the five bytes K, O, V, 10, 0, so the table's byte length is the u32 at offset
    // 5 and its NUL-separated strings start at offset 9.
    const std::uint32_t n = u32At(file, 5);
    if (end) *end = 9 + n;
    return kov10test::splitTable(std::string(file.begin() + 9, file.begin() + 9 + n));
}

TEST_F(FileLayout, SmallestModelByteForByte) {
    model->setRoot(nodes.node("n"));
    const Bytes file = save();

    // The explicit length 70 keeps the embedded NULs: 16 + 30 + 12 + 12 bytes for the four strings
    // with their terminators, where a plain char pointer would stop at the first NUL.
    const std::string table = std::string("model::RootNode\0model::Property<unsigned int>\0__VERSION__\0model::Node\0", 70);
    ByteBuilder b;
    b.bytes = {'K', 'O', 'V', 10, 0};
    b.u32(table.size());
    b.bytes.insert(b.bytes.end(), table.begin(), table.end());
    b.u32(0).u32(0);
    // Root record: head with "__VERSION__" = 3, three empty boxes, no materials, no handles.
    b.u32(0).str("").u32(0).u32(1).u32(1).u32(2).u32(3);
    // An empty box is three mins of FLT_MAX and three maxes of -FLT_MAX, written as doubles.
    for (int box = 0; box < 3; ++box) {
        for (int i = 0; i < 3; ++i) b.f64(FLT_MAX);
        for (int i = 0; i < 3; ++i) b.f64(-FLT_MAX);
    }
    b.u32(0).u32(0).u32(0);
    // One plain node, its parent index and no categories.
    b.u32(1).u32(3).str("n").u32(0).u32(0);
    // The tree root has no parent, written as 0xFFFFFFFF.
    b.u32(0xFFFFFFFFu);
    b.u32(0);
    EXPECT_EQ(file, b.bytes);
}

TEST_F(FileLayout, ModelWithoutTreeIsRefusedAndOutputUntouched) {
    model::ClassWriter10 writer;
    ko::vector<char> out{'x'};
    // A model with no root tree is refused before anything goes into out, so its one existing byte
    // stays.
    EXPECT_THROW(writer.write(*model, out), ko::ExtException);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(FileLayout, WriterServesOneModel) {
    model->setRoot(nodes.node("n"));
    model::ClassWriter10 writer;
    ko::vector<char> first, second{'x'};
    writer.write(*model, first);
    // A second write with the same writer throws and also leaves its output as it was.
    EXPECT_THROW(writer.write(*model, second), ko::ExtException);
    EXPECT_EQ(second.size(), 1u);
}

TEST_F(FileLayout, SharedClassNameIsStoredOnce) {
    auto top = nodes.node("top");
    for (int i = 0; i < 20; ++i) top->insertChild(nodes.node("c"), nullptr);
    model->setRoot(top);
    const auto strings = tableOf(save());
    EXPECT_EQ(strings.at(0), "model::RootNode");
    // Twenty children of one class still give one table entry, and the root's class name is always
    // the first string.
    EXPECT_EQ(std::count(strings.begin(), strings.end(), "model::Node"), 1);
}

TEST_F(FileLayout, ParentIndicesInPreOrder) {
    // A with children B and C, D under B: pre-order A, B, D, C.
    auto A = nodes.node("A"), B = nodes.node("B"), C = nodes.node("C"), D = nodes.node("D");
    A->insertChild(B, nullptr);
    A->insertChild(C, nullptr);
    B->insertChild(D, nullptr);

    const model::NodeIndexMap numbers = model::calcNumTransformNodes(A.get());
    EXPECT_EQ(numbers.size(), 4u);
    EXPECT_EQ(numbers.at(A.get()), 0);
    EXPECT_EQ(numbers.at(B.get()), 1);
    EXPECT_EQ(numbers.at(D.get()), 2);
    EXPECT_EQ(numbers.at(C.get()), 3);

    model::MemBinaryFileW f;
    model::saveTransformNodesConnections(A.get(), numbers, f);
    ByteBuilder b;
    // Parents by pre-order number: A has none, B and C point to A (0) and D to B (1).
    b.u32(0xFFFFFFFFu).u32(0).u32(1).u32(0);
    EXPECT_EQ(kov10test::bytesOf(f), b.bytes);

    // A tree root below another node still has no parent in the file.
    model::MemBinaryFileW g;
    // Numbered from B, B is 0 with no parent and D's parent is 0.
    model::saveTransformNodesConnections(B.get(), model::calcNumTransformNodes(B.get()), g);
    ByteBuilder c;
    c.u32(0xFFFFFFFFu).u32(0);
    EXPECT_EQ(kov10test::bytesOf(g), c.bytes);

    // In the whole file the indices follow the four records.
    model->setRoot(A);
    const Bytes file = save();
    // The last 20 bytes are the four parent indices and a final u32 0, the category count when
    // there are no leaf nodes.
    const Bytes tail(file.end() - 20, file.end());
    ByteBuilder d;
    d.u32(0xFFFFFFFFu).u32(0).u32(1).u32(0).u32(0);
    EXPECT_EQ(tail, d.bytes);
}

TEST_F(FileLayout, LightsBeforeRenderNodes) {
    auto top = nodes.node("n");
    model->setRoot(top);
    addLight(top);
    addRenderNode(top);

    const Bytes file = save();
    std::size_t offset = 0;
    const auto strings = tableOf(file, &offset);
    // A category's name reaches the table only when its list has nodes.
    EXPECT_EQ(std::count(strings.begin(), strings.end(), "CONNECTORS"), 0);
    EXPECT_EQ(std::count(strings.begin(), strings.end(), "SHELL_NODES"), 0);
    const std::uint32_t lights = kov10test::indexIn(strings, "LIGHT_NODES");
    const std::uint32_t renders = kov10test::indexIn(strings, "RENDER_NODES");
    EXPECT_LT(lights, renders);

    // C follows the one tree record and its parent index.
    ByteBuilder tree;
    // The tree record of n with an empty property list, then its parent index; the categories
    // follow right after it.
    tree.u32(kov10test::indexIn(strings, "model::Node")).str("n").u32(0).u32(0).u32(0xFFFFFFFFu);
    const auto found = std::search(file.begin() + offset, file.end(), tree.bytes.begin(), tree.bytes.end());
    ASSERT_NE(found, file.end());
    offset = (found - file.begin()) + tree.bytes.size();
    ASSERT_LT(offset + 12, file.size());
    // Category count 2, then the lights category: its name's table index, its node count 1 and the
    // start of the light's record, its class index.
    EXPECT_EQ(u32At(file, offset), 2u);
    EXPECT_EQ(u32At(file, offset + 4), lights);
    EXPECT_EQ(u32At(file, offset + 8), 1u);
    EXPECT_EQ(u32At(file, offset + 12), kov10test::indexIn(strings, "model::LightNode"));
    ByteBuilder category;
    category.u32(renders).u32(1).u32(kov10test::indexIn(strings, "model::RenderNode"));
    // The render category has the same form further on.
    EXPECT_NE(std::search(file.begin() + offset, file.end(), category.bytes.begin(), category.bytes.end()), file.end());
}

TEST_F(FileLayout, AllFourCategoriesInFileOrder) {
    auto top = nodes.node("n");
    model->setRoot(top);
    auto connector = make<model::Connector>("model::Connector");
    connector->setParent(0, top);
    model->connectors.push_back(connector);
    auto shell = make<model::SegmentsNode>("model::SegmentsNode");
    shell->setParent(0, top);
    model->addShellNode(model::ObjectPtr<model::BaseShellNode>(shell));
    addLight(top);
    addRenderNode(top);

    const auto strings = tableOf(save());
    const std::uint32_t c = kov10test::indexIn(strings, "CONNECTORS"), s = kov10test::indexIn(strings, "SHELL_NODES"),
                        l = kov10test::indexIn(strings, "LIGHT_NODES"), r = kov10test::indexIn(strings, "RENDER_NODES");
    // The checks rely on table indices growing in the order names are first written, so they show
    // the categories come as connectors, shells, lights, renders.
    EXPECT_LT(c, s);
    EXPECT_LT(s, l);
    EXPECT_LT(l, r);
}

TEST_F(FileLayout, SavingTwiceGivesTheSameBytes) {
    auto top = nodes.node("n");
    top->insertChild(nodes.add<model::TransformNode>("model::TransformNode", "t"), nullptr);
    model->setRoot(top);
    // Output is deterministic for a given model.
    EXPECT_EQ(save(), save());
}

}  // namespace
