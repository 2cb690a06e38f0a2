// Render-node merging: shared materials, the groups of the three node kinds,
// and the order in which the pass leaves the render-node list.

#include "model/utils/MergeRenderNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ko/Exception.h"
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

}  // namespace
