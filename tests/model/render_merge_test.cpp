// Merging render nodes and building number nodes from digits.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "ko/Exception.h"
#include "model/RenderNode.h"
#include "model/support/LeafHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::data;
using leaftest::indices;
using leaftest::make;
using leaftest::materialFor;
using leaftest::positions;
using leaftest::values;
using model::MergeStats;
using model::NodePtr;
using model::RenderNodePtr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// r
// +- p
// |  +- a
// |  +- b
// |  +- vis (ArgVisibilityNode)
// |  |  +- v
// |  +- bb (BillboardNode)
// |     +- c
// +- lod (LodNode)
//    +- l1
//    +- l2
class MergeTest : public testing::Test {
protected:
    // Builds the named nodes through treetest; SetUp links them into the tree drawn above.
    treetest::Nodes tree;
    NodePtr r = tree.node("r"), p = tree.node("p"), a = tree.node("a"), b = tree.node("b");
    NodePtr vis = tree.add("model::ArgVisibilityNode", "vis"), v = tree.node("v");
    NodePtr bb = tree.add("model::BillboardNode", "bb"), c = tree.node("c");
    NodePtr lod = tree.add("model::LodNode", "lod"), l1 = tree.node("l1"), l2 = tree.node("l2");
    // A triangle on link 0 (fourth position components 0).
    model::Vertices triangle = positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0});
    // Every node made by at() shares this one material object, and canMergeWith refuses a
    // different object even when its content is equal.
    model::MaterialPtr material = materialFor(triangle);

    void SetUp() override {
        r->insertChild(p, nullptr);
        r->insertChild(lod, nullptr);
        for (const NodePtr& n : {a, b, vis, bb}) p->insertChild(n, nullptr);
        vis->insertChild(v, nullptr);
        bb->insertChild(c, nullptr);
        lod->insertChild(l1, nullptr);
        lod->insertChild(l2, nullptr);
    }

    // A render node with the given geometry, the shared material and one link, whose control is
    // the given node.
    RenderNodePtr at(NodePtr control, const model::Vertices& vertices, const model::Indices& i) {
        RenderNodePtr node = make<model::RenderNode>("model::RenderNode");
        node->setMaterial(material);
        node->addGeometry(vertices, i);
        node->setParent(0, control);
        return node;
    }
    RenderNodePtr at(NodePtr control) { return at(control, triangle, indices({0, 1, 2})); }
};

// canMergeWith answers true or false and adds to one MergeStats counter for the refusal it hits.
// Refusing itself or a node with two links counts nothing. s is reused below, so later
// expectations include the earlier counts.
TEST_F(MergeTest, RefusalsInOrderWithTheirCounters) {
    RenderNodePtr first = at(a);

    RenderNodePtr otherMaterial = at(b);
    otherMaterial->setMaterial(materialFor(triangle));  // equal content, another object
    RenderNodePtr twoLinks = at(b);
    twoLinks->getLinks().push_back(model::RenderLink{});
    RenderNodePtr properties = at(b);
    model::setProperty(properties->getProperties(), model::PropertyPtr(leaftest::animatedFloat("x", 1)));
    RenderNodePtr lines = at(b);
    lines->getIndices().type = 1;

    // sameControl shares first's link control; sibling and underBillboard hang elsewhere under p,
    // yet still merge from first's side.
    RenderNodePtr underVisibility = at(v), sibling = at(b), sameControl = at(a), underBillboard = at(c);
    struct Case {
        const char* what;
        model::RenderNode* other;
        bool result;
        MergeStats counted;
    } cases[] = {
        {"itself", first.get(), false, {}},
        {"two links", twoLinks.get(), false, {}},
        {"other material", otherMaterial.get(), false, {.materials = 1}},
        {"properties", properties.get(), false, {.properties = 1}},
        {"primitive types", lines.get(), false, {.indexType = 1}},
        {"separated by visibility", underVisibility.get(), false, {.visibility = 1}},
        {"sibling", sibling.get(), true, {}},
        {"same control", sameControl.get(), true, {}},
        {"billboard only on the other side", underBillboard.get(), true, {}},
    };
    for (const Case& k : cases) {
        MergeStats s;
        EXPECT_EQ(first->canMergeWith(*k.other, s), k.result) << k.what;
        EXPECT_EQ(s, k.counted) << k.what;
    }

    MergeStats s;
    // l1 and l2 are both children of the LodNode, and this refusal counts under lod.
    EXPECT_FALSE(at(l1)->canMergeWith(*at(l2), s));
    EXPECT_EQ(s, (MergeStats{.lod = 1}));
    // Order matters: a calling node under a billboard is refused with blocked, which adds to the
    // lod count already in s.
    EXPECT_FALSE(at(c)->canMergeWith(*first, s));  // the first node lies under a billboard
    EXPECT_EQ(s, (MergeStats{.blocked = 1, .lod = 1}));

    // Line lists merge; other primitive types never do.
    RenderNodePtr lines2 = at(a);
    lines2->getIndices().type = 1;
    // Two line lists (type 1) may merge.
    EXPECT_TRUE(lines->canMergeWith(*lines2, s));
    RenderNodePtr strips = at(a), strips2 = at(b);
    strips->getIndices().type = strips2->getIndices().type = 6;
    // Type 6 is refused even when both sides use it, and indexType goes from 0 to 1.
    EXPECT_FALSE(strips->canMergeWith(*strips2, s));
    EXPECT_EQ(s.indexType, 1u);

    // Blending mode 1 blocks, before the properties are compared.
    material->blending = 1;
    // The material is shared, so both nodes now have blending 1; blocked rises from 1 to 2 while
    // properties stays 0, so blending is checked before properties.
    EXPECT_FALSE(first->canMergeWith(*properties, s));
    EXPECT_EQ(s.blocked, 2u);
    EXPECT_EQ(s.properties, 0u);
}

// With neither node holding a material, canMergeWith throws ExtException rather than returning
// false.
TEST_F(MergeTest, BothWithoutMaterialThrows) {
    RenderNodePtr x = at(a), y = at(b);
    x->setMaterial(nullptr);
    y->setMaterial(nullptr);
    MergeStats s;
    try {
        x->canMergeWith(*y, s);
        ADD_FAILURE() << "no exception";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Material of render node isn't set.");
    }
}

// Three-component positions have no fourth component to hold a link number, so nodes on different
// controls cannot merge, while nodes on one control can.
TEST_F(MergeTest, ThreeComponentPositionsMergeOnlyOnOneLink) {
    model::Vertices flat = positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    material = materialFor(flat);
    RenderNodePtr x = at(a, flat, indices({0, 1, 2})), y = at(b, flat, indices({0, 1, 2}));
    RenderNodePtr z = at(a, flat, indices({0, 1, 2}));
    MergeStats s;
    EXPECT_FALSE(x->canMergeWith(*y, s));
    EXPECT_EQ(s, (MergeStats{.blocked = 1}));
    EXPECT_TRUE(x->canMergeWith(*z, s));
    EXPECT_THROW(model::RenderNode::merge({x, y}), ko::ExtException);

    // Merging x and z keeps one parent, and z's indices are shifted by x's three vertices: 0,1,2
    // becomes 3,4,5.
    RenderNodePtr merged = model::RenderNode::merge({x, z});
    EXPECT_EQ(merged->getNumParents(), 1u);
    EXPECT_THAT(values(merged->getIndices()), ElementsAre(0, 1, 2, 3, 4, 5));
}

// Equal links are shared: n1 and n3 are both control a with value 4 and become link 0, while n2
// (b, 7) becomes link 1.
TEST_F(MergeTest, MergeSharesEqualLinksAndOffsetsIndices) {
    // Four vertices, two triangles; then a triangle; then three vertices, one triangle.
    model::Vertices quad = positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0});
    RenderNodePtr n1 = at(a, quad, indices({0, 1, 2, 2, 3, 0}));
    RenderNodePtr n2 = at(b);
    RenderNodePtr n3 = at(a, triangle, indices({2, 1, 0}));
    n1->setLinkValue(0, 4);
    n3->setLinkValue(0, 4);
    n2->setLinkValue(0, 7);
    auto* owner = reinterpret_cast<model::RootNode*>(0x1000);
    // The merged node takes the first source's root; this pointer is only compared.
    n1->setRoot(owner);

    RenderNodePtr merged = model::RenderNode::merge({n1, n2, n3});
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->getNumParents(), 2u);
    EXPECT_EQ(merged->getParent(0), a);
    EXPECT_EQ(merged->getLinkValue(0), 4);
    EXPECT_EQ(merged->getParent(1), b);
    EXPECT_EQ(merged->getLinkValue(1), 7);
    // The second node's vertices point at link 1, the third's at link 0.
    std::vector<float> fourth;
    const auto pos = data(merged->getVertices(), model::POSITION0);
    // The fourth component of each position is the vertex's link number: n1's four vertices 0,
    // n2's three 1, n3's three 0.
    for (std::size_t i = 3; i < pos.size(); i += 4) fourth.push_back(pos[i]);
    EXPECT_THAT(fourth, ElementsAre(0, 0, 0, 0, 1, 1, 1, 0, 0, 0));
    // Index values are shifted by the vertices before their source: n2's by 4, n3's by 7, so 2,1,0
    // becomes 9,8,7.
    EXPECT_THAT(values(merged->getIndices()), ElementsAre(0, 1, 2, 2, 3, 0, 4, 5, 6, 9, 8, 7));
    EXPECT_EQ(merged->getMaterial(), material);
    EXPECT_EQ(merged->getRoot(), owner);
    EXPECT_EQ(merged->getName(), "");
    EXPECT_THAT(merged->getProperties(), IsEmpty());
    // The sources are not changed.
    EXPECT_EQ(n2->getVertices().getNumVertices(), 3u);
    EXPECT_EQ(data(n2->getVertices(), model::POSITION0)[3], 0.0f);

    // A link differing in its box only is not shared.
    n3->getLinks()[0].box.expandBy(1, 1, 1);
    // A link that differs only in its box counts as different, so the merge needs three parents.
    EXPECT_EQ(model::RenderNode::merge({n1, n2, n3})->getNumParents(), 3u);
}

TEST_F(MergeTest, MergeEdgeCases) {
    RenderNodePtr x = at(a);
    // A single source comes back as the same node, not as a copy.
    EXPECT_EQ(model::RenderNode::merge({x}), x);
    try {
        // An empty list throws std::out_of_range with this message.
        model::RenderNode::merge({});
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    RenderNodePtr noLinks = at(b);
    noLinks->getLinks().clear();
    // A source without links throws std::out_of_range whether it comes first or later.
    EXPECT_THROW(model::RenderNode::merge({x, noLinks}), std::out_of_range);
    EXPECT_THROW(model::RenderNode::merge({noLinks, x}), std::out_of_range);
}

// The bit patterns of floats, so that -0.0 and NaN compare exactly.
std::vector<std::uint32_t> bits(const ko::vector<float>& d) {
    // Comparing bit patterns separates -0.0 from 0.0 and lets equal NaNs compare equal.
    std::vector<std::uint32_t> out;
    for (float f : d) out.push_back(std::bit_cast<std::uint32_t>(f));
    return out;
}

// Every attribute's semantic, components and bits, and the indices.
struct Geometry {
    // One (semantic, components) pair per attribute, in the vertices' iteration order, with
    // attributes holding their data in the same order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> layout;
    std::vector<std::vector<std::uint32_t>> attributes;
    std::uint32_t type = 0;
    std::vector<std::uint32_t> indices;

    // The defaulted == compares layout, data bits, type and indices all together.
    bool operator==(const Geometry&) const = default;
};

Geometry geometryOf(const model::RenderNode& node) {
    Geometry g;
    for (const auto& [id, attr] : node.getVertices()) {
        g.layout.emplace_back(id, attr.components);
        g.attributes.push_back(bits(attr.data));
    }
    g.type = node.getIndices().type;
    g.indices = values(node.getIndices());
    return g;
}

// One source of a merge: its link, its geometry (none when the vertices are
// empty) and the position of the merged node's link it must end up on.
struct Source {
    // The control and value of the source's one link.
    NodePtr control;
    std::int32_t value;
    model::Vertices vertices;
    model::Indices indices;
    // Index of the merged node's link that this source must land on.
    std::uint32_t link;
};

// What the merged node must hold, built as a plain concatenation: each
// attribute of the first source followed by that attribute of every further
// source with geometry, where a further source's four-component position
// whose link number is 0 gets its link's position as the fourth component;
// each source's index values plus the vertices before it, counted on the
// lowest attribute (floats over components, rounded down).
Geometry concatenated(const std::vector<Source>& sources) {
    Geometry g;
    const model::Vertices& first = sources.front().vertices;
    std::uint64_t lowestFloats = 0;
    for (std::size_t n = 0; n < sources.size(); ++n) {
        const Source& s = sources[n];
        const auto lowest = first.begin();
        // Worked example: the partial-vertex case's first source has 10 floats of 4 components, so
        // it counts 10 / 4 = 2 vertices and the next source's indices 0,1,1 become 2,3,3. Addition
        // wraps: 0xFFFFFFFF + 3 gives 2.
        const std::uint64_t before = lowest == first.end() ? 0 : lowestFloats / lowest->second.components;
        for (std::uint32_t v : s.indices.values) g.indices.push_back(v + static_cast<std::uint32_t>(before));
        // A source without geometry still adds its indices (none here) but no vertices, and the
        // count is not advanced.
        if (s.vertices.empty()) continue;
        // Each source's vertex count is taken from its own first attribute, divided by the first
        // source's components.
        lowestFloats += s.vertices.begin()->second.data.size();
        std::size_t a = 0;
        for (const auto& [id, attr] : s.vertices) {
            if (n == 0) {
                g.layout.emplace_back(id, attr.components);
                g.attributes.emplace_back();
            }
            ko::vector<float> d = attr.data;
            // Only further sources are renumbered, and only a four-component POSITION0; the first
            // source's fourth components stay as written, for example 0.3 and -0.4.
            if (n > 0 && id == model::POSITION0 && attr.components == 4) {
                for (std::size_t i = 3; i < d.size(); i += 4) {
                    if (model::toLinkNumber(d[i]) == 0) d[i] = static_cast<float>(s.link);
                }
            }
            // The rewritten -0.0 of the one-link case becomes an exact 0.0, a difference these bit
            // patterns show.
            const std::vector<std::uint32_t> b = bits(d);
            g.attributes[a].insert(g.attributes[a].end(), b.begin(), b.end());
            ++a;
        }
    }
    // The primitive type is taken from the first source.
    g.type = sources.front().indices.type;
    return g;
}

TEST_F(MergeTest, MergedGeometryIsTheConcatenationOfTheSources) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One vertex per entry of fourth, with that entry as its fourth position component; x and the
    // vertex number make every attribute's values differ between sources.
    auto full = [](float x, std::initializer_list<float> fourth) {
        std::vector<float> pos, nrm, uv, col;
        float i = 0;
        for (float w : fourth) {
            pos.insert(pos.end(), {x + i, 2 * i, 3 * i, w});
            nrm.insert(nrm.end(), {0, i, 1});
            uv.insert(uv.end(), {x, i / 8});
            col.insert(col.end(), {1, 0.5f, i, x});
            ++i;
        }
        return leaftest::vertices({{model::POSITION0, 4, pos},
                                   {model::NORMAL0, 3, nrm},
                                   {model::TEXCOORD0, 2, uv},
                                   {model::COLOR0, 4, col}});
    };
    const model::Vertices none;
    const model::Indices noIndices = indices({});

    struct Case {
        const char* what;
        std::vector<Source> sources;
        std::size_t links;
    };
    std::vector<Case> cases = {
        {"one node: itself, its link numbers untouched",
         {{a, 0, positions(4, {0, 0, 0, 0.3f, 1, 0, 0, -0.4f, 0, 1, 0, 1}), indices({0, 1, 2}), 0}},
         1},
        {"one link: link 0 of the further node written as exactly 0",
         {{a, 0, positions(4, {0, 0, 0, 0.3f, 1, 0, 0, -0.0f, 0, 1, 0, 1}), indices({0, 1, 2}), 0},
          {a, 0, positions(4, {5, 0, 0, 0.3f, 6, 0, 0, -0.0f, 5, 1, 0, 0.49f, 5, 5, 5, 2}), indices({3, 1, 0, 2}), 0}},
         1},
        {"four attributes on three links, shared links reused",
         {{a, 0, full(0, {0, 0.2f, 1}), indices({0, 1, 2}), 0},
          {b, 0, full(1, {0, -0.3f, 0, 0}), indices({0, 1, 2, 2, 3, 0}), 1},
          {a, 0, full(2, {0, nan, 0}), indices({2, 1, 0}), 0},
          {c, 5, full(3, {0, 0, 3, 0, 0.1f}), indices({0, 1, 2, 2, 3, 4}), 2},
          {b, 0, full(4, {0, 0, 0}), indices({1, 2, 0}), 1}},
         3},
        {"one control with two values: two links",
         {{a, 0, full(0, {0, 0, 0}), indices({0, 1, 2}), 0},
          {a, 1, full(1, {0, 0, 0}), indices({0, 1, 2}), 1},
          {a, 0, full(2, {0, 0, 0}), indices({0, 1, 2}), 0}},
         2},
        {"three-component positions: no link numbers to renumber",
         {{a, 0, leaftest::vertices({{model::POSITION0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {model::NORMAL0, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1}}}),
           indices({0, 1, 2}), 0},
          {a, 0, leaftest::vertices({{model::POSITION0, 3, {0, 0, 0, 0, 0, 0}}, {model::NORMAL0, 3, {1, 0, 0, 1, 0, 0}}}),
           indices({1, 0, 1}), 0}},
         1},
        {"vertices counted on the lowest attribute when there is no position",
         {{a, 0, leaftest::vertices({{model::NORMAL0, 3, {0, 0, 1, 0, 1, 0}}, {model::TEXCOORD1, 2, {0, 0, 1, 1}}}),
           indices({0, 1, 1}), 0},
          {a, 0, leaftest::vertices({{model::NORMAL0, 3, {1, 0, 0, 0, 0, 1, 0, 1, 0}}, {model::TEXCOORD1, 2, {2, 2, 3, 3, 4, 4}}}),
           indices({0, 1, 2}), 0}},
         1},
        {"nodes without geometry add links but no vertices",
         {{a, 0, full(0, {0, 0, 0}), indices({0, 1, 2}), 0},
          {b, 0, none, noIndices, 1},
          {a, 0, full(1, {0, 0, 0, 0}), indices({0, 1, 2, 3, 2, 1}), 0},
          {b, 0, full(2, {0, 0, 0}), indices({2, 1, 0}), 1},
          {c, 0, none, noIndices, 2}},
         3},
        {"a partial last vertex of the lowest attribute does not count",
         {{a, 0, positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), indices({0, 1, 0}), 0},
          {b, 0, positions(4, {0, 0, 0, 0, 2, 2, 2, 0.2f}), indices({0, 1, 1}), 1}},
         2},
        {"index values wrap",
         {{a, 0, positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}), indices({0, 1, 2}), 0},
          {a, 0, positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}), indices({0xFFFFFFFFu, 0xFFFFFFFDu, 1}), 0}},
         1},
        {"line lists",
         {{a, 0, positions(4, {0, 0, 0, 0, 1, 0, 0, 0}), indices({0, 1}, 1), 0},
          {b, 0, positions(4, {0, 0, 0, 0, 1, 0, 0, 0}), indices({1, 0}, 1), 1}},
         2},
    };
    // Forty sources of one to four vertices each; the last vertex's fourth component is 1.0 when n
    // is a multiple of 5 and 0.25 otherwise. Sources cycle over a, b, c on links 0, 1, 2.
    Case many{"forty nodes on three controls", {}, 3};
    const NodePtr controls[] = {a, b, c};
    for (std::uint32_t n = 0; n < 40; ++n) {
        // For example n = 6 gives three vertices, the last with 0.25, and three indices 0,1,2 on
        // control a, link 0.
        std::vector<float> fourth(n % 4 + 1, 0.0f);
        fourth.back() = n % 5 == 0 ? 1.0f : 0.25f;
        model::Vertices v = full(float(n), {});
        for (float w : fourth) {
            const float i = float(v.getNumVertices());
            for (float f : {float(n), i, 0.0f, w}) v.getAttribute(model::POSITION0).data.push_back(f);
            for (float f : {0.0f, 0.0f, 1.0f}) v.getAttribute(model::NORMAL0).data.push_back(f);
            for (float f : {i, float(n)}) v.getAttribute(model::TEXCOORD0).data.push_back(f);
            for (float f : {1.0f, 1.0f, i, 1.0f}) v.getAttribute(model::COLOR0).data.push_back(f);
        }
        model::Indices i = indices({});
        // 3, 6 or 9 index values, each below the source's vertex count.
        for (std::uint32_t k = 0; k < 3 * (n % 3 + 1); ++k) i.values.push_back(k % fourth.size());
        many.sources.push_back({controls[n % 3], 0, v, i, n % 3});
    }
    cases.push_back(std::move(many));

    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new material fitted to the first source is shared by every source in the case, so the
        // material never refuses.
        material = materialFor(k.sources.front().vertices);
        ko::vector<RenderNodePtr> nodes;
        for (const Source& s : k.sources) {
            RenderNodePtr node = make<model::RenderNode>("model::RenderNode");
            node->setMaterial(material);
            node->getVertices() = s.vertices;
            node->getIndices() = s.indices;
            node->setParent(0, s.control);
            node->setLinkValue(0, s.value);
            nodes.push_back(node);
        }
        std::vector<Geometry> before;
        for (const RenderNodePtr& node : nodes) before.push_back(geometryOf(*node));

        RenderNodePtr merged = model::RenderNode::merge(nodes);
        ASSERT_TRUE(merged);
        // Merged vertices and indices have to equal the concatenation built independently in
        // concatenated.
        EXPECT_EQ(geometryOf(*merged), concatenated(k.sources));
        ASSERT_EQ(merged->getNumParents(), k.links);
        for (const Source& s : k.sources) {
            EXPECT_EQ(merged->getParent(s.link), s.control);
            EXPECT_EQ(merged->getLinkValue(s.link), s.value);
        }
        EXPECT_EQ(merged->getMaterial(), material);
        // The sources' geometry is compared bit for bit with the copies taken before the merge.
        for (std::size_t n = 0; n < nodes.size(); ++n) EXPECT_EQ(geometryOf(*nodes[n]), before[n]) << "source " << n;
    }
}

// Every source is checked in list order before anything is built; the
// first fault found names the refusal.
TEST_F(MergeTest, MergeRefusalsInListOrder) {
    // Each case starts from three matching nodes on a, b, a and spoils one or two; the first fault
    // in list order decides the message, and within one node its layout is checked before its
    // type.
    const model::Vertices flat = positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    const model::Vertices withNormals =
        leaftest::vertices({{model::POSITION0, 4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}}, {model::NORMAL0, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1}}});
    // The exact ExtException messages the merge raises, one per refusal.
    const char* const layout = "Merged render nodes have different vertex attributes.";
    const char* const primitives = "Merged render nodes have different primitive types.";
    const char* const links = "Render nodes on different links can't be merged without link numbers in POSITION0.";
    const char* const format = "Merged render nodes don't match their material.";
    struct Case {
        const char* what;
        std::function<void(std::vector<RenderNodePtr>&)> spoil;
        const char* message;
    } cases[] = {
        {"an attribute more", [&](auto& n) { n[1]->getVertices() = withNormals; }, layout},
        {"fewer position components", [&](auto& n) { n[2]->getVertices() = flat; }, layout},
        {"a node without geometry first",
         [&](auto& n) {
             n[0]->getVertices() = model::Vertices();
             n[1]->setParent(0, a);
         },
         layout},
        {"another primitive type", [&](auto& n) { n[2]->getIndices().type = 1; }, primitives},
        {"the type of an earlier node before a later layout",
         [&](auto& n) {
             n[1]->getIndices().type = 1;
             n[2]->getVertices() = flat;
         },
         primitives},
        {"the layout of a node before its type",
         [&](auto& n) {
             n[1]->getIndices().type = 1;
             n[1]->getVertices() = flat;
         },
         layout},
        {"different links without link numbers",
         [&](auto& n) {
             for (auto& node : n) node->getVertices() = flat;
             material->vertexFormat = leaftest::formatOf(flat);
         },
         links},
        {"vertices that do not fit the material",
         [&](auto&) { material->vertexFormat[model::NORMAL0] = 3; }, format},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The material is rebuilt every time because two of the cases change it.
        material = materialFor(triangle);
        std::vector<RenderNodePtr> nodes = {at(a), at(b), at(a)};
        k.spoil(nodes);
        std::vector<Geometry> before;
        for (const RenderNodePtr& node : nodes) before.push_back(geometryOf(*node));
        try {
            model::RenderNode::merge({nodes[0], nodes[1], nodes[2]});
            ADD_FAILURE() << "no exception";
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
        // Refused merges leave every source's geometry as it was.
        for (std::size_t n = 0; n < nodes.size(); ++n) EXPECT_EQ(geometryOf(*nodes[n]), before[n]) << "source " << n;
    }
}

// Fills a NumberNode from digit render nodes through setDigits, reusing MergeTest's tree and
// shared material.
class DigitsTest : public MergeTest {
protected:
    model::ObjectPtr<model::NumberNode> number = make<model::NumberNode>("model::NumberNode");
    // Two control records, one per digit; firstArgument is the first field.
    model::NumberControls controls{{1, 0.5f, 2, 0.25f}, {3, 1.0f, -1, 0.0f}};

    // Four vertices (two triangles) and six vertices (two triangles).
    RenderNodePtr four() {
        return at(a, positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0}), indices({0, 1, 2, 2, 3, 0}));
    }
    RenderNodePtr six() {
        return at(a, positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 5, 1, 0, 0}),
                  indices({0, 1, 2, 3, 4, 5}));
    }

    // The parts of the number node a refused call must leave alone.
    struct State {
        std::size_t links;
        NodePtr control;
        model::MaterialPtr material;
        std::uint64_t vertices;
        std::vector<std::uint32_t> indices;
        std::size_t controlLists;
    };
    // Captures link count, first link's control, material, vertex count, index values and number
    // of control lists.
    State state() const {
        return {number->getLinks().size(), number->getLinks().front().control, number->getMaterial(),
                number->getVertices().getNumVertices(), values(number->getIndices()), number->getControls().size()};
    }
    void expectUnchanged(const State& before, const char* what) const {
        const State now = state();
        EXPECT_EQ(now.links, before.links) << what;
        EXPECT_EQ(now.control, before.control) << what;
        EXPECT_EQ(now.material, before.material) << what;
        EXPECT_EQ(now.vertices, before.vertices) << what;
        EXPECT_EQ(now.indices, before.indices) << what;
        EXPECT_EQ(now.controlLists, before.controlLists) << what;
    }
};

// The digits' vertices are concatenated (4 + 6 = 10) and each vertex gets a COLOR1 value equal to
// its digit's position; indices are shifted by the earlier digits' vertices.
TEST_F(DigitsTest, TwoDigitsBecomeOneNumber) {
    RenderNodePtr d0 = four(), d1 = six();
    d0->setLinkValue(0, 9);
    d0->getLinks()[0].box.expandBy(1, 2, 3);
    // The number node takes its one link, value 9 and box from the first digit.
    ASSERT_TRUE(number->setDigits({d0, d1}, controls));

    ASSERT_EQ(number->getNumParents(), 1u);
    EXPECT_EQ(number->getParent(0), a);
    EXPECT_EQ(number->getLinkValue(0), 9);
    EXPECT_EQ(number->getLinks()[0].box, d0->getLinks()[0].box);
    EXPECT_EQ(number->getVertices().getNumVertices(), 10u);
    EXPECT_THAT(data(number->getVertices(), model::COLOR1), ElementsAre(0, 0, 0, 0, 1, 1, 1, 1, 1, 1));
    EXPECT_THAT(values(number->getIndices()), ElementsAre(0, 1, 2, 2, 3, 0, 4, 5, 6, 7, 8, 9));
    ASSERT_EQ(number->getControls().size(), 1u);
    ASSERT_EQ(number->getControls()[0].size(), 2u);
    // One control list for the one link, holding a record for each digit in order.
    EXPECT_EQ(number->getControls()[0][1].firstArgument, 3);

    // A copy of the digits' material, with one COLOR1 component.
    const model::MaterialPtr& m = number->getMaterial();
    ASSERT_TRUE(m);
    EXPECT_NE(m, material);
    // The number's material is a copy with COLOR1 set to one component; the shared material still
    // has 0 there.
    EXPECT_EQ(m->vertexFormat[model::COLOR1], 1);
    EXPECT_EQ(material->vertexFormat[model::COLOR1], 0);
    EXPECT_TRUE(number->getVertices().matchesFormat(m->vertexFormat));
    // The digits are not changed.
    EXPECT_EQ(d1->getVertices().find(model::COLOR1), nullptr);
}

// Every refusal returns false and leaves the node's earlier content intact: no digits, more than
// eight, fewer controls than digits, another material or control node, two links on any digit,
// another primitive type, a material already using COLOR1, or a null digit.
TEST_F(DigitsTest, RefusalsLeaveTheNodeUnchanged) {
    // A number node that already holds something.
    ASSERT_TRUE(number->setDigits({four()}, {controls[0]}));
    const State before = state();

    RenderNodePtr otherMaterial = six();
    otherMaterial->setMaterial(materialFor(triangle));
    RenderNodePtr otherControl = at(b);
    RenderNodePtr twoLinks = six();
    twoLinks->getLinks().push_back(twoLinks->getLinks().front());
    RenderNodePtr lines = six();
    lines->getIndices().type = 1;
    model::Vertices colored = leaftest::vertices({{model::POSITION0, 4, {0, 0, 0, 0}}, {model::COLOR1, 1, {0}}});
    RenderNodePtr withColor1 = make<model::RenderNode>("model::RenderNode");
    withColor1->setMaterial(materialFor(colored));
    withColor1->addGeometry(colored, indices({0, 0, 0}));
    withColor1->setParent(0, a);

    // Nine digits, one over the eight that EightDigitsAndArguments shows being accepted.
    ko::vector<RenderNodePtr> nine;
    for (int i = 0; i < 9; ++i) nine.push_back(four());
    model::NumberControls nineControls(9);

    struct Case {
        const char* what;
        ko::vector<RenderNodePtr> digits;
        model::NumberControls controls;
    } cases[] = {
        {"no digits", {}, {}},
        {"nine digits", nine, nineControls},
        {"fewer controls", {four(), six()}, {controls[0]}},
        {"other material", {four(), otherMaterial}, controls},
        {"other control node", {four(), otherControl}, controls},
        {"two links", {four(), twoLinks}, controls},
        {"first digit with two links", {twoLinks, four()}, controls},
        {"other primitive type", {four(), lines}, controls},
        {"material with COLOR1", {withColor1}, {controls[0]}},
        {"null digit", {four(), nullptr}, controls},
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(number->setDigits(k.digits, k.controls)) << k.what;
        expectUnchanged(before, k.what);
    }

    // The number node itself must have exactly one link.
    number->getLinks().push_back(model::RenderLink{});
    const State twoLinked = state();
    // With two links on the number node itself, setDigits refuses.
    EXPECT_FALSE(number->setDigits({four(), six()}, controls));
    expectUnchanged(twoLinked, "number node with two links");

    RenderNodePtr noLinks = four();
    noLinks->getLinks().clear();
    // A digit without links throws std::out_of_range from front() instead of returning false.
    try {
        number->setDigits({noLinks}, {controls[0]});
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Call front() on empty vector.");
    }
}

TEST_F(DigitsTest, SecondCallReplacesGeometryAndControls) {
    ASSERT_TRUE(number->setDigits({four(), six()}, controls));
    // The second call replaces the first call's geometry and controls rather than adding to them;
    // COLOR1 is all 0 because there is now only one digit.
    ASSERT_TRUE(number->setDigits({six()}, {controls[1]}));
    EXPECT_EQ(number->getVertices().getNumVertices(), 6u);
    EXPECT_THAT(data(number->getVertices(), model::COLOR1), ElementsAre(0, 0, 0, 0, 0, 0));
    EXPECT_THAT(values(number->getIndices()), ElementsAre(0, 1, 2, 3, 4, 5));
    // One control list for the one link, holding the second call's records only.
    ASSERT_EQ(number->getControls().size(), 1u);
    ASSERT_EQ(number->getControls()[0].size(), 1u);
    EXPECT_EQ(number->getControls()[0][0].firstArgument, 3);
    // Only the second call's control record gives an argument.
    EXPECT_THAT(leaftest::arguments(*number), ElementsAre(3));
}

TEST_F(DigitsTest, EightDigitsAndArguments) {
    ko::vector<RenderNodePtr> eight;
    for (int i = 0; i < 8; ++i) eight.push_back(four());
    model::NumberControls eightControls(8);
    eightControls[7] = {5, 0.0f, 6, 0.0f};
    // Eight digits are accepted: 8 × 4 = 32 vertices, and the last digit's vertices carry COLOR1
    // value 7.
    ASSERT_TRUE(number->setDigits(eight, eightControls));
    EXPECT_EQ(number->getVertices().getNumVertices(), 32u);
    EXPECT_EQ(data(number->getVertices(), model::COLOR1).back(), 7.0f);
    // Arguments come only from the one non-default record, {5, 0, 6, 0}, giving 5 and 6.
    EXPECT_THAT(leaftest::arguments(*number), ElementsAre(5, 6));
}

}  // namespace
