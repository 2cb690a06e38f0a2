// The texture-coordinate clean-up: repeated and unused sets, renumbering, and
// the pass over the mesh render nodes of a model.

#include "model/utils/VertexChannels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "ko/Exception.h"
#include "model/FakeLightsNode.h"
#include "model/RenderNode.h"
#include "model/SkinNode.h"
#include "model/support/LeafHelpers.h"

namespace {

using leaftest::Attr;
using leaftest::data;
using leaftest::formatOf;
using leaftest::make;
using model::TexCoordChannels;
using model::Vertices;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Marks a channel entry that names no texture-coordinate set. Expected channel lists are padded
// with it.
constexpr std::uint32_t NO = model::NO_TEXCOORD;
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Fills the entries in order from index 0. The remaining entries keep the value of a
// default-constructed TexCoordChannels.
TexCoordChannels channelsOf(std::initializer_list<std::uint32_t> entries) {
    TexCoordChannels c;
    std::uint32_t i = 0;
    for (std::uint32_t e : entries) c[i++] = e;
    return c;
}

// Lists the semantics in the order the vertices iterate them. The expectations assume POSITION0
// comes before the texture sets.
std::vector<std::uint32_t> semantics(const Vertices& v) {
    std::vector<std::uint32_t> out;
    for (const auto& entry : v) out.push_back(entry.first);
    return out;
}

std::vector<std::uint32_t> entries(const TexCoordChannels& c) { return {c.begin(), c.end()}; }

// ---- repeated sets --------------------------------------------------------

TEST(RemoveDuplicateTexCoords, Cases) {
    // A case with channels {3,2,NO,15,1} and sets 2, 3 and 15 that repeat sets 0, 1 and 1 expects
    // 3 removals. The entries are rewritten to {1,0,NO,1,1}, each pointing at the earliest equal
    // set.
    struct Case {
        const char* what;
        Vertices vertices;
        TexCoordChannels channels;
        // The count removeDuplicateTexCoords returns, one for each dropped set.
        std::uint32_t removed;
        std::vector<std::uint32_t> remaining;
        std::vector<std::uint32_t> channelsAfter;  // the first entries; the rest stay unused
    } cases[] = {
        {"within 0.001 in every float",
         leaftest::vertices({{model::TEXCOORD0, 2, {0, 0, 1, 1}}, {model::TEXCOORD1, 2, {0.0005f, 0, 1, 0.999f}}}),
         channelsOf({0, 1}), 1, {model::TEXCOORD0}, {0, 0}},
        {"exactly 0.001 apart",
         leaftest::vertices({{model::TEXCOORD0, 2, {0, 0}}, {model::TEXCOORD1, 2, {0.001f, 0}}}),
         channelsOf({1, 0}), 1, {model::TEXCOORD0}, {0, 0}},
        {"0.002 apart in one float",
         leaftest::vertices({{model::TEXCOORD0, 2, {0, 0, 1, 1}}, {model::TEXCOORD1, 2, {0, 0, 1.002f, 1}}}),
         channelsOf({0, 1}), 0, {model::TEXCOORD0, model::TEXCOORD1}, {0, 1}},
        {"other component count, equal values",
         leaftest::vertices({{model::TEXCOORD0, 2, {0, 0, 1, 1}}, {model::TEXCOORD1, 4, {0, 0, 1, 1}}}),
         channelsOf({0, 1}), 0, {model::TEXCOORD0, model::TEXCOORD1}, {0, 1}},
        {"other float count",
         leaftest::vertices({{model::TEXCOORD0, 2, {0, 0, 1, 1}}, {model::TEXCOORD1, 2, {0, 0}}}),
         channelsOf({0, 1}), 0, {model::TEXCOORD0, model::TEXCOORD1}, {0, 1}},
        {"NaN never matches",
         leaftest::vertices({{model::TEXCOORD0, 2, {NaN, 0}}, {model::TEXCOORD1, 2, {NaN, 0}}}),
         channelsOf({0, 1}), 0, {model::TEXCOORD0, model::TEXCOORD1}, {0, 1}},
        {"each repeat points at its own earlier set",
         leaftest::vertices({{model::TEXCOORD0, 2, {0, 0}},
                             {model::TEXCOORD1, 2, {5, 5}},
                             {model::TEXCOORD2, 2, {0, 0}},
                             {model::TEXCOORD3, 2, {5, 5}},
                             {model::TEXCOORD15, 2, {5, 5}}}),
         channelsOf({3, 2, NO, 15, 1}), 3, {model::TEXCOORD0, model::TEXCOORD1}, {1, 0, NO, 1, 1}},
        {"other attributes take no part",
         leaftest::vertices({{model::POSITION0, 2, {0, 0}},
                             {model::TEXCOORD4, 2, {0, 0}},
                             {model::COLOR0, 2, {0, 0}},
                             {model::COLOR2, 2, {0, 0}}}),
         channelsOf({4}), 0, {model::POSITION0, model::TEXCOORD4, model::COLOR0, model::COLOR2}, {4}},
    };
    // Each case is changed in place, which is why the loop takes a non-const reference.
    for (Case& c : cases) {
        EXPECT_EQ(model::utils::removeDuplicateTexCoords(c.vertices, c.channels), c.removed) << c.what;
        EXPECT_THAT(semantics(c.vertices), ElementsAreArray(c.remaining)) << c.what;
        std::vector<std::uint32_t> expected = c.channelsAfter;
        // Pads the expected entries to the full channel count, because only the leading entries
        // are spelled out.
        expected.resize(model::NUM_TEXCOORD_CHANNELS, NO);
        EXPECT_THAT(entries(c.channels), ElementsAreArray(expected)) << c.what;
    }
}

// ---- unused sets ------------------------------------------------------------

TEST(RemoveUnreferencedTexCoords, DropsTheSetsNoChannelUses) {
    // Sets 0 and 15 are named by no channel entry, so they are expected to be dropped. Set 2 is
    // named twice but kept once.
    Vertices v = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0}},
                                     {model::TEXCOORD0, 2, {1, 1}},
                                     {model::TEXCOORD2, 2, {2, 2}},
                                     {model::TEXCOORD12, 2, {3, 3}},
                                     {model::TEXCOORD15, 2, {4, 4}}});
    // The format is captured before the call. The function must bring it back in step with the
    // reduced vertices, as the later check shows.
    model::VertexFormat format = formatOf(v);
    // Set 12 is used by the last channel entry, which counts as a use.
    TexCoordChannels channels = channelsOf({2, NO, 2});
    channels[12] = 12;
    model::utils::removeUnreferencedTexCoords(v, format, channels);
    EXPECT_THAT(semantics(v), ElementsAre(model::POSITION0, model::TEXCOORD2, model::TEXCOORD12));
    EXPECT_EQ(format, formatOf(v));
    EXPECT_THAT(data(v, model::TEXCOORD2), ElementsAre(2, 2));
}

TEST(RemoveUnreferencedTexCoords, FormatThatDisagreesWithTheVertices) {
    Vertices v = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0}}, {model::TEXCOORD0, 2, {1, 1}}});
    model::VertexFormat format = formatOf(v);
    // The format now counts a NORMAL0 the vertices lack, and this mismatch is expected to raise
    // "Wrong vertex size.".
    format[model::NORMAL0] = 3;
    try {
        model::utils::removeUnreferencedTexCoords(v, format, channelsOf({0}));
        FAIL() << "accepted";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Wrong vertex size.");
    }
}

// ---- moving sets --------------------------------------------------------------

TEST(ApplyTexCoordMap, MovesSetsAtOnce) {
    Vertices v = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0}},
                                     {model::TEXCOORD0, 2, {1, 1}},
                                     {model::TEXCOORD1, 3, {2, 2, 2}},
                                     {model::TEXCOORD3, 2, {3, 3}},
                                     {model::TEXCOORD5, 2, {5, 5}}});
    // The format must follow the moves, including the changed component count of TEXCOORD0.
    model::VertexFormat format = formatOf(v);
    // 0 and 1 trade places; 3 moves onto 5, which goes; 7 is absent and moves onto 9.
    const model::TexCoordMap map = {{model::TEXCOORD0, model::TEXCOORD1},
                                    {model::TEXCOORD1, model::TEXCOORD0},
                                    {model::TEXCOORD3, model::TEXCOORD5},
                                    {model::TEXCOORD7, model::TEXCOORD9}};
    // All moves read the vertices as they were before the call. That lets 0 and 1 swap without one
    // overwriting the other, lets set 3 replace set 5, and makes the absent set 7 produce nothing
    // at 9.
    model::utils::applyTexCoordMap(map, v, format);
    EXPECT_THAT(semantics(v), ElementsAre(model::POSITION0, model::TEXCOORD0, model::TEXCOORD1, model::TEXCOORD5));
    EXPECT_THAT(data(v, model::TEXCOORD0), ElementsAre(2, 2, 2));
    // The moved set keeps its own component count: the 3 components of former set 1 travel with
    // it.
    EXPECT_EQ(v.getAttribute(model::TEXCOORD0).components, 3u);
    EXPECT_THAT(data(v, model::TEXCOORD1), ElementsAre(1, 1));
    EXPECT_THAT(data(v, model::TEXCOORD5), ElementsAre(3, 3));
    EXPECT_EQ(format, formatOf(v));
}

TEST(ApplyTexCoordMap, Refusals) {
    const Vertices original = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0}}, {model::TEXCOORD2, 2, {1, 1}}});
    const model::VertexFormat originalFormat = formatOf(original);

    // The first map targets 27 and the second maps source 40. Both lie past the semantic range,
    // and the second fails even though its first move is valid.
    for (const model::TexCoordMap& map : {model::TexCoordMap{{model::TEXCOORD2, 27}},
                                          model::TexCoordMap{{model::TEXCOORD2, model::TEXCOORD0}, {40, model::TEXCOORD1}}}) {
        Vertices v = original;
        model::VertexFormat format = originalFormat;
        try {
            model::utils::applyTexCoordMap(map, v, format);
            ADD_FAILURE() << "semantic past COLOR2 accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "ko::array: index out of range");
        }
        // After the exception the vertices and format are unchanged, so no move is applied when
        // any entry is refused.
        EXPECT_THAT(semantics(v), ElementsAre(model::POSITION0, model::TEXCOORD2));
        EXPECT_EQ(format, originalFormat);
    }

    // The format counts a set the vertices lack.
    Vertices v = original;
    model::VertexFormat format = originalFormat;
    // The format counts a set 4 the vertices lack. Moving that set is expected to fail with the
    // size message.
    format[model::TEXCOORD4] = 2;
    try {
        model::utils::applyTexCoordMap({{model::TEXCOORD4, model::TEXCOORD0}}, v, format);
        FAIL() << "accepted";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Wrong vertex size.");
    }
}

// ---- the pass ---------------------------------------------------------------------

class OptimizeVertexChannels : public testing::Test {
protected:
    model::ObjectPtr<model::RootNode> root = model::createRootNode(model::ClassRegistry::instance());
    // Starts at 99 so the tests show that each run overwrites the counter instead of adding to it.
    std::uint32_t counter = 99;

    // A mesh node of the given class in the model, with its vertices and a
    // material of their format using the given channels.
    template <class T = model::RenderNode>
    model::ObjectPtr<T> add(const Vertices& v, const TexCoordChannels& channels,
                            const char* className = "model::RenderNode") {
        auto node = make<T>(className);
        model::MaterialPtr material = leaftest::materialFor(v);
        // The channels are set on a fresh material whose format comes from the given vertices.
        material->texCoordChannels = channels;
        node->setMaterial(material);
        // The vertices are assigned after the material is set. Later edits to them are therefore
        // not reflected in the material's format.
        node->getVertices() = v;
        root->addRenderNode(node);
        return node;
    }

    // Runs the pass over the fixture's root, which writes the counter.
    bool run() { return model::utils::optimizeVertexChannels(*root, counter); }

    // Expects an ExtException with exactly the given text, and records a failure if the run
    // returns normally.
    void expectFailure(const char* message) {
        try {
            run();
            ADD_FAILURE() << "no exception, expected " << message;
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
};

// For channels {8,NO,6,4}, set 8 repeats set 4, so channel 0 uses 4 and the counter is 1. Set 0 is
// unused and is dropped. Sets 4 and 6 are then numbered 0 and 1 in the order the channels first
// name them, giving {0,NO,1,0}.
TEST_F(OptimizeVertexChannels, RenumbersInOrderOfFirstUse) {
    struct Case {
        const char* what;
        Vertices vertices;
        TexCoordChannels channels;
        std::uint32_t counter;
        std::vector<Attr> expected;  // texture-coordinate sets after the pass
        // The leading channel entries of the new material, padded with NO before the comparison.
        std::vector<std::uint32_t> channelsAfter;
    } cases[] = {
        {"repeat of set 0 dropped",
         leaftest::vertices({{model::TEXCOORD0, 2, {0, 0, 1, 1}}, {model::TEXCOORD1, 2, {0, 0, 1, 1.0009f}}}),
         channelsOf({0, 1}), 1, {{model::TEXCOORD0, 2, {0, 0, 1, 1}}}, {0, 0}},
        {"unused set 0 dropped, set 2 becomes 0",
         leaftest::vertices({{model::TEXCOORD0, 2, {0, 0}}, {model::TEXCOORD2, 2, {2, 2}}}),
         channelsOf({NO, 2, 2}), 0, {{model::TEXCOORD0, 2, {2, 2}}}, {NO, 0, 0}},
        {"sets trade places",
         leaftest::vertices({{model::TEXCOORD0, 2, {1, 1}}, {model::TEXCOORD1, 4, {3, 3, 3, 3}}}),
         channelsOf({1, 0, 1}), 0, {{model::TEXCOORD0, 4, {3, 3, 3, 3}}, {model::TEXCOORD1, 2, {1, 1}}}, {0, 1, 0}},
        {"repeat, unused set and renumbering together",
         leaftest::vertices({{model::TEXCOORD0, 2, {9, 9}},
                             {model::TEXCOORD4, 2, {4, 4}},
                             {model::TEXCOORD6, 2, {6, 6}},
                             {model::TEXCOORD8, 2, {4, 4}}}),
         channelsOf({8, NO, 6, 4}), 1, {{model::TEXCOORD0, 2, {4, 4}}, {model::TEXCOORD1, 2, {6, 6}}}, {0, NO, 1, 0}},
    };
    for (Case& c : cases) {
        Vertices v = c.vertices;
        // Every case gets a position, and the expected vertices start with the same one.
        v.attributes()[model::POSITION0] = {{0, 0, 0}, 3};
        auto node = add(v, c.channels);
        // The old material is kept, to check that the node receives a new one and that the old one
        // is not changed.
        const model::MaterialPtr before = node->getMaterial();
        EXPECT_TRUE(run()) << c.what;
        EXPECT_EQ(counter, c.counter) << c.what;

        Vertices expected = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0}}});
        // Builds the expected texture sets from each Attr's semantic, components and data.
        for (const Attr& a : c.expected) expected.attributes()[static_cast<model::VertexSemantic>(a.semantic)] = {{a.data.begin(), a.data.end()}, a.components};
        EXPECT_THAT(semantics(node->getVertices()), ElementsAreArray(semantics(expected))) << c.what;
        for (const auto& [id, attr] : expected) {
            EXPECT_EQ(node->getVertices().getAttribute(id).components, attr.components) << c.what;
            EXPECT_THAT(data(node->getVertices(), id), ElementsAreArray(attr.data)) << c.what;
        }
        const model::MaterialPtr& after = node->getMaterial();
        EXPECT_NE(after, before) << c.what;
        // The new material's format must describe the vertices as they are after the pass.
        EXPECT_EQ(after->vertexFormat, formatOf(node->getVertices())) << c.what;
        std::vector<std::uint32_t> channels = c.channelsAfter;
        channels.resize(model::NUM_TEXCOORD_CHANNELS, NO);
        EXPECT_THAT(entries(after->texCoordChannels), ElementsAreArray(channels)) << c.what;
        // The material the node had is not touched.
        EXPECT_EQ(before->texCoordChannels, c.channels) << c.what;
        // Clears the nodes so that the next case runs on a model with one mesh node only.
        root->renderNodes.clear();
    }
}

// Mesh nodes of the render, skin and number classes each end up with a material of their own, even
// when two of them shared one. The lights node and the empty entry are left alone.
TEST_F(OptimizeVertexChannels, EveryMeshNodeGetsItsOwnCopy) {
    const Vertices v = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0}}, {model::TEXCOORD0, 2, {1, 1}}});
    auto first = add(v, channelsOf({0}));
    auto second = add(v, channelsOf({0}));
    // The second node shares the first node's material before the run.
    second->setMaterial(first->getMaterial());
    auto skin = add<model::SkinNode>(v, channelsOf({0}), "model::SkinNode");
    auto number = add<model::NumberNode>(v, channelsOf({0}), "model::NumberNode");
    const model::MaterialPtr shared = first->getMaterial(), skinMaterial = skin->getMaterial(),
                             numberMaterial = number->getMaterial();
    auto lights = model::createFakeOmniLightsNode(model::ClassRegistry::instance());
    const model::MaterialPtr lightMaterial(new model::PropertiesSet());
    lightMaterial->texCoordChannels = channelsOf({5});
    lights->setMaterial(lightMaterial);
    root->addRenderNode(lights);
    root->renderNodes.push_back({});  // an empty entry is passed over

    EXPECT_TRUE(run());
    // No set is repeated here, so the counter ends at 0.
    EXPECT_EQ(counter, 0u);
    EXPECT_NE(first->getMaterial(), shared);
    EXPECT_NE(second->getMaterial(), shared);
    EXPECT_NE(first->getMaterial(), second->getMaterial());
    EXPECT_NE(skin->getMaterial(), skinMaterial);
    EXPECT_NE(number->getMaterial(), numberMaterial);
    EXPECT_EQ(lights->getMaterial(), lightMaterial);
    // The lights material still names set 5, because the pass does not touch non-mesh nodes.
    EXPECT_EQ(lightMaterial->texCoordChannels[0], 5u);
}

TEST_F(OptimizeVertexChannels, ResultAndCounter) {
    const Vertices plain = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0}}});
    // No channel in use and nothing repeated: nothing to report.
    add(plain, TexCoordChannels());
    EXPECT_FALSE(run());
    // The counter is written as 0, replacing the fixture's 99.
    EXPECT_EQ(counter, 0u);

    // A repeat on the first node keeps the result true over a quiet last node;
    // the counter sums over the nodes and starts again at 0 on the next run.
    const Vertices twice = leaftest::vertices(
        {{model::POSITION0, 3, {0, 0, 0}}, {model::TEXCOORD0, 2, {1, 1}}, {model::TEXCOORD1, 2, {1, 1}}});
    root->renderNodes.clear();
    add(twice, channelsOf({0, 1}));
    add(twice, channelsOf({0, 1}));
    add(plain, TexCoordChannels());
    EXPECT_TRUE(run());
    // One repeated set on each of the two nodes gives a total of 2.
    EXPECT_EQ(counter, 2u);
    // The repeats are gone after the first run, so a second run reports nothing and resets the
    // counter.
    EXPECT_FALSE(run());
    EXPECT_EQ(counter, 0u);
}

TEST_F(OptimizeVertexChannels, Failures) {
    const Vertices v = leaftest::vertices({{model::POSITION0, 3, {0, 0, 0}}, {model::TEXCOORD0, 2, {1, 1}}});
    auto before = add(v, channelsOf({0, 0}));
    // Set 1 is added after the material was made, and it repeats set 0.
    before->getVertices().attributes()[model::TEXCOORD1] = {{1, 1}, 2};  // repeat of set 0

    // Channel 3 names set 5, which the vertices lack.
    TexCoordChannels missing = channelsOf({0});
    missing[3] = 5;
    auto failing = add(v, missing);
    const model::MaterialPtr failingMaterial = failing->getMaterial();
    // The nodes are handled in order. The exception stops the pass at the failing node, after the
    // first node has already been changed.
    expectFailure("Empty texture channel");
    // The node before the failing one is already changed.
    EXPECT_EQ(before->getVertices().find(model::TEXCOORD1), nullptr);
    // The failing node keeps its old material, which still names set 5.
    EXPECT_EQ(failingMaterial->texCoordChannels[3], 5u);

    // The same in channels 8 to 12 is not an error; the vertices stay consistent.
    for (std::uint32_t entry : {8u, 12u}) {
        root->renderNodes.clear();
        TexCoordChannels late = channelsOf({0});
        late[entry] = 5;
        auto node = add(v, late);
        EXPECT_TRUE(run()) << entry;
        // The entry that names the missing set 5 is numbered 1 in first-use order. No set 1 is
        // added to the vertices.
        EXPECT_EQ(node->getMaterial()->texCoordChannels[entry], 1u);
        EXPECT_THAT(semantics(node->getVertices()), ElementsAre(model::POSITION0, model::TEXCOORD0)) << entry;
        EXPECT_TRUE(node->getVertices().matchesFormat(node->getMaterial()->vertexFormat)) << entry;
    }

    // Vertices whose attributes do not all hold components of their own.
    root->renderNodes.clear();
    auto wrong = add(v, channelsOf({0}));
    // A component count of 300 cannot fit the data, and the pass reports it with the size message.
    wrong->getVertices().attributes()[model::TEXCOORD0].components = 300;
    expectFailure("Wrong vertex size.");

    root->renderNodes.clear();
    auto bare = add(v, channelsOf({0}));
    // A node with no material stops the pass with its own message.
    bare->setMaterial({});
    expectFailure("Material of render node isn't set.");
}

}  // namespace
