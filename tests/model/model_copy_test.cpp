#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <osg/Matrixd>

#include "model/ArgVisibilityNode.h"
#include "model/FakeLightsNode.h"
#include "model/ModelCopy.h"
#include "model/support/LiveObjectCheck.h"
#include "model/support/SceneBuilder.h"

namespace {

using test::LiveObjectCheck;

// The node of model's tree named name; null when there is none.
const model::Node* find(const model::RootNode& model, const char* name) {
    const model::Node* found = nullptr;
    model::traverseNodes(model.root.get(), [&](const model::Node* n) {
        if (!found && std::string(n->getName()) == name) found = n;
        return !found;
    });
    return found;
}

// A model with a node of every category in its tree and a leaf of every
// kind hanging from it; the render node is listed twice.
struct Source {
    Source() {
        root = s.node("root");
        moved = s.transform("moved", osg::Matrixd::translate(5, 0, 0), root);
        shown = s.add<model::ArgVisibilityNode>("model::ArgVisibilityNode", "shown", moved);
        bone = s.add("model::Bone", "bone", root);
        mesh = s.render("mesh", shown, {0, 0, 0, 1, 0, 0, 0, 1, 0});
        s.model->renderNodes.push_back(mesh);
        s.light("lamp", moved);
        s.connector("hub", root);
        s.shell("hull", moved, {0, 0, 0, 1, 0, 0, 0, 1, 0});
        skin = s.skin("skin", {bone});
        auto fakes = model::createFakeOmniLightsNode(model::ClassRegistry::instance());
        fakes->setName("fakes");
        fakes->setParent(0, shown);
        fakes->setMaterial(mesh->getMaterial());
        s.model->addRenderNode(fakes);
        s.model->setName("model");
        s.model->getProperties().push_back(leaftest::animatedFloat("speed", 3));
        s.model->boundingBox = {0, 0, 0, 1, 2, 3};
        s.model->lightBox = {-1, -1, -1, 1, 1, 1};
    }

    scenetest::Scene s;
    model::NodePtr root, moved, shown, bone;
    model::RenderNodePtr mesh;
    model::ObjectPtr<model::SkinNode> skin;
};

TEST(ModelCopy, OwnTreeAndLeavesWithTheSameMaterialsPropertiesAndGeometry) {
    Source source;
    const model::RootNode& from = *source.s.model;
    const std::string shape = source.s.shape();
    const std::uint64_t before = LiveObjectCheck::liveObjects();
    {
        model::ModelCopy copy(*source.s.model);
        const model::RootNode& to = copy.root();
        // One object each: the root node, the four tree nodes and the six
        // distinct leaves (a light's properties are shared, not copied).
        EXPECT_EQ(LiveObjectCheck::liveObjects(), before + 1 + 4 + 6);
        EXPECT_EQ(scenetest::Scene::shapeOf(to), shape);
        EXPECT_EQ(to.getName(), from.getName());
        EXPECT_EQ(to.getProperties().at(0), from.getProperties().at(0));
        EXPECT_EQ(to.boundingBox, from.boundingBox);
        EXPECT_EQ(to.userBox, from.userBox);
        EXPECT_EQ(to.lightBox, from.lightBox);

        // Every node of the copy is its own, linked only to the copy's.
        model::traverseNodes(to.root.get(), [&](const model::Node* n) {
            EXPECT_NE(find(from, n->getName()), n) << n->getName();
            return true;
        });
        const auto* moved = static_cast<const model::TransformNode*>(find(to, "moved"));
        EXPECT_EQ(moved->matrix, osg::Matrixd::translate(5, 0, 0));
        ASSERT_EQ(to.renderNodes.size(), 4u);
        const auto& mesh = static_cast<const model::RenderNode&>(*to.renderNodes[0]);
        EXPECT_EQ(to.renderNodes[1], to.renderNodes[0]);  // listed twice, copied once
        EXPECT_NE(&mesh, source.mesh.get());
        EXPECT_EQ(mesh.getParent(0).get(), find(to, "shown"));
        EXPECT_EQ(mesh.getRoot(), &to);
        EXPECT_EQ(mesh.getMaterial(), source.mesh->getMaterial());
        EXPECT_TRUE(mesh.getVertices().getAttribute(model::POSITION0).data.sharesWith(
            source.mesh->getVertices().getAttribute(model::POSITION0).data));
        EXPECT_TRUE(mesh.getIndices().values.sharesWith(source.mesh->getIndices().values));
        EXPECT_EQ(to.renderNodes[2]->getParent(0).get(), find(to, "bone"));  // the skin's bone
        EXPECT_EQ(to.renderNodes[3]->getParent(0).get(), find(to, "shown"));
        EXPECT_EQ(to.lights.at(0)->getParent(0).get(), moved);
        EXPECT_EQ(to.connectors.at(0)->getParent(0).get(), to.root.get());
        EXPECT_EQ(to.shellNodes.at(0)->getParent(0).get(), moved);

        // What changes in the copy stays there.
        copy.root().renderNodes[0]->bakeTransform(0, osg::Matrixd::translate(1, 1, 1));
        copy.root().root->removeChild(copy.root().root->firstChild);
        copy.root().renderNodes.pop_back();
        copy.root().boundingBox = {};
    }
    EXPECT_EQ(LiveObjectCheck::liveObjects(), before);
    EXPECT_EQ(source.s.shape(), shape);
    EXPECT_EQ(from.renderNodes.size(), 4u);
    EXPECT_EQ(leaftest::data(source.mesh->getVertices(), model::POSITION0),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(from.boundingBox, (model::BoundingBox{0, 0, 0, 1, 2, 3}));
}

TEST(ModelCopy, LinkOutsideTheTreeIsRefused) {
    scenetest::Scene s;
    const model::NodePtr root = s.node("root");
    const model::NodePtr stray = leaftest::make<model::Node>("model::Node");
    s.render("inside", root, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    s.connector("outside", stray);
    const std::uint64_t before = LiveObjectCheck::liveObjects();
    EXPECT_THROW(model::ModelCopy copy(*s.model), std::invalid_argument);
    EXPECT_EQ(LiveObjectCheck::liveObjects(), before);
}

// A pass that fails half-way may leave nodes outside the copy's tree that
// still hold each other (a node with its children, a new node above a
// copied one); they end with the copy.
TEST(ModelCopy, PiecesLeftOutsideTheTreeEndWithTheCopy) {
    scenetest::Scene s;
    const model::NodePtr root = s.node("root");
    const model::NodePtr upper = s.node("upper", root);
    s.node("lower", upper);
    const model::NodePtr side = s.node("side", root);
    s.render("mesh", side, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::uint64_t before = LiveObjectCheck::liveObjects();
    {
        model::ModelCopy copy(*s.model);
        model::Node& top = *copy.root().root;
        const model::NodePtr upperCopy = top.firstChild;
        const model::NodePtr sideCopy = upperCopy->nextSibling;
        top.removeChild(upperCopy);
        const model::NodePtr above = leaftest::make<model::Node>("model::Node");
        top.removeChild(sideCopy);
        above->insertChild(sideCopy, nullptr);
        EXPECT_GT(LiveObjectCheck::liveObjects(), before);
    }
    EXPECT_EQ(LiveObjectCheck::liveObjects(), before);
}

}  // namespace
