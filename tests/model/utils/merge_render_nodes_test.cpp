// Render-node merging: shared materials, the groups of the three node kinds,
// and the order in which the pass leaves the render-node list.

#include "model/utils/GroupRenderNodes.h"
#include "model/utils/MergeEqualPropertiesSets.h"
#include "model/utils/MergeRenderNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ko/Exception.h"
#include "model/ArgVisibilityNode.h"
#include "model/RootNode.h"
#include "model/SkinNode.h"
#include "model/support/LeafHelpers.h"
#include "model/support/RootNodeTest.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::make;
using model::BaseRenderNode;
using model::MaterialPtr;
using model::ObjectPtr;
using model::RenderNodePtr;
using ::testing::ElementsAre;

class MergePassTest : public roottest::RootNodeTest {
protected:
    // A triangle on link 0 (four-component positions).
    const model::Vertices triangle = leaftest::positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0});
    MaterialPtr material = leaftest::materialFor(triangle);

    RenderNodePtr render(const char* name, MaterialPtr m = {}) {
        RenderNodePtr node = make<model::RenderNode>("model::RenderNode");
        node->setMaterial(m ? m : material);
        node->addGeometry(triangle, leaftest::indices({0, 1, 2}));
        node->setName(name);
        return node;
    }
    // A skin node and a fake omni-light node that draw something.
    ObjectPtr<model::SkinNode> skin() {
        auto node = make<model::SkinNode>("model::SkinNode");
        node->setName("Skin");
        node->setMaterial(material);
        node->addGeometry(triangle, leaftest::indices({0, 1, 2}));
        return node;
    }
    ObjectPtr<model::FakeOmniLightsNode> fake() {
        auto node = make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
        node->setName("Fake");
        node->setMaterial(material);
        node->setLights({model::FakeOmniLight{}});
        return node;
    }
    MaterialPtr copyOf(const MaterialPtr& m) { return MaterialPtr(new model::PropertiesSet(*m)); }
    // A material like the shared one with one float uniform u.
    MaterialPtr withUniform(float value) {
        MaterialPtr m = copyOf(material);
        model::setProperty(m->getUniforms(),
                           model::PropertyPtr(model::ClassRegistry::instance()->createFloatProperty("u", value)));
        return m;
    }
    void add(std::initializer_list<ObjectPtr<BaseRenderNode>> nodes) {
        for (const auto& n : nodes) root->addRenderNode(n);
    }
    // The names of the render-node list; "*" for a node the pass built.
    std::string names() const {
        std::string out;
        for (const auto& n : root->renderNodes) {
            if (!out.empty()) out += ' ';
            out += n->getName().empty() ? "*" : n->getName().c_str();
        }
        return out;
    }
    std::vector<const model::PropertiesSet*> materials() const {
        std::vector<const model::PropertiesSet*> out;
        for (const auto& n : root->renderNodes) out.push_back(n->getMaterial().get());
        return out;
    }
};

TEST_F(MergePassTest, FinalOrderWhenThePlainNodesMerge) {
    auto skinNode = skin();
    auto fakeNode = fake();
    RenderNodePtr r1 = render("R1"), r2 = render("R2"), r3 = render("R3");
    add({r1, skinNode, r2, fakeNode, r3});

    model::utils::mergeRenderNodes(*root);
    // R1, R2, R3 and Fake are swap-removed in that order, leaving Skin; the
    // merged node and Fake (a group of one) are appended.
    EXPECT_EQ(names(), "Skin * Fake");
    auto merged = static_cast<model::RenderNode*>(root->renderNodes[1].get());
    EXPECT_THAT(leaftest::values(merged->getIndices()), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ(merged->getRoot(), root.get());
    EXPECT_EQ(root->renderNodes[2].get(), fakeNode.get());
}

TEST_F(MergePassTest, FinalOrderWhenNothingMerges) {
    auto skinNode = skin();
    auto fakeNode = fake();
    // Property lists that differ keep the plain nodes apart.
    RenderNodePtr r1 = render("R1"), r2 = render("R2"), r3 = render("R3");
    model::setProperty(r2->getProperties(), model::PropertyPtr(leaftest::animatedFloat("a", 1)));
    model::setProperty(r3->getProperties(), model::PropertyPtr(leaftest::animatedFloat("b", 2)));
    add({r1, skinNode, r2, fakeNode, r3});

    model::utils::mergeRenderNodes(*root);
    EXPECT_EQ(names(), "Skin R1 R2 R3 Fake");
}

TEST_F(MergePassTest, BuiltNodesAreAppendedRenderThenOmniThenSpot) {
    auto spot = make<model::FakeSpotLightsNode>("model::FakeSpotLightsNode");
    spot->setName("Spot");
    spot->setMaterial(material);
    spot->setLights({model::FakeSpotLight{}});
    auto omni = fake();
    omni->setName("Omni");
    add({spot, omni, render("R1"), skin()});

    model::utils::mergeRenderNodes(*root);
    // R1, Omni and Spot (each a group of one) are swap-removed in that order,
    // each time moving Skin down, and appended again by kind.
    EXPECT_EQ(names(), "Skin R1 Omni Spot");
}

TEST_F(MergePassTest, SkinNumberAndAnimatedNodesAreNeverGrouped) {
    auto skin1 = make<model::SkinNode>("model::SkinNode");
    auto skin2 = make<model::SkinNode>("model::SkinNode");
    auto number1 = make<model::NumberNode>("model::NumberNode");
    auto number2 = make<model::NumberNode>("model::NumberNode");
    auto animated1 = make<model::AnimatedFakeOmniLightsNode>("model::AnimatedFakeOmniLightsNode");
    auto animated2 = make<model::AnimatedFakeOmniLightsNode>("model::AnimatedFakeOmniLightsNode");
    int k = 0;
    for (ObjectPtr<BaseRenderNode> n :
         {ObjectPtr<BaseRenderNode>(skin1), ObjectPtr<BaseRenderNode>(skin2), ObjectPtr<BaseRenderNode>(number1),
          ObjectPtr<BaseRenderNode>(number2)}) {
        n->setMaterial(material);
        static_cast<model::BaseMeshRenderNode&>(*n).addGeometry(triangle, leaftest::indices({0, 1, 2}));
        n->setName(std::to_string(k++).c_str());
        root->addRenderNode(n);
    }
    for (auto& n : {animated1, animated2}) {
        n->setMaterial(material);
        n->setLights({model::FakeOmniLight{}});
        n->setName(std::to_string(k++).c_str());
        root->addRenderNode(n);
    }
    model::utils::mergeRenderNodes(*root);
    EXPECT_EQ(names(), "0 1 2 3 4 5");
}

TEST_F(MergePassTest, ANodeListedTwiceIsGroupedOnce) {
    RenderNodePtr r1 = render("R1"), r2 = render("R2");
    add({r1, r1, r2});
    model::MergeStats stats;
    const auto groups = model::utils::groupRenderNodes(*root, stats);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_THAT(groups[0], ElementsAre(r1, r2));

    model::utils::mergeRenderNodes(*root);
    ASSERT_EQ(root->renderNodes.size(), 1u);
    auto merged = static_cast<model::RenderNode*>(root->renderNodes[0].get());
    EXPECT_EQ(merged->getVertices().getNumVertices(), 6u);
}

TEST_F(MergePassTest, GroupsKeepTheirCreationOrder) {
    MaterialPtr other = copyOf(material);
    other->name = "other";
    RenderNodePtr a1 = render("a1"), b1 = render("b1", other), a2 = render("a2"), b2 = render("b2", other);
    RenderNodePtr lines = render("lines");
    lines->getIndices() = leaftest::indices({0, 1}, 1);
    add({lines, a1, b1, a2, b2});
    model::MergeStats stats;
    const auto groups = model::utils::groupRenderNodes(*root, stats);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_THAT(groups[0], ElementsAre(lines));
    EXPECT_THAT(groups[1], ElementsAre(a1, a2));
    EXPECT_THAT(groups[2], ElementsAre(b1, b2));
}

TEST_F(MergePassTest, EqualButDistinctMaterialsAreShared) {
    MaterialPtr a2 = copyOf(material);  // equal to material, another object
    MaterialPtr b = copyOf(material);
    b->name = "B";
    RenderNodePtr p1 = render("P1"), p2 = render("P2", a2), p3 = render("P3", b), p4 = render("P4", a2);
    add({p1, p2, p3, p4});
    EXPECT_TRUE(model::utils::mergeEqualPropertiesSets(*root));
    EXPECT_THAT(materials(), ElementsAre(material.get(), material.get(), b.get(), material.get()));
    EXPECT_FALSE(model::utils::mergeEqualPropertiesSets(*root));

    // Sharing their material, P1, P2 and P4 then merge.
    model::utils::mergeRenderNodes(*root);
    EXPECT_EQ(names(), "* P3");
}

TEST_F(MergePassTest, EqualityIsNotTransitive) {
    // A and B, B and C are within the uniform tolerance; A and C are not.
    MaterialPtr a = withUniform(0.0f), b = withUniform(0.6e-5f), c = withUniform(1.2e-5f);
    add({render("A", a), render("B", b), render("C", c)});
    EXPECT_TRUE(model::utils::mergeEqualPropertiesSets(*root));
    EXPECT_THAT(materials(), ElementsAre(a.get(), a.get(), c.get()));
}

TEST_F(MergePassTest, MaterialsEqualOneWayOnlyStayApart) {
    // A's uniforms (u, u) all find an equal one in B's (u, v), not the other
    // way round: A == B holds, B == A does not.
    MaterialPtr a = copyOf(material), b = copyOf(material);
    auto* registry = model::ClassRegistry::instance();
    a->getUniforms().push_back(model::PropertyPtr(registry->createFloatProperty("u", 1.0f)));
    a->getUniforms().push_back(model::PropertyPtr(registry->createFloatProperty("u", 1.0f)));
    b->getUniforms().push_back(model::PropertyPtr(registry->createFloatProperty("u", 1.0f)));
    b->getUniforms().push_back(model::PropertyPtr(registry->createFloatProperty("v", 1.0f)));
    ASSERT_TRUE(*a == *b);
    ASSERT_FALSE(*b == *a);
    add({render("B1", b), render("A", a), render("B2", b)});
    EXPECT_FALSE(model::utils::mergeEqualPropertiesSets(*root));
    EXPECT_THAT(materials(), ElementsAre(b.get(), a.get(), b.get()));
    EXPECT_NO_THROW(model::utils::mergeRenderNodes(*root));
    EXPECT_EQ(names(), "* A");
}

TEST_F(MergePassTest, EmptyNodesGoBeforeAndAfter) {
    RenderNodePtr empty = make<model::RenderNode>("model::RenderNode");
    empty->setMaterial(material);
    empty->setName("E");
    auto shell = model::createShellNode(model::ClassRegistry::instance());
    root->addShellNode(shell);
    add({render("R1"), empty});
    model::utils::mergeRenderNodes(*root);
    EXPECT_EQ(names(), "R1");
    EXPECT_TRUE(root->shellNodes.empty());

    root->renderNodes.clear();
    root->addShellNode(shell);
    model::utils::mergeRenderNodes(*root);
    EXPECT_TRUE(root->renderNodes.empty());
    EXPECT_TRUE(root->shellNodes.empty());
}

TEST_F(MergePassTest, NodesWithoutMaterialStopThePass) {
    RenderNodePtr r1 = render("R1"), r2 = render("R2");
    r1->setMaterial({});
    r2->setMaterial({});
    add({r1, r2});
    try {
        model::utils::mergeRenderNodes(*root);
        FAIL() << "no exception";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Material of render node isn't set.");
    }
    EXPECT_EQ(names(), "R1 R2");
}


// The grouping as the merge tests define it: each node of the kind, in list
// order and once, asks the first node of every group in creation order.
template <class Node>
model::utils::NodeGroups<Node> askEveryGroup(model::RootNode& root, std::uint32_t type) {
    model::utils::NodeGroups<Node> groups;
    model::MergeStats stats;
    std::set<const BaseRenderNode*> seen;
    for (const auto& entry : root.renderNodes) {
        if (entry->getType() != type || !seen.insert(entry.get()).second) continue;
        auto* node = static_cast<Node*>(entry.get());
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.front()->canMergeWith(*node, stats); });
        if (group != groups.end())
            group->emplace_back(node);
        else
            groups.push_back({ObjectPtr<Node>(node)});
    }
    return groups;
}

// Random scenes: a tree of plain, visibility, billboard, LOD and transform
// nodes with a node outside it; render, fake omni-light and fake spot-light
// nodes with materials of which one blends with mode 1, property lists that
// differ, primitive types, positions with and without link numbers, zero,
// one or two links on any tree node or none, spot directions within and
// beyond their tolerance, and nodes listed twice.
class RandomScene {
public:
    RandomScene(model::RootNode& root, std::uint32_t seed) : m_root(root), m_rng(seed) {
        model::NodePtr top = make<model::Node>("model::Node");
        root.setRoot(top);
        // A visibility node outside the tree.
        m_controls = {top, nullptr, make<model::Node>("model::ArgVisibilityNode")};
        const char* kinds[] = {"model::Node", "model::ArgVisibilityNode", "model::BillboardNode", "model::LodNode",
                               "model::TransformNode"};
        for (int i = 0; i < 14; ++i) {
            model::NodePtr parent = m_controls[i == 0 ? 0 : below(m_controls.size())];
            if (!parent || parent == m_controls[2]) parent = top;
            model::NodePtr node = make<model::Node>(kinds[below(5)]);
            parent->insertChild(node, nullptr);
            m_controls.push_back(node);
        }
        for (int m = 0; m < 3; ++m) {
            m_materials.push_back(MaterialPtr(new model::PropertiesSet()));
            m_materials.back()->name = std::to_string(m).c_str();
        }
        m_materials[2]->blending = 1;
        m_positions[0] = leaftest::positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0});
        m_positions[1] = leaftest::positions(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
        for (int n = 0; n < 60; ++n) {
            switch (below(3)) {
                case 0: add(render()); break;
                case 1: add(omni()); break;
                default: add(spot()); break;
            }
        }
    }

private:
    std::uint32_t below(std::size_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, std::uint32_t(n) - 1)(m_rng);
    }
    model::NodePtr control() { return m_controls[below(m_controls.size())]; }
    // Zero, one (mostly) or two links.
    std::uint32_t linkCount() {
        const std::uint32_t r = below(10);
        return r == 0 ? 0 : r == 1 ? 2 : 1;
    }
    template <class N>
    void common(N& node) {
        node.setMaterial(m_materials[below(3)]);
        if (below(3) == 0)
            model::setProperty(node.getProperties(), model::PropertyPtr(leaftest::animatedFloat("a", below(2))));
    }
    void add(const ObjectPtr<BaseRenderNode>& node) {
        m_root.addRenderNode(node);
        if (below(10) == 0) m_root.renderNodes.push_back(node);
    }

    ObjectPtr<BaseRenderNode> render() {
        RenderNodePtr node = make<model::RenderNode>("model::RenderNode");
        common(*node);
        node->getVertices() = m_positions[below(4) == 0 ? 1 : 0];
        const std::uint32_t types[] = {model::PRIMITIVE_TRIANGLE_LIST, model::PRIMITIVE_TRIANGLE_LIST, 1, 4};
        node->getIndices() = leaftest::indices({0, 1, 2}, types[below(4)]);
        node->getLinks().clear();
        for (std::uint32_t i = linkCount(); i > 0; --i)
            node->getLinks().push_back({control(), below(2) == 0 ? -1 : 0, {}});
        return node;
    }
    template <class N>
    void lights(N& node) {
        common(node);
        node.setLights({typename N::LightList::value_type{}});
        node.getLinks().resize(linkCount());
        for (std::uint64_t i = 0; i < node.getNumParents(); ++i) node.setParent(i, control());
    }
    ObjectPtr<BaseRenderNode> omni() {
        auto node = make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
        lights(*node);
        return node;
    }
    ObjectPtr<BaseRenderNode> spot() {
        auto node = make<model::FakeSpotLightsNode>("model::FakeSpotLightsNode");
        lights(*node);
        const osg::Vec3f directions[] = {{0, 0, 1}, {0, 0, 1.000008f}, {0, 1, 0}};
        for (auto& link : node->getLinks()) link.direction = directions[below(3)];
        return node;
    }

    model::RootNode& m_root;
    std::mt19937 m_rng;
    std::vector<model::NodePtr> m_controls;
    std::vector<MaterialPtr> m_materials;
    model::Vertices m_positions[2];
};

TEST_F(MergePassTest, GroupsAreThoseOfAskingEveryGroup) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        auto scene = model::createRootNode(model::ClassRegistry::instance());
        const RandomScene built(*scene, seed);
        model::MergeStats stats;
        EXPECT_EQ(model::utils::groupRenderNodes(*scene, stats),
                  askEveryGroup<model::RenderNode>(*scene, model::RENDER_NODE_ID));
        EXPECT_EQ(model::utils::groupFakeOmniLightsNodes(*scene, stats),
                  askEveryGroup<model::FakeOmniLightsNode>(*scene, model::FAKE_OMNI_LIGHTS_NODE_ID));
        EXPECT_EQ(model::utils::groupFakeSpotLightsNodes(*scene, stats),
                  askEveryGroup<model::FakeSpotLightsNode>(*scene, model::FAKE_SPOT_LIGHTS_NODE_ID));
    }
}

// Nodes that refuse every other and nodes that no group takes, among nodes
// that merge: each of the first kind is a group of its own, and the others
// still find the group they belong to after them.
TEST_F(MergePassTest, NodesThatRefuseEveryOtherStandAlone) {
    model::NodePtr top = make<model::Node>("model::Node");
    root->setRoot(top);
    auto hang = [&](const char* kind) {
        model::NodePtr node = make<model::Node>(kind);
        top->insertChild(node, nullptr);
        return node;
    };
    model::NodePtr billboard = hang("model::BillboardNode");
    model::NodePtr visibility = hang("model::ArgVisibilityNode");
    model::NodePtr plain = hang("model::Node");
    MaterialPtr blended = copyOf(material);
    blended->blending = 1;
    auto on = [&](RenderNodePtr node, const model::NodePtr& control) {
        node->setParent(0, control);
        return node;
    };
    RenderNodePtr b1 = on(render("b1"), billboard), r1 = on(render("r1"), top), v1 = on(render("v1"), visibility),
                  x1 = on(render("x1", blended), top), b2 = on(render("b2"), billboard), r2 = on(render("r2"), plain),
                  x2 = on(render("x2", blended), top), v2 = on(render("v2"), visibility),
                  r3 = on(render("r3"), plain);
    add({b1, r1, v1, x1, b2, r2, x2, v2, r3});
    model::MergeStats stats;
    // A node under a billboard joins a group whose first node is not under
    // one; a group whose first node is under one takes nobody.
    EXPECT_THAT(model::utils::groupRenderNodes(*root, stats),
                ElementsAre(ElementsAre(b1), ElementsAre(r1, b2, r2, r3), ElementsAre(v1, v2), ElementsAre(x1),
                            ElementsAre(x2)));
}

}  // namespace
