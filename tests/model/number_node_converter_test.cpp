// Digit render nodes under a TmpNumberRoot becoming number nodes.

#include "model/utils/NumberNodeConverter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ko/Exception.h"
#include "model/SkinNode.h"
#include "model/TmpNumberRoot.h"
#include "model/support/LeafHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::data;
using leaftest::make;
using leaftest::values;
using model::NodePtr;
using model::RenderNodePtr;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using NumberRootPtr = model::ObjectPtr<model::TmpNumberRoot>;

// r
// +- p
//    +- num (TmpNumberRoot, two control records)
//    +- other
class NumberConverterTest : public testing::Test {
public:  // the cases of the refusal table build through a reference to the fixture
    model::ObjectPtr<model::RootNode> root = model::createRootNode(model::ClassRegistry::instance());
    NodePtr r = treetest::make("model::Node", "r"), p = treetest::make("model::Node", "p"),
            other = treetest::make("model::Node", "other");
    NumberRootPtr num = numberRoot("num", 2);
    model::Vertices triangle = leaftest::positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0});
    model::Vertices quad = leaftest::positions(4, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0});
    model::MaterialPtr material = leaftest::materialFor(triangle);

    void SetUp() override {
        root->setRoot(r);
        r->insertChild(p, nullptr);
        p->insertChild(num, nullptr);
        p->insertChild(other, nullptr);
    }

    NumberRootPtr numberRoot(const char* name, std::size_t controls) {
        NumberRootPtr n = treetest::make<model::TmpNumberRoot>("model::TmpNumberRoot", name);
        for (std::size_t i = 0; i < controls; ++i)
            n->getRangeList().push_back({std::int32_t(i + 1), 0.5f, -1, 0.0f});
        return n;
    }

    // A render node of the model with one triangle (or quad) hanging on control.
    template <class T = model::RenderNode>
    model::ObjectPtr<T> digit(const NodePtr& control, const char* className = "model::RenderNode", bool isQuad = false,
                              model::MaterialPtr m = {}) {
        auto n = make<T>(className);
        n->setMaterial(m ? m : material);
        if (isQuad)
            n->addGeometry(quad, leaftest::indices({0, 1, 2, 2, 3, 0}));
        else
            n->addGeometry(triangle, leaftest::indices({0, 1, 2}));
        n->setName(className);
        n->setParent(0, control);
        root->addRenderNode(n);
        return n;
    }
    RenderNodePtr quadDigit(const NodePtr& control) { return digit(control, "model::RenderNode", true); }

    std::vector<const model::BaseRenderNode*> list() const {
        std::vector<const model::BaseRenderNode*> out;
        for (const auto& n : root->renderNodes) out.push_back(n.get());
        return out;
    }
    const model::NumberNode& numberAt(std::size_t i) const {
        return dynamic_cast<const model::NumberNode&>(*root->renderNodes.at(i));
    }
};

TEST_F(NumberConverterTest, NothingToConvert) {
    // A TmpNumberRoot without digits, a render node on a plain node and one whose link 0 is null.
    num->insertChild(treetest::make("model::Node", "below"), nullptr);
    digit(other);
    auto unlinked = digit(NodePtr());
    const auto before = list();
    EXPECT_FALSE(model::numberNodeConverter(*root));
    EXPECT_EQ(list(), before);
    EXPECT_EQ(num->parent, p);
    EXPECT_TRUE(num->firstChild);
    EXPECT_EQ(unlinked->getParent(0), NodePtr());
}

TEST_F(NumberConverterTest, DigitsBecomeOneNumberNode) {
    RenderNodePtr d0 = quadDigit(num);
    RenderNodePtr plain = digit(other);
    RenderNodePtr d1 = digit(num);
    ASSERT_TRUE(model::numberNodeConverter(*root));

    // [d0 plain d1 N]: N takes d0's place, d1 was last.
    ASSERT_EQ(root->renderNodes.size(), 2u);
    EXPECT_EQ(root->renderNodes[1], plain);
    const model::NumberNode& number = numberAt(0);
    EXPECT_EQ(number.getType(), model::NUMBER_NODE_ID);
    EXPECT_EQ(number.getRoot(), root.get());
    ASSERT_EQ(number.getNumParents(), 1u);
    EXPECT_EQ(number.getParent(0), p);
    EXPECT_THAT(data(number.getVertices(), model::COLOR1), ElementsAre(0, 0, 0, 0, 1, 1, 1));
    EXPECT_THAT(values(number.getIndices()), ElementsAre(0, 1, 2, 2, 3, 0, 4, 5, 6));
    EXPECT_EQ(number.getMaterial()->vertexFormat[model::COLOR1], 1);
    ASSERT_EQ(number.getControls().size(), 1u);
    ASSERT_EQ(number.getControls()[0].size(), 2u);
    EXPECT_EQ(number.getControls()[0][1].firstArgument, 2);

    // The TmpNumberRoot is out of the tree and otherwise untouched.
    EXPECT_EQ(num->parent, NodePtr());
    EXPECT_STREQ(num->getName(), "num");
    EXPECT_EQ(treetest::names(model::getAncestors(other.get())), "other p r");
    EXPECT_EQ(p->firstChild, other);
    // The digits keep their link to it.
    EXPECT_EQ(d0->getParent(0), NodePtr(num));
}

TEST_F(NumberConverterTest, OneNumberNodePerTmpNumberRootAndMaterial) {
    NumberRootPtr second = numberRoot("second", 1);
    other->insertChild(second, nullptr);
    const model::MaterialPtr otherMaterial = leaftest::materialFor(triangle);  // equal, but another object

    RenderNodePtr a0 = digit(num);
    RenderNodePtr b0 = digit(num, "model::RenderNode", true, otherMaterial);
    RenderNodePtr c0 = digit(second, "model::RenderNode", true);
    RenderNodePtr a1 = digit(num, "model::RenderNode", true);
    RenderNodePtr b1 = digit(num, "model::RenderNode", false, otherMaterial);
    ASSERT_TRUE(model::numberNodeConverter(*root));

    // Appended in first-met order (num/material, num/otherMaterial, second),
    // then the digits are swap-removed in list order:
    // [a0 b0 c0 a1 b1 N1 N2 N3] -> [N3 b0 c0 a1 b1 N1 N2] -> [N3 N2 c0 a1 b1 N1]
    // -> [N3 N2 N1 a1 b1] -> [N3 N2 N1 b1] -> [N3 N2 N1].
    ASSERT_EQ(root->renderNodes.size(), 3u);
    struct Expect {
        const model::Node* parent;
        std::vector<float> digitNumbers;
        std::size_t controls;
    } expected[] = {{other.get(), {0, 0, 0, 0}, 1}, {p.get(), {0, 0, 0, 0, 1, 1, 1}, 2}, {p.get(), {0, 0, 0, 1, 1, 1, 1}, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        const model::NumberNode& n = numberAt(i);
        EXPECT_EQ(n.getParent(0).get(), expected[i].parent) << i;
        EXPECT_THAT(data(n.getVertices(), model::COLOR1), ElementsAreArray(expected[i].digitNumbers)) << i;
        EXPECT_EQ(n.getControls().at(0).size(), expected[i].controls) << i;
    }
    EXPECT_NE(numberAt(1).getMaterial(), numberAt(2).getMaterial());
    EXPECT_EQ(second->parent, NodePtr());
    EXPECT_EQ(num->parent, NodePtr());
}

TEST_F(NumberConverterTest, NumberRootBelowAnotherKeepsItsNumberNode) {
    // The outer TmpNumberRoot has no digits; the number node made for the
    // inner one hangs on it and stays in the model.
    NumberRootPtr inner = numberRoot("inner", 1);
    num->insertChild(inner, nullptr);
    digit(inner);
    ASSERT_TRUE(model::numberNodeConverter(*root));
    ASSERT_EQ(root->renderNodes.size(), 1u);
    EXPECT_EQ(numberAt(0).getParent(0), NodePtr(num));
    EXPECT_EQ(inner->parent, NodePtr());
    EXPECT_EQ(num->parent, p);
    EXPECT_FALSE(num->firstChild);
}

// A level-of-detail node keeps the number and order of its children: the
// TmpNumberRoot's place goes to a plain node of its name, on which the
// number node hangs. A TmpNumberRoot under a plain node is only taken out.
TEST_F(NumberConverterTest, NumberRootUnderALodKeepsTheLevels) {
    NodePtr lod = treetest::make("model::LodNode", "lod");
    r->insertChild(lod, nullptr);
    lod->insertChild(treetest::make("model::Node", "near"), nullptr);
    NumberRootPtr level = numberRoot("level", 1);
    lod->insertChild(level, nullptr);
    lod->insertChild(treetest::make("model::Node", "far"), nullptr);
    digit(level);
    digit(num);
    digit(num);
    ASSERT_TRUE(model::numberNodeConverter(*root));

    std::string children;
    for (const NodePtr& c : model::getChildren(lod.get())) children += std::string(c->getName()) + " ";
    EXPECT_EQ(children, "near level far ");
    const NodePtr holder = model::getChildren(lod.get())[1];
    EXPECT_EQ(holder->getType(), model::NODE_ID);
    EXPECT_FALSE(holder->firstChild);
    EXPECT_EQ(level->parent, NodePtr());
    EXPECT_EQ(num->parent, NodePtr());
    EXPECT_EQ(p->firstChild, other);

    // [dL dN dN NL NN] -> [NN dN dN NL] -> [NN NL dN] -> [NN NL].
    ASSERT_EQ(root->renderNodes.size(), 2u);
    EXPECT_EQ(numberAt(0).getParent(0), p);
    EXPECT_EQ(numberAt(1).getParent(0), holder);
}

TEST_F(NumberConverterTest, RefusalsLeaveTheModelUnchanged) {
    struct Case {
        const char* what;
        std::function<void(NumberConverterTest&)> build;
        const char* message;
    };
    const Case cases[] = {
        {"skin node on the number root",
         [](NumberConverterTest& t) {
             auto skin = make<model::SkinNode>("model::SkinNode");
             skin->resizeBones(1);
             auto bone = treetest::make("model::Bone", "bone");
             t.num->insertChild(bone, nullptr);
             skin->setParent(0, bone);
             t.root->addRenderNode(skin);
         },
         "Only render nodes can be digits."},
        {"number node on the number root",
         [](NumberConverterTest& t) { t.digit<model::NumberNode>(t.num, "model::NumberNode"); },
         "Only render nodes can be digits."},
        {"digit below the number root",
         [](NumberConverterTest& t) {
             auto below = treetest::make("model::Node", "below");
             t.num->insertChild(below, nullptr);
             t.digit(below);
         },
         "TmpNumberRoot must be childfree."},
        {"number root with a child",
         [](NumberConverterTest& t) {
             t.num->insertChild(treetest::make("model::Node", "below"), nullptr);
             t.digit(t.num);
         },
         "TmpNumberRoot must be childfree."},
        {"digit with two links",
         [](NumberConverterTest& t) {
             auto d = t.digit(t.num);
             d->getLinks().push_back(d->getLinks().front());
         },
         "Number of control nodes must be == 1."},
        {"number root without parent",
         [](NumberConverterTest& t) {
             auto top = t.numberRoot("top", 1);
             t.digit(top);
         },
         "TmpNumberRoot must have a parent."},
        {"more digits than control records",
         [](NumberConverterTest& t) {
             for (int i = 0; i < 3; ++i) t.digit(t.num);
         },
         "Can't merge digits."},
        {"second material short of digits, after a complete first",
         [](NumberConverterTest& t) {
             t.digit(t.num);
             t.digit(t.num);
             t.digit(t.num, "model::RenderNode", false, leaftest::materialFor(t.triangle));
         },
         "Can't merge digits."},
        {"first offending digit decides",
         [](NumberConverterTest& t) {
             auto d = t.digit(t.num);
             d->getLinks().push_back(d->getLinks().front());
             t.digit<model::NumberNode>(t.num, "model::NumberNode");
         },
         "Number of control nodes must be == 1."},
    };
    for (const Case& c : cases) {
        root->renderNodes.clear();
        c.build(*this);
        const auto before = list();
        try {
            model::numberNodeConverter(*root);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        EXPECT_EQ(list(), before) << c.what;
        EXPECT_EQ(num->parent, p) << c.what;
        while (num->firstChild) num->removeChild(num->firstChild);
    }
}

TEST_F(NumberConverterTest, RenderNodeWithoutLinks) {
    auto d = digit(num);
    d->getLinks().clear();
    try {
        model::numberNodeConverter(*root);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
}

}  // namespace
