// The transform-tree pass: the tree each small model ends with, the geometry
// the moved transforms end in, the removed nodes, and the world positions of
// every leaf kept through random trees.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <osg/Matrixd>
#include <osg/Quat>

#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/LodNode.h"
#include "model/support/LiveObjectCheck.h"
#include "model/support/MapArguments.h"
#include "model/support/SceneBuilder.h"
#include "model/utils/OptimizeTransformations.h"

namespace {

using model::NodePtr;
using osg::Matrixd;
using scenetest::Scene;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Three points of three components each, with no link numbers. Their mixed coordinates make scale
// and translation visible.
const std::vector<float> kTriangle = {1, 2, 3, -1, 0, 4, 0.5f, -2, 0};

// The flattened POSITION0 data of the node, three floats per vertex.
std::vector<float> positions(const model::BaseMeshRenderNode& node) {
    return leaftest::data(node.getVertices(), model::POSITION0);
}

// kTriangle with every point p replaced by p * m, in single precision.
std::vector<float> moved(const Matrixd& m) {
    std::vector<float> out;
    for (std::size_t i = 0; i < kTriangle.size(); i += 3) {
        // osg multiplies a row vector on the left, so translate(1, 2, 3) takes the first point (1,
        // 2, 3) to (2, 4, 6).
        const osg::Vec3d p = osg::Vec3d(kTriangle[i], kTriangle[i + 1], kTriangle[i + 2]) * m;
        out.insert(out.end(), {float(p.x()), float(p.y()), float(p.z())});
    }
    return out;
}

// The node holds one entry on argument 0, with the range 0 to 1 only when withRange is set. The
// cases show that an entry without ranges is removed like a node with no entries.
model::ObjectPtr<model::ArgVisibilityNode> visibility(Scene& s, const char* name, const NodePtr& parent,
                                                      bool withRange) {
    auto v = s.add<model::ArgVisibilityNode>("model::ArgVisibilityNode", name, parent);
    model::VisibilityEntry entry;
    entry.argument = 0;
    if (withRange) entry.ranges.push_back({0.0, 1.0});
    v->setRanges({entry});
    return v;
}

// Channels of every kind, none holding a key.
template <class T>
void addEmptyChannels(T& node) {
    // Channels on arguments 3, 4 and 5 that hold no keys. The cases show a node holding only these
    // counts as keyless.
    node.setPositionChannels({model::PositionChannel{3, {}}});
    node.setRotationChannels({model::RotationChannel{4, {}}});
    node.setScaleChannels({model::ScaleChannel{5, {}, {}}});
}

// An animation node whose position follows argument 0.
model::ObjectPtr<model::ArgAnimationNode> animated(Scene& s, const char* name, const NodePtr& parent) {
    auto a = s.add<model::ArgAnimationNode>("model::ArgAnimationNode", name, parent);
    // Two keys on argument 0 make the position change with the argument, so the cases use this
    // node as one the pass keeps.
    a->setPositionChannels({model::PositionChannel{0, {{0.0, {0, 0, 0}}, {1.0, {1, 0, 0}}}}});
    return a;
}

// Shapes are written as Scene::shape prints them: a kind letter and a name, leaves in brackets
// with "#1" for a second link, and children in parentheses.
struct TreeCase {
    const char* name;
    void (*build)(Scene&);
    const char* before;
    const char* after;
    // Original names of the test's nodes that end outside the tree, in the order made.
    const char* removed;
};

// A non-identity translation, so it is visible in baked geometry or in a transform that stays.
const Matrixd kMove = Matrixd::translate(1, 2, 3);

const TreeCase kTreeCases[] = {
    {"PlainRootAlone", [](Scene& s) { s.node("root"); }, "N:root", "N:root", ""},
    {"IdentityTransformRemoved",
     [](Scene& s) {
         Matrixd nearlyIdentity;
         // An offset of 5e-6 still counts as identity: the case expects the transform to be
         // removed.
         nearlyIdentity(3, 0) = 5e-6;
         s.render("r1", s.transform("id", nearlyIdentity, s.node("root")), kTriangle);
     },
     "N:root(T:id[r1])", "N:root[r1]", "id"},
    {"IdentityTransformAtTheRootBecomesThePlainRoot",
     [](Scene& s) { s.render("r1", s.node("a", s.transform("top", Matrixd())), kTriangle); },
     "T:top(N:a[r1])", "N:top[r1]", "top a"},
    {"TransformAtTheRootStopsEveryMove",
     [](Scene& s) { s.render("r1", s.transform("inner", kMove, s.transform("top", kMove)), kTriangle); },
     "T:top(T:inner[r1])", "T:top(T:inner[r1])", ""},
    {"ChainOfTranslationsBakedIntoTheGeometry",
     [](Scene& s) {
         // t1 scales and t2 translates beneath it. Both are removed and r1 ends under the root.
         // The baked numbers are checked in ChainOfTransformsIsBakedOnceFromTheProduct.
         auto t1 = s.transform("t1", Matrixd::scale(2, 2, 2), s.node("root"));
         s.render("r1", s.transform("t2", Matrixd::translate(1, 0, 0), t1), kTriangle);
     },
     "N:root(T:t1(T:t2[r1]))", "N:root[r1]", "t1 t2"},
    {"LightAndConnectorKeepTheirTransform",
     [](Scene& s) {
         // The light and the connector keep t. Only r1 leaves it and ends under the root.
         auto t = s.transform("t", kMove, s.node("root"));
         s.connector("plug", t);
         s.light("lamp", t);
         s.render("r1", t, kTriangle);
     },
     "N:root(T:t[plug,lamp,r1])", "N:root[r1](T:t[plug,lamp])", ""},
    {"RefusedLinkKeepsTheChildrenWhereTheyAre",
     [](Scene& s) {
         // r2 sits under an animation node that stays. With the lamp also under t, t is kept and
         // only r1 moves to the root.
         auto t = s.transform("t", kMove, s.node("root"));
         s.light("lamp", t);
         s.render("r1", t, kTriangle);
         s.render("r2", animated(s, "a", t), kTriangle);
     },
     "N:root(T:t[lamp,r1](A:a[r2]))", "N:root[r1](T:t[lamp](A:a[r2]))", ""},
    {"TransformAboveBonesStays",
     [](Scene& s) {
         auto t = s.transform("t", kMove, s.node("root"));
         // A transform above bones stays, together with the skin's two links.
         auto b1 = s.add("model::Bone", "b1", t);
         auto b2 = s.add("model::Bone", "b2", t);
         s.skin("skin", {b1, b2});
     },
     "N:root(T:t(B:b1[skin] B:b2[skin#1]))", "N:root(T:t(B:b1[skin] B:b2[skin#1]))", ""},
    {"TransformAboveBillboardAndNumberRootStays",
     [](Scene& s) {
         auto t = s.transform("t", kMove, s.node("root"));
         // The billboard and the number root both keep the transform above them.
         s.render("r1", s.add("model::BillboardNode", "bb", t), kTriangle);
         s.render("d1", s.add("model::TmpNumberRoot", "num", t), kTriangle);
     },
     "N:root(T:t(W:bb[r1] R:num[d1]))", "N:root(T:t(W:bb[r1] R:num[d1]))", ""},
    {"LodStopsTheMovesAfterIt",
     [](Scene& s) {
         auto root = s.node("root");
         // t0 comes before the LOD and is baked. t1 under the LOD and t2 after it stay.
         s.render("r0", s.transform("t0", kMove, root), kTriangle);
         s.render("r1", s.transform("t1", kMove, s.add("model::LodNode", "lod", root)), kTriangle);
         s.render("r2", s.transform("t2", kMove, root), kTriangle);
     },
     "N:root(T:t0[r0] L:lod(T:t1[r1]) T:t2[r2])", "N:root[r0](L:lod(T:t1[r1]) T:t2[r2])", "t0"},
    {"LodChildrenKeepTheirNumberAndOrder",
     [](Scene& s) {
         auto lod = s.add("model::LodNode", "lod", s.node("root"));
         // Under a LOD, the identity transform and the rangeless visibility node become plain
         // nodes with their names. The LOD keeps three children in order, while the replaced
         // objects are listed as removed.
         s.node("a", lod);
         s.transform("id", Matrixd(), lod);
         visibility(s, "v", lod, false);
     },
     "N:root(L:lod(N:a T:id V:v))", "N:root(L:lod(N:a N:id N:v))", "id v"},
    {"VisibilityWithoutRangesRemoved",
     [](Scene& s) {
         auto root = s.node("root");
         // "hidden" has an entry without ranges and "none" has no entry. Both are removed, their
         // leaves go to the root, and only "shown" stays.
         s.render("r1", visibility(s, "hidden", root, false), kTriangle);
         s.render("r2", visibility(s, "shown", root, true), kTriangle);
         s.render("r3", s.add("model::ArgVisibilityNode", "none", root), kTriangle);
     },
     "N:root(V:hidden[r1] V:shown[r2] V:none[r3])", "N:root[r1,r3](V:shown[r2])", "hidden none"},
    {"KeylessAnimationNodes",
     [](Scene& s) {
         auto root = s.node("root");
         // "still" has empty channels and "offset" has a static position but no channels. Both are
         // baked away, while "animated" stays.
         auto still = s.add<model::ArgAnimationNode>("model::ArgAnimationNode", "still", root);
         addEmptyChannels(*still);
         s.render("r1", still, kTriangle);
         auto offset = s.add<model::ArgAnimationNode>("model::ArgAnimationNode", "offset", root);
         offset->position.set(1, 2, 3);
         s.render("r2", offset, kTriangle);
         s.render("r3", animated(s, "animated", root), kTriangle);
     },
     "N:root(A:still[r1] A:offset[r2] A:animated[r3])", "N:root[r1,r2](A:animated[r3])", "still offset"},
    {"KeylessAnimatedBoneBecomesABone",
     [](Scene& s) {
         auto root = s.node("root");
         auto still = s.add<model::ArgAnimatedBone>("model::ArgAnimatedBone", "still", root);
         addEmptyChannels(*still);
         auto animated = s.add<model::ArgAnimatedBone>("model::ArgAnimatedBone", "animated", root);
         // A single rotation key is enough for this bone to stay animated, while the keyless bone
         // becomes a plain bone.
         animated->setRotationChannels({model::RotationChannel{1, {{0.0, osg::Quat()}}}});
         s.skin("skin", {still, animated});
     },
     "N:root(AB:still[skin] AB:animated[skin#1])", "N:root(B:still[skin] AB:animated[skin#1])", "still"},
    {"ChainOfDeadEndsRemoved",
     [](Scene& s) {
         auto root = s.node("root");
         // The chain a, b, c holds no leaf, so it is removed as a whole, even the ranged
         // visibility node. The LOD with a leaf is kept.
         auto a = s.add("model::Bone", "a", root);
         visibility(s, "c", s.add("model::BillboardNode", "b", a), true);
         s.render("r1", s.add("model::LodNode", "kept", root), kTriangle);
     },
     "N:root(B:a(W:b(V:c)) L:kept[r1])", "N:root(L:kept[r1])", "a b c"},
    {"TransformPushedBelowAVisibilityNode",
     [](Scene& s) { s.render("r1", visibility(s, "v", s.transform("t", kMove, s.node("root")), true), kTriangle); },
     "N:root(T:t(V:v[r1]))", "N:root(V:v[r1])", "t"},
    {"TransformPushedIntoAnAnimationNode",
     [](Scene& s) { s.render("r1", animated(s, "a", s.transform("t", kMove, s.node("root"))), kTriangle); },
     "N:root(T:t(A:a[r1]))", "N:root(A:a[r1])", "t"},
    {"ShellAndSegmentsGeometryTakesTheTransform",
     [](Scene& s) {
         // Shell and segment geometry take the transform the same way render geometry does.
         auto t = s.transform("t", kMove, s.node("root"));
         s.shell("hull", t, kTriangle);
         auto seg = leaftest::make<model::SegmentsNode>("model::SegmentsNode");
         seg->setName("edges");
         seg->setParent(0, t);
         s.model->addShellNode(seg);
     },
     "N:root(T:t[hull,edges])", "N:root[hull,edges]", "t"},
};

class TreeShapes : public ::testing::TestWithParam<TreeCase> {};

// The shape is checked before the pass. Every node the test made must then either stay in the tree
// with its name, or be detached, childless and renamed. The removed names are joined in the order
// the nodes were made.
TEST_P(TreeShapes, TreeAfterThePass) {
    const TreeCase& c = GetParam();
    Scene s;
    c.build(s);
    ASSERT_EQ(s.shape(), c.before);
    // Names are read before the pass because removed nodes are renamed "_DELETED_".
    std::map<const model::Node*, std::string> names;
    for (const NodePtr& n : s.made) names[n.get()] = n->getName();

    model::optimizeTransformations(s.model.get());

    EXPECT_EQ(s.shape(), c.after);
    std::string removed;
    for (const NodePtr& n : s.made) {
        if (s.inTree(n.get())) {
            EXPECT_EQ(n->getName(), names[n.get()]) << "a node left in the tree keeps its name";
            continue;
        }
        EXPECT_STREQ(n->getName(), "_DELETED_") << names[n.get()];
        EXPECT_FALSE(n->parent) << names[n.get()];
        EXPECT_FALSE(n->firstChild) << names[n.get()];
        removed += (removed.empty() ? "" : " ") + names[n.get()];
    }
    EXPECT_EQ(removed, c.removed);
}

// Each case's name becomes its test name suffix.
INSTANTIATE_TEST_SUITE_P(Cases, TreeShapes, ::testing::ValuesIn(kTreeCases),
                         [](const ::testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

// t2 is below t1, so the product is translate then scale. The first point becomes ((1, 2, 3) + (1,
// 0, 0)) * 2 = (4, 4, 6).
TEST(OptimizeTransformations, ChainOfTransformsIsBakedOnceFromTheProduct) {
    Scene s;
    auto t1 = s.transform("t1", Matrixd::scale(2, 2, 2), s.node("root"));
    auto t2 = s.transform("t2", Matrixd::translate(1, 0, 0), t1);
    auto r1 = s.render("r1", t2, kTriangle);
    model::optimizeTransformations(s.model.get());
    // (p + (1, 0, 0)) * 2
    EXPECT_THAT(positions(*r1), ElementsAre(4, 4, 6, 0, 0, 8, 3, -4, 0));
    EXPECT_EQ(r1->getParent(0), s.model->root);
}

TEST(OptimizeTransformations, RefusingLeavesKeepTheTransformAndTheOthersAreBaked) {
    Scene s;
    auto t = s.transform("t", kMove, s.node("root"));
    auto lamp = s.light("lamp", t);
    auto r1 = s.render("r1", t, kTriangle);
    model::optimizeTransformations(s.model.get());
    EXPECT_THAT(positions(*r1), ElementsAreArray(moved(kMove)));
    // The lamp keeps t under it, so t keeps its matrix unchanged.
    EXPECT_EQ(t->matrix, kMove);
    EXPECT_EQ(lamp->getParent(0), NodePtr(t));
}

// A matrix that scales an axis to nothing has no normal matrix: it is baked
// into no leaf, so no normal or direction is flattened to zero; its leaves
// stay under it, pushed down or not, and keep their geometry.
TEST(OptimizeTransformations, FlatTransformsAreNotBaked) {
    // Z is scaled to zero first, then the point is moved by kMove.
    const Matrixd flat = Matrixd::scale(1, 1, 0) * kMove;
    Scene s;
    auto root = s.node("root");
    auto t = s.transform("t", flat, root);
    model::Vertices v = leaftest::vertices({{model::POSITION0, 3, kTriangle}, {model::NORMAL0, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1}}});
    auto r1 = leaftest::make<model::RenderNode>("model::RenderNode");
    r1->setName("r1");
    r1->setMaterial(leaftest::materialFor(v));
    r1->setGeometry(v, leaftest::indices({0, 1, 2}), {scenetest::linkTo(t)});
    s.model->addRenderNode(r1);
    s.shell("hull", t, kTriangle);
    // Without links of its own it is pushed into the child transform, whose
    // product is then as flat.
    auto above = s.transform("above", flat, root);
    // "above" has no links of its own and is removed into "below". below's matrix becomes its own
    // matrix times above's, kMove * flat.
    auto below = s.transform("below", kMove, above);
    s.render("r2", below, kTriangle);

    model::optimizeTransformations(s.model.get());
    EXPECT_EQ(s.shape(), "N:root(T:t[hull,r1] T:below[r2])");
    EXPECT_EQ(t->matrix, flat);
    EXPECT_EQ(below->matrix, kMove * flat);
    // Neither positions nor normals of r1 change, because the flat matrix was not baked.
    EXPECT_THAT(positions(*r1), ElementsAreArray(kTriangle));
    EXPECT_THAT(leaftest::data(r1->getVertices(), model::NORMAL0), ElementsAre(0, 0, 1, 0, 0, 1, 0, 0, 1));
}

TEST(OptimizeTransformations, ALeafListedTwiceIsBakedOncePerLink) {
    Scene s;
    auto t = s.transform("t", kMove, s.node("root"));
    // r1 is now listed twice with its single link. The positions must move once, not twice.
    auto r1 = s.render("r1", t, kTriangle);
    s.model->addRenderNode(r1);
    model::optimizeTransformations(s.model.get());
    EXPECT_THAT(positions(*r1), ElementsAreArray(moved(kMove)));
    EXPECT_EQ(s.shape(), "N:root[r1,r1]");
}

TEST(OptimizeTransformations, OnlyTheLinkOfTheTransformIsBaked) {
    Scene s;
    auto root = s.node("root");
    auto t = s.transform("t", kMove, root);
    auto other = s.add("model::LodNode", "other", root);
    // Vertex 0 on link 0 (the transform), vertices 1 and 2 on link 1.
    model::Vertices v = leaftest::vertices({{model::POSITION0, 4, {1, 1, 1, 0, 2, 2, 2, 1, 3, 3, 3, 1}}});
    auto r1 = leaftest::make<model::RenderNode>("model::RenderNode");
    r1->setName("r1");
    r1->setMaterial(leaftest::materialFor(v));
    r1->setGeometry(v, leaftest::indices({0, 1, 2}), {scenetest::linkTo(t), scenetest::linkTo(other)});
    s.model->addRenderNode(r1);
    model::optimizeTransformations(s.model.get());
    EXPECT_EQ(s.shape(), "N:root[r1](L:other[r1#1])");
    // Only vertex 0 is moved, (1, 1, 1) + (1, 2, 3) = (2, 3, 4). Link 1 stays on "other", as the
    // shape's "r1#1" shows.
    EXPECT_THAT(positions(*r1), ElementsAre(2, 3, 4, 0, 2, 2, 2, 1, 3, 3, 3, 1));
}

TEST(OptimizeTransformations, KeylessAnimatedBoneGetsItsStaticMatrix) {
    Scene s;
    auto bone = s.add<model::ArgAnimatedBone>("model::ArgAnimatedBone", "arm", s.node("root"));
    addEmptyChannels(*bone);
    bone->scaleOrientation.makeRotate(0.3, osg::Vec3d(0, 0, 1));
    bone->scale.set(2, 3, 4);
    bone->rotation.makeRotate(0.5, osg::Vec3d(1, 0, 0));
    bone->position.set(5, 6, 7);
    bone->matrix = Matrixd::translate(0, 0, 1) * Matrixd::rotate(0.2, osg::Vec3d(0, 1, 0));
    Matrixd boneMatrix = Matrixd::translate(-1, -2, -3);
    bone->setBoneMatrix(boneMatrix);
    bone->getProperties().push_back(leaftest::animatedFloat("p", 2));
    auto skin = s.skin("skin", {bone});

    model::optimizeTransformations(s.model.get());

    // The replacement bone is the root's first child.
    auto replacement = model::getChildren(s.model->root.get()).at(0);
    ASSERT_EQ(replacement->getType(), model::BONE_ID);
    const auto& b = static_cast<const model::Bone&>(*replacement);
    // The static matrix is built as scale within the scale orientation, then rotation, then
    // position, then the node's own matrix.
    const Matrixd expected = Matrixd::rotate(bone->scaleOrientation) * Matrixd::scale(2, 3, 4) *
                             Matrixd::rotate(bone->scaleOrientation.inverse()) * Matrixd::rotate(bone->rotation) *
                             Matrixd::translate(5, 6, 7) * bone->matrix;
    EXPECT_EQ(b.matrix, expected);
    EXPECT_EQ(b.getBoneMatrix(), boneMatrix);
    EXPECT_STREQ(b.getName(), "arm");
    EXPECT_TRUE(b.getProperties().empty()) << "the properties stay with the replaced node";
    EXPECT_EQ(skin->getParent(0), replacement);
    EXPECT_STREQ(bone->getName(), "_DELETED_");
}

TEST(OptimizeTransformations, KeylessAnimationNodeIsBakedInItsPoseAtArgumentZero) {
    Scene s;
    auto a = s.add<model::ArgAnimationNode>("model::ArgAnimationNode", "a", s.node("root"));
    addEmptyChannels(*a);
    a->rotation.makeRotate(0.5, osg::Vec3d(0, 0, 1));
    a->position.set(1, 0, 0);
    auto r1 = s.render("r1", a, kTriangle);
    // The pose is read before the pass, because the animation node is removed by it. A null
    // argument set is passed.
    Matrixd pose;
    a->getAnimatedMatrix(nullptr, pose);
    model::optimizeTransformations(s.model.get());
    EXPECT_EQ(s.shape(), "N:root[r1]");
    EXPECT_THAT(positions(*r1), ElementsAreArray(moved(pose)));
}

TEST(OptimizeTransformations, RemovedNodesNothingHoldsAreReleased) {
    Scene s;
    auto root = s.node("root");
    s.render("r1", s.transform("t", kMove, root), kTriangle);
    // After clearing s.made, only the model holds its nodes, so the count measures what the pass
    // releases.
    s.made.clear();  // only the model holds its nodes now
    const std::uint64_t before = test::LiveObjectCheck::liveObjects();
    model::optimizeTransformations(s.model.get());
    EXPECT_EQ(s.shape(), "N:root[r1]");
    EXPECT_EQ(test::LiveObjectCheck::liveObjects(), before - 1) << "the transform ends, and so do the plain nodes made on the way";
}

TEST(OptimizeTransformations, ModelWithoutTreeIsLeftAlone) {
    Scene s;
    // A render node with no parent in a model with no root: the pass leaves the root unset and the
    // geometry untouched.
    auto r1 = s.render("r1", NodePtr(), kTriangle);
    model::optimizeTransformations(s.model.get());
    EXPECT_FALSE(s.model->root);
    EXPECT_THAT(positions(*r1), ElementsAreArray(kTriangle));
}

TEST(NodeHelpers, RemoveNodeAndReplaceNode) {
    Scene s;
    auto root = s.node("root");
    auto a = s.node("a", root);
    auto b = s.node("b", a);
    auto c = s.node("c", a);
    auto d = s.node("d", root);
    s.render("r1", a, kTriangle);
    std::vector<std::string> deleted;
    model::utils::NodeHelpers h;
    // The test's deleteNode detaches the node and records its name. The checks below read the
    // calls it gets.
    h.deleteNode = [&](NodePtr n) {
        if (n->parent) n->parent->removeChild(n);
        deleted.emplace_back(n->getName());
    };
    h.replaceParent = [&](const model::Node* from, NodePtr to) { return s.model->replaceParent(from, to); };
    h.setRoot = [&](NodePtr n) { s.model->setRoot(n); };

    // The root cannot be removed: false is returned and nothing is deleted.
    EXPECT_FALSE(h.removeNode(root));
    EXPECT_TRUE(deleted.empty());

    EXPECT_TRUE(h.removeNode(a));
    // a's children b and c take its place ahead of d.
    EXPECT_EQ(s.shape(), "N:root(N:b N:c N:d)") << "the children take the removed node's place";
    EXPECT_THAT(deleted, ElementsAre("a"));
    // r1's link to a still exists, so a caller must relink leaves itself.
    EXPECT_EQ(s.model->getLinksTo(a.get()).size(), 1u) << "removeNode leaves the links alone";

    auto e = leaftest::make<model::Node>("model::LodNode");
    e->setName("e");
    s.render("r2", c, kTriangle);
    // replaceNode moves c's children and its leaf r2 to e, then deletes c, as the later list of
    // deleted names shows.
    h.replaceNode(c, e);
    EXPECT_EQ(s.shape(), "N:root(N:b L:e[r2] N:d)");
    auto f = leaftest::make<model::Node>("model::Node");
    f->setName("f");
    // Replacing the root goes through setRoot, so f becomes the model's root.
    h.replaceNode(root, f);
    EXPECT_EQ(s.shape(), "N:f(N:b L:e[r2] N:d)");
    EXPECT_EQ(s.model->root, f);
    EXPECT_THAT(deleted, ElementsAre("a", "c", "root"));
}

// Helpers bound to the scene's model that record the names of the nodes
// they delete, in order.
model::utils::NodeHelpers recordingHelpers(Scene& s, std::vector<std::string>& deleted) {
    // The vector is captured by reference, so it must outlive the returned helpers. isLinked is
    // set here because removeDeadEnds needs it.
    model::utils::NodeHelpers h;
    h.deleteNode = [&deleted](NodePtr n) {
        if (n->parent) n->parent->removeChild(n);
        deleted.emplace_back(n->getName());
    };
    model::RootNode* root = s.model.get();
    h.replaceParent = [root](const model::Node* from, NodePtr to) { return root->replaceParent(from, to); };
    h.setRoot = [root](NodePtr n) { root->setRoot(n); };
    h.isLinked = [root](const model::Node* n) { return root->isLinked(n); };
    return h;
}

// Dead ends removed one level per walk, walks repeated until one finds none.
std::uint64_t removeDeadEndsLevelByLevel(const NodePtr& root, const model::utils::NodeHelpers& h) {
    // Each walk collects nodes that have a parent, have no children, are not linked, and whose
    // parent is not a LOD. Removing them can turn their parents into dead ends for the next walk.
    // The root is never collected.
    std::uint64_t total = 0;
    for (;;) {
        std::vector<NodePtr> ends;
        model::traverseNodePtrs(root.get(), [&](NodePtr n) {
            if (n->parent && !n->parent->isLodType() && !n->firstChild && !h.isLinked(n.get())) ends.push_back(n);
            return true;
        });
        // When a walk finds nothing, the count of every node removed is returned.
        if (ends.empty()) return total;
        for (const NodePtr& n : ends) h.removeNode(n);
        total += ends.size();
    }
}

// A random tree of deep and shallow branches, of plain, transform, bone,
// visibility and LOD nodes, a few of them linked to leaves.
void buildDeadEndTree(Scene& s, unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::vector<NodePtr> nodes{s.node("root")};
    for (int i = 1; i < 300; ++i) {
        // Mostly under one of the last few nodes, so that chains grow deep.
        const std::size_t back = pick(std::min<std::size_t>(nodes.size(), 4));
        const NodePtr parent = pick(3) == 0 ? nodes[pick(nodes.size())] : nodes[nodes.size() - 1 - back];
        const std::string name = "n" + std::to_string(i);
        // Cases 0 to 3 are single kinds, while 4 and 5 both give plain nodes, so plain nodes are
        // twice as likely.
        switch (pick(6)) {
        case 0: nodes.push_back(s.add("model::LodNode", name.c_str(), parent)); break;
        case 1: nodes.push_back(s.add("model::Bone", name.c_str(), parent)); break;
        case 2: nodes.push_back(visibility(s, name.c_str(), parent, true)); break;
        case 3: nodes.push_back(s.transform(name.c_str(), kMove, parent)); break;
        default: nodes.push_back(s.node(name.c_str(), parent)); break;
        }
    }
    for (int i = 0; i < 8; ++i) {
        const std::string name = "leaf" + std::to_string(i);
        const NodePtr control = nodes[pick(nodes.size())];
        // Even leaves are render nodes and odd ones are connectors, each on a random node.
        if (i % 2) s.connector(name.c_str(), control);
        else s.render(name.c_str(), control, kTriangle);
    }
}

TEST(RemoveDeadEnds, OneWalkRemovesWhatRepeatedOneLevelWalksRemove) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Scene once;
        Scene repeated;
        buildDeadEndTree(once, seed);
        buildDeadEndTree(repeated, seed);
        std::vector<std::string> deletedOnce;
        std::vector<std::string> deletedRepeated;
        const model::utils::NodeHelpers h1 = recordingHelpers(once, deletedOnce);
        const model::utils::NodeHelpers h2 = recordingHelpers(repeated, deletedRepeated);

        // A single call must match the reference in count, in the names and order of deletions,
        // and in the final shape.
        const std::uint64_t count = model::utils::removeDeadEnds(once.model->root, h1);
        EXPECT_EQ(count, removeDeadEndsLevelByLevel(repeated.model->root, h2));
        EXPECT_EQ(count, deletedOnce.size());
        EXPECT_EQ(deletedOnce, deletedRepeated) << "the same nodes, in the same order";
        EXPECT_EQ(once.shape(), repeated.shape());
        // A second walk finds nothing, since the first left no dead end behind.
        EXPECT_EQ(model::utils::removeDeadEnds(once.model->root, h1), 0u) << "nothing is left for a second walk";
    }
}

TEST(RemoveDeadEnds, LongChainGoesInOneWalk) {
    Scene s;
    NodePtr below = s.node("root");
    s.render("r1", s.add("model::LodNode", "kept", below), kTriangle);
    // 50000 plain nodes, each under the last, with no leaf. All of them must go in one call, each
    // removal exposing the next.
    for (int i = 0; i < 50000; ++i) below = s.node("chain", below);
    std::vector<std::string> deleted;
    const model::utils::NodeHelpers h = recordingHelpers(s, deleted);
    EXPECT_EQ(model::utils::removeDeadEnds(s.model->root, h), 50000u);
    EXPECT_EQ(s.shape(), "N:root(L:kept[r1])");
    EXPECT_EQ(deleted.size(), 50000u);
}

// Random trees: every leaf keeps its world positions (render and shell
// geometry) or its node's world matrix (lights and connectors) for several
// argument values.
class RandomTree {
public:
    // A tree of 41 nodes including the root, and 30 leaves on random nodes.
    explicit RandomTree(unsigned seed) : m_random(seed) {
        auto root = m_scene.node("root");
        m_nodes.push_back(root);
        for (int i = 0; i < 40; ++i) addNode();
        for (int i = 0; i < 30; ++i) addLeaf(i);
    }

    Scene& scene() { return m_scene; }

    // World positions of every render and shell vertex, then the world matrix
    // entries of every light and connector node, for one set of argument values.
    std::vector<double> world(const model::IModelArguments& args) const {
        std::vector<double> out;
        const auto addPoints = [&](const model::Vertices& v, const model::Node* node) {
            Matrixd w;
            // A node with no parent leaves w at identity, so its points are taken as they are.
            if (node) node->getWorldMatrix(&args, w);
            const auto& p = v.getAttribute(model::POSITION0).data;
            // Positions here have three components, with no link numbers.
            for (std::size_t i = 0; i < p.size(); i += 3) {
                const osg::Vec3d q = osg::Vec3d(p[i], p[i + 1], p[i + 2]) * w;
                out.insert(out.end(), {q.x(), q.y(), q.z()});
            }
        };
        for (const auto& r : m_scene.model->renderNodes)
            addPoints(static_cast<const model::RenderNode&>(*r).getVertices(), r->getParent(0).get());
        for (const auto& sh : m_scene.model->shellNodes)
            addPoints(static_cast<const model::ShellNode&>(*sh).getVertices(), sh->getParent(0).get());
        const auto addMatrix = [&](const model::BaseNode& leaf) {
            Matrixd w;
            leaf.getParent(0)->getWorldMatrix(&args, w);
            out.insert(out.end(), w.ptr(), w.ptr() + 16);
        };
        for (const auto& l : m_scene.model->lights) addMatrix(*l);
        for (const auto& c : m_scene.model->connectors) addMatrix(*c);
        return out;
    }

private:
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_random); }
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

    // Scales between 0.5 and 2 and a rotation axis whose z is 1 give matrices that never flatten
    // an axis.
    Matrixd randomMatrix() {
        return Matrixd::scale(uniform(0.5, 2), uniform(0.5, 2), uniform(0.5, 2)) *
               Matrixd::rotate(uniform(-3, 3), osg::Vec3d(uniform(-1, 1), uniform(-1, 1), 1)) *
               Matrixd::translate(uniform(-5, 5), uniform(-5, 5), uniform(-5, 5));
    }

    void addNode() {
        const NodePtr parent = m_nodes[pick(m_nodes.size())];
        const std::string name = "n" + std::to_string(m_nodes.size());
        NodePtr node;
        // Out of nine: one plain node, one identity transform, two random transforms, and one each
        // of visibility, LOD and bone. Cases 7 and 8 give animation nodes.
        switch (pick(9)) {
        case 0: node = m_scene.node(name.c_str(), parent); break;
        case 1: node = m_scene.transform(name.c_str(), Matrixd(), parent); break;
        case 2:
        case 3: node = m_scene.transform(name.c_str(), randomMatrix(), parent); break;
        case 4: node = visibility(m_scene, name.c_str(), parent, pick(2) == 0); break;
        case 5: node = m_scene.add("model::LodNode", name.c_str(), parent); break;
        case 6: node = m_scene.add("model::Bone", name.c_str(), parent); break;
        default: {
            auto a = m_scene.add<model::ArgAnimationNode>("model::ArgAnimationNode", name.c_str(), parent);
            a->position.set(uniform(-2, 2), 0, uniform(-2, 2));
            a->rotation.makeRotate(uniform(-1, 1), osg::Vec3d(0, 1, 0));
            a->matrix = randomMatrix();
            // Half of the animation nodes get rotation keys on argument 0 and must follow it. The
            // rest are keyless.
            if (pick(2) == 0)
                a->setRotationChannels(
                    {model::RotationChannel{0, {{0.0, osg::Quat()}, {1.0, osg::Quat(0.5, osg::Vec3d(1, 0, 0))}}}});
            node = a;
        }
        }
        m_nodes.push_back(node);
    }

    void addLeaf(int i) {
        const NodePtr control = m_nodes[pick(m_nodes.size())];
        const std::string name = "leaf" + std::to_string(i);
        std::vector<float> points;
        for (int k = 0; k < 9; ++k) points.push_back(float(uniform(-3, 3)));
        // Out of four: a light, a connector, a shell, or a render node.
        switch (pick(4)) {
        case 0: m_scene.light(name.c_str(), control); break;
        case 1: m_scene.connector(name.c_str(), control); break;
        case 2: m_scene.shell(name.c_str(), control, points); break;
        default: m_scene.render(name.c_str(), control, points); break;
        }
    }

    std::mt19937 m_random;
    Scene m_scene;
    std::vector<NodePtr> m_nodes;
};

// World values are taken at DummyArguments and with argument 0 at 0.5, before and after the pass.
TEST(OptimizeTransformations, RandomTreesKeepEveryLeafWhereItWas) {
    treetest::MapArguments half;
    half.values[0] = 0.5f;
    const model::DummyArguments zero;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomTree tree(seed);
        Scene& s = tree.scene();
        const std::vector<double> atZero = tree.world(zero);
        const std::vector<double> atHalf = tree.world(half);

        model::optimizeTransformations(s.model.get());

        const auto expectNear = [](const std::vector<double>& was, const std::vector<double>& is) {
            ASSERT_EQ(was.size(), is.size());
            // The tolerance grows with the value: at 10 it allows 1e-4 * 11 = 1.1e-3.
            for (std::size_t i = 0; i < was.size(); ++i)
                ASSERT_NEAR(is[i], was[i], 1e-4 * (1 + std::abs(was[i]))) << "value " << i;
        };
        expectNear(atZero, tree.world(zero));
        expectNear(atHalf, tree.world(half));
        // Every node made and no longer in the tree must have been renamed by the pass.
        for (const NodePtr& n : s.made) {
            if (!s.inTree(n.get())) {
                EXPECT_STREQ(n->getName(), "_DELETED_");
            }
        }
    }
}

}  // namespace
