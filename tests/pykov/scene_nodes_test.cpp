#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/Connector.h"
#include "model/LodNode.h"
#include "model/TmpNumberRoot.h"
#include "model/TransformNode.h"
#include "pykov/Bone.h"
#include "pykov/Lod.h"
#include "pykov/Model.h"
#include "pykov/Node.h"
#include "pykov/NumberRoot.h"
#include "pykov/Transform.h"
#include "pykov/VisibilityNode.h"

namespace {

using pykov::MatrixRows;

std::uint64_t liveCount() {
    return model::ClassRegistry::instance()->getNumAlivedObjects();
}

template <class T>
model::ObjectPtr<T> modelAs(const pykov::Node& node) {
    return model::ObjectPtr<T>(static_cast<T*>(node.getModelNode().get()));
}

const MatrixRows kTranslation = {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, {0, 0, 0, 1}};

// Each class makes its model class, named as given.
TEST(SceneNodes, EachClassMakesItsModelNodeNamed) {
    struct Case {
        std::unique_ptr<pykov::Node> node;
        std::uint32_t type;
    };
    Case cases[] = {
        {std::make_unique<pykov::Node>("plain"), model::NODE_ID},
        {std::make_unique<pykov::Transform>("plain"), model::TRANSFORM_NODE_ID},
        {std::make_unique<pykov::Transform>("plain", kTranslation), model::TRANSFORM_NODE_ID},
        {std::make_unique<pykov::Lod>("plain", std::vector<float>{}), model::LOD_NODE_ID},
        {std::make_unique<pykov::NumberRoot>("plain"), model::TMP_NUMBER_ROOT_ID},
        {std::make_unique<pykov::VisibilityNode>("plain"), model::ARG_VISIBILITY_NODE_ID},
        {std::make_unique<pykov::Bone>("plain"), model::BONE_ID},
        {std::make_unique<pykov::Bone>("plain", kTranslation), model::BONE_ID},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.node->getModelNode()->getType(), c.type);
        EXPECT_STREQ(c.node->getName(), "plain");
    }
    EXPECT_STREQ(pykov::Node("").getName(), "");
    EXPECT_STREQ(pykov::Node(nullptr).getName(), "");
}

// The script's last column is the model's last row; values widen to double.
TEST(SceneNodes, MatrixIsTransposedAndWidened) {
    const MatrixRows rows = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 0.1f}, {99, 99, 99, 99}};
    const osg::Matrixd m = pykov::toModelMatrix(rows);
    for (int r = 0; r < 4; ++r) {
        const auto& [a, b, c, d] = rows[r];
        const float row[] = {a, b, c, d};
        for (int col = 0; col < 4; ++col) EXPECT_EQ(m(col, r), static_cast<double>(row[col])) << r << "," << col;
    }
    EXPECT_EQ(m(3, 3), static_cast<double>(0.1f));

    pykov::Transform transform("t", kTranslation);
    const osg::Matrixd& local = modelAs<model::TransformNode>(transform)->matrix;
    EXPECT_EQ(local.getTrans(), osg::Vec3d(5, 6, 7));
    EXPECT_EQ(local(3, 3), 1.0);
    EXPECT_EQ(osg::Vec3d(1, 1, 1) * local, osg::Vec3d(6, 7, 8));
}

// Fewer than four rows are refused before anything changes.
TEST(SceneNodes, ShortMatrixIsRefusedUnchanged) {
    for (std::size_t rows = 0; rows < 4; ++rows) {
        const MatrixRows shortRows(kTranslation.begin(), kTranslation.begin() + rows);
        pykov::Transform transform("t", kTranslation);
        pykov::Bone bone("b", kTranslation);
        bone.setInvertedBaseBoneMatrix(kTranslation);
        try {
            transform.setMatrix(shortRows);
            ADD_FAILURE() << "accepted " << rows << " rows";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Matrix needs 4 rows, got " + std::to_string(rows) + ".");
        }
        EXPECT_THROW(bone.setMatrix(shortRows), std::invalid_argument);
        EXPECT_THROW(bone.setInvertedBaseBoneMatrix(shortRows), std::invalid_argument);
        EXPECT_THROW(pykov::Transform("x", shortRows), std::invalid_argument);
        EXPECT_EQ(modelAs<model::TransformNode>(transform)->matrix.getTrans(), osg::Vec3d(5, 6, 7));
        EXPECT_EQ(modelAs<model::Bone>(bone)->matrix.getTrans(), osg::Vec3d(5, 6, 7));
        EXPECT_EQ(modelAs<model::Bone>(bone)->getBoneMatrix().getTrans(), osg::Vec3d(5, 6, 7));
    }
}

// The local matrix and the bone matrix are set separately.
TEST(SceneNodes, BoneMatrices) {
    pykov::Bone bone("b");
    const MatrixRows inverted = {{1, 0, 0, -5}, {0, 1, 0, -6}, {0, 0, 1, -7}, {0, 0, 0, 1}};
    bone.setMatrix(kTranslation);
    bone.setInvertedBaseBoneMatrix(inverted);
    const model::ObjectPtr<model::Bone> modelBone = bone.getModelBone();
    EXPECT_EQ(modelBone.get(), bone.getModelNode().get());
    EXPECT_EQ(modelBone->matrix.getTrans(), osg::Vec3d(5, 6, 7));
    EXPECT_EQ(modelBone->getBoneMatrix().getTrans(), osg::Vec3d(-5, -6, -7));
}

TEST(SceneNodes, LodRangesAreSquaredInListOrder) {
    struct Case {
        std::vector<float> distances;
        ko::vector<model::Range> ranges;
    };
    const Case cases[] = {
        {{10, 20}, {{0, 100}, {100, 400}}},
        {{20, 10}, {{0, 400}, {400, 100}}},
        {{-3}, {{0, 9}}},
        {{0.1f}, {{0, static_cast<double>(0.1f) * static_cast<double>(0.1f)}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        pykov::Lod lod("lod", c.distances);
        EXPECT_EQ(modelAs<model::LodNode>(lod)->getRangeList(), c.ranges) << c.distances.size();
    }
}

TEST(SceneNodes, VisibilityRangesFromPoints) {
    using Points = std::vector<pykov::VisibilityPoint>;
    // The open end is the float 1.0001, widened like every other bound.
    const double openEnd = 1.000100016593933;
    ASSERT_EQ(openEnd, static_cast<double>(1.0001f));
    struct Case {
        Points points;
        ko::vector<model::Range> ranges;
    };
    const Case cases[] = {
        {{}, {}},
        {{{0.0f, 1.0f}}, {{-1.0, 1.0}}},
        {{{0.7f, 0.5f}}, {{-1.0, 1.0}}},
        {{{0.0f, 0.2f}}, {}},
        {{{0.0f, 0}, {0.25f, 1}, {0.5f, 0}, {0.75f, 1}}, {{0.25, 0.5}, {0.75, openEnd}}},
        // Opened at 2.0, never closed: 2.0 is not below 1.0001.
        {{{2.0f, 1}, {3.0f, 1}}, {}},
        // Nor is 1.0001 itself; the float just below it is.
        {{{1.0001f, 1}, {3.0f, 1}}, {}},
        {{{1.0000999f, 1}, {3.0f, 1}}, {{static_cast<double>(1.0000999f), openEnd}}},
        {{{0.1f, 1}, {0.2f, 0.9f}}, {{static_cast<double>(0.1f), openEnd}}},
        // A second visible point while open changes nothing.
        {{{0.1f, 1}, {0.3f, 1}, {0.6f, 0}}, {{static_cast<double>(0.1f), static_cast<double>(0.6f)}}},
    };
    for (const Case& c : cases) EXPECT_EQ(pykov::visibilityRanges(c.points), c.ranges) << c.points.size();
}

TEST(SceneNodes, SetArgumentsReplacesAndLetsTheModelNormalise) {
    pykov::VisibilityNode node("v");
    node.setArguments({{3, {{0.0f, 1.0f}}}, {1, {{0.0f, 0}, {0.25f, 1}, {0.5f, 0}}}, {2, {{0.0f, 0.2f}}}});
    const auto& entries = modelAs<model::ArgVisibilityNode>(node)->getRangeList();
    ASSERT_EQ(entries.size(), 2u);  // argument 2 has no range and is dropped
    EXPECT_EQ(entries[0].argument, 1u);
    EXPECT_EQ(entries[0].ranges, (ko::vector<model::Range>{{0.25, 0.5}}));
    EXPECT_EQ(entries[1].argument, 3u);
    EXPECT_EQ(entries[1].ranges, (ko::vector<model::Range>{{-1.0, 1.0}}));
    node.setArguments({});
    EXPECT_TRUE(modelAs<model::ArgVisibilityNode>(node)->hasNoRanges());
}

TEST(SceneNodes, ControlsAreConvertedAndAppended) {
    pykov::NumberRoot root("n");
    root.setControls({{2.7f, 0.5f, -3.0f, 1.0f}});
    root.setControls({{0.0f, -2.5f, 7.9f, 0.0f}, {-0.5f, 1e30f, 2147483520.0f, -1e-30f}});
    const auto& controls = modelAs<model::TmpNumberRoot>(root)->getRangeList();
    ASSERT_EQ(controls.size(), 3u);
    const model::NumberControl expected[] = {
        {2, 0.5f, -1, 1.0f}, {0, -2.5f, 7, 0.0f}, {-1, 1e30f, 2147483520, -1e-30f}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(controls[i].firstArgument, expected[i].firstArgument) << i;
        EXPECT_EQ(controls[i].firstValue, expected[i].firstValue) << i;
        EXPECT_EQ(controls[i].secondArgument, expected[i].secondArgument) << i;
        EXPECT_EQ(controls[i].secondValue, expected[i].secondValue) << i;
    }
}

// A refused list appends nothing, not even its valid leading tuples.
TEST(SceneNodes, ControlsRefuseNonFiniteAndOutOfRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        pykov::NumberControlTuple bad;
        const char* text;
    };
    const Case cases[] = {
        {{nan, 0, 0, 0}, "Non-finite value in controls."},
        {{0, inf, 0, 0}, "Non-finite value in controls."},
        {{0, 0, -inf, 0}, "Non-finite value in controls."},
        {{0, 0, 0, nan}, "Non-finite value in controls."},
        {{2147483648.0f, 0, 0, 0}, "Control value 2147483648 is outside the 32-bit range."},
        {{0, 0, 3e9f, 0}, "Control value 3000000000 is outside the 32-bit range."},
        {{-3e9f, 0, 0, 0}, "Control value -3000000000 is outside the 32-bit range."},
    };
    for (const Case& c : cases) {
        pykov::NumberRoot root("n");
        root.setControls({{1, 1, 1, 1}});
        try {
            root.setControls({{2, 2, 2, 2}, c.bad});
            ADD_FAILURE() << c.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(modelAs<model::TmpNumberRoot>(root)->getRangeList().size(), 1u) << c.text;
    }
}

TEST(SceneNodes, AddChildAppendsMovesAndReturnsTheChild) {
    pykov::Node a("a");
    pykov::Node b("b");
    pykov::Transform c("c");
    pykov::Node d("d");
    EXPECT_EQ(a.addChild(&b), &b);
    EXPECT_EQ(a.addChild(&c)->addChild(&d), &d);
    const auto names = [](const pykov::Node& n) {
        std::string s;
        for (const model::NodePtr& child : model::getChildren(n.getModelNode().get())) s += child->getName();
        return s;
    };
    EXPECT_EQ(names(a), "bc");
    EXPECT_EQ(names(c), "d");
    // A child that already has a parent moves with its subtree.
    b.addChild(&c);
    EXPECT_EQ(names(a), "b");
    EXPECT_EQ(names(b), "c");
    EXPECT_EQ(names(c), "d");
    EXPECT_EQ(d.getModelNode()->parent.get(), c.getModelNode().get());
}

// A node cannot go under itself or below one of its descendants.
TEST(SceneNodes, AddChildRefusesCycles) {
    pykov::Node a("a");
    pykov::Node b("b");
    pykov::Node c("c");
    a.addChild(&b)->addChild(&c);
    for (pykov::Node* parent : {&a, &b, &c}) {
        try {
            parent->addChild(&a);
            ADD_FAILURE() << parent->getName();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "A node can't be added under itself or one of its descendants.");
        }
    }
    EXPECT_THROW(c.addChild(&b), std::invalid_argument);
    EXPECT_THROW(c.addChild(&c), std::invalid_argument);
    EXPECT_EQ(b.getModelNode()->parent.get(), a.getModelNode().get());
    EXPECT_EQ(c.getModelNode()->parent.get(), b.getModelNode().get());
    EXPECT_FALSE(a.getModelNode()->parent);
}

// A model's root stays the root of its tree, whoever offers to take it.
TEST(SceneNodes, AddChildRefusesAModelsRoot) {
    pykov::Model model;
    pykov::Model other;
    pykov::Node* root = model.getRootTransform();
    pykov::Node inside("inside");
    root->addChild(&inside);
    pykov::Node free("free");
    for (pykov::Node* parent : {&free, &inside, other.getRootTransform()}) {
        try {
            parent->addChild(root);
            ADD_FAILURE() << parent->getName();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "A model's root node can't be added under another node.");
        }
    }
    EXPECT_FALSE(root->getModelNode()->parent);
    EXPECT_EQ(model.getModel()->root, root->getModelNode());
    // The root still takes children, and another model's root is no different.
    EXPECT_EQ(root->addChild(&free), &free);
    EXPECT_THROW(root->addChild(other.getRootTransform()), std::invalid_argument);
}

// A parentless tree that nothing else holds ends with its last holder.
TEST(TreeRelease, DroppedTreeEndsWhole) {
    const std::uint64_t before = liveCount();
    {
        auto a = std::make_unique<pykov::Node>("a");
        pykov::Node b("b");
        pykov::Node c("c");
        a->addChild(&b)->addChild(&c);
        EXPECT_EQ(liveCount(), before + 3);
        // A descendant's holder keeps it and its subtree, detached.
        a.reset();
        EXPECT_EQ(liveCount(), before + 2);
        EXPECT_FALSE(b.getModelNode()->parent);
        EXPECT_EQ(c.getModelNode()->parent.get(), b.getModelNode().get());
    }
    EXPECT_EQ(liveCount(), before);
}

// Nodes below the dropped one lose their links unless a node object still
// holds them: a node that only a leaf or a reference holds can never be put
// into a tree again, so its subtree is taken apart as well; otherwise the
// links would keep that subtree alive after the leaf lets go.
TEST(TreeRelease, OnlyDescendantsWithObjectsKeepTheirSubtrees) {
    const std::uint64_t before = liveCount();
    {
        const model::ObjectPtr<model::Connector> leaf =
            model::createAs<model::Connector>(model::ClassRegistry::instance(), "model::Connector");
        model::NodePtr kept;
        model::NodePtr held;
        pykov::Node q("q");
        pykov::Node qq("qq");
        {
            pykov::Node top("top");
            // top - x - y - z - zz, top - w, top - q - qq; z is held by a leaf
            // link, w and zz by references, q by its live object.
            auto x = std::make_unique<pykov::Node>("x");
            auto y = std::make_unique<pykov::Node>("y");
            auto z = std::make_unique<pykov::Node>("z");
            auto zz = std::make_unique<pykov::Node>("zz");
            auto w = std::make_unique<pykov::Node>("w");
            top.addChild(x.get())->addChild(y.get())->addChild(z.get())->addChild(zz.get());
            top.addChild(w.get());
            top.addChild(&q)->addChild(&qq);
            leaf->setParent(0, z->getModelNode());
            held = w->getModelNode();
            kept = zz->getModelNode();
            x.reset();
            y.reset();
            z.reset();
            zz.reset();
            w.reset();
            EXPECT_EQ(liveCount(), before + 9);
        }
        // top, x and y are gone; z, zz and w remain, each without links; q keeps qq.
        EXPECT_EQ(liveCount(), before + 6);
        model::NodePtr z = leaf->getParent(0);
        EXPECT_FALSE(z->parent);
        EXPECT_FALSE(z->firstChild);
        EXPECT_FALSE(kept->parent);
        EXPECT_FALSE(held->parent);
        EXPECT_FALSE(held->nextSibling);
        EXPECT_FALSE(held->prevSibling);
        EXPECT_FALSE(q.getModelNode()->parent);
        EXPECT_EQ(qq.getModelNode()->parent.get(), q.getModelNode().get());
        // The leaf lets go of z: it ends with nothing left to take apart.
        z = nullptr;
        leaf->setParent(0, nullptr);
        EXPECT_EQ(liveCount(), before + 5);  // the leaf, w, zz, q and qq
    }
    EXPECT_EQ(liveCount(), before);
}

// A node with a parent is left as it is; a parentless one whose object ends
// is taken apart even while something else still holds it.
TEST(TreeRelease, NodeInATreeIsKeptAndAHeldOneTakenApart) {
    const std::uint64_t before = liveCount();
    {
        pykov::Node root("root");
        auto child = std::make_unique<pykov::Node>("child");
        pykov::Node grandchild("grandchild");
        root.addChild(child.get())->addChild(&grandchild);
        child.reset();  // in root's tree: nothing is taken apart
        EXPECT_EQ(liveCount(), before + 3);
        EXPECT_EQ(grandchild.getModelNode()->parent->parent.get(), root.getModelNode().get());

        auto other = std::make_unique<pykov::Node>("other");
        pykov::Node below("below");
        other->addChild(&below);
        model::NodePtr keep = other->getModelNode();
        other.reset();  // keep still holds the node, but not its links
        EXPECT_FALSE(below.getModelNode()->parent);
        EXPECT_FALSE(keep->firstChild);
        EXPECT_EQ(liveCount(), before + 5);
        keep = nullptr;
        EXPECT_EQ(liveCount(), before + 4);
    }
    EXPECT_EQ(liveCount(), before);
}

// A model that ends takes its tree apart: each node whose object still
// lives leaves with its subtree whole, children whose objects have ended
// included; the rest ends with the model.
TEST(TreeRelease, ModelThatEndsLeavesTheSubtreesOfLiveObjectsWhole) {
    const std::uint64_t before = liveCount();
    {
        pykov::Node body("body");
        pykov::Node lowest("lowest");
        {
            pykov::Model model;
            auto dropped = std::make_unique<pykov::Transform>("dropped");
            auto wheel = std::make_unique<pykov::Transform>("wheel");
            model.getRootTransform()->addChild(dropped.get())->addChild(&body)->addChild(wheel.get())->addChild(&lowest);
            dropped.reset();
            wheel.reset();
            EXPECT_EQ(liveCount(), before + 6);  // the model, its root, dropped, body, wheel, lowest
        }
        EXPECT_EQ(liveCount(), before + 3);
        EXPECT_FALSE(body.getModelNode()->parent);
        const model::NodePtr wheel = body.getModelNode()->firstChild;
        ASSERT_TRUE(wheel);
        EXPECT_STREQ(wheel->getName(), "wheel");
        EXPECT_EQ(lowest.getModelNode()->parent.get(), wheel.get());
    }
    EXPECT_EQ(liveCount(), before);
}

}  // namespace

namespace {

// A node object's model node keeps its subtree while the object lives; a
// copy of that model node does not.
TEST(SceneNodes, ModelNodeKeepsItsSubtreeWhileItsObjectLives) {
    model::NodePtr kept;
    {
        pykov::Transform transform("t");
        kept = transform.getModelNode();
        EXPECT_TRUE(kept->keepsSubtree());
        const model::ObjectPtr<model::INode> copy = kept->clone();
        ASSERT_TRUE(copy);
        EXPECT_FALSE(static_cast<model::Node*>(copy.get())->keepsSubtree());
    }
    EXPECT_FALSE(kept->keepsSubtree());
}

}  // namespace
