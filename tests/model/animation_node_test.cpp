/*
 * Tests ArgAnimationNode's keyed position, rotation and scale channels, each reading one argument.
 * getAnimatedMatrix combines the channel values with the node's base position, rotation, scale,
 * scaleOrientation and matrix. Nodes are created by class name through the tree fixture, and
 * MapArguments supplies argument values; a null source counts every argument as 0. Further tests
 * pin how channel lists set the refined type and hasNoAnimation, the order in which getArguments
 * reports arguments, and that a clone shares channel storage until writable access is taken.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <osg/Vec3d>

#include "model/ArgAnimationNode.h"
#include "model/ClassRegistry.h"
#include "model/Property.h"
#include "model/support/MapArguments.h"
#include "model/support/TreeFixture.h"

namespace {

using model::ArgAnimationNode;
using treetest::Nodes;

using treetest::MapArguments;

const osg::Quat kIdentity(0, 0, 0, 1);

osg::Quat about(double degrees, const osg::Vec3d& axis) {
    return osg::Quat(osg::DegreesToRadians(degrees), axis);
}

void expectPoint(const osg::Vec3d& got, const osg::Vec3d& want) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9);
    EXPECT_NEAR(got.y(), want.y(), 1e-9);
    EXPECT_NEAR(got.z(), want.z(), 1e-9);
}

// Starts from identity, because getAnimatedMatrix combines the node's transform with the matrix it
// is given; osg multiplies a row vector by the matrix.
osg::Vec3d animated(const ArgAnimationNode& node, const model::IModelArguments* args, const osg::Vec3d& point) {
    osg::Matrixd m;
    node.getAnimatedMatrix(args, m);
    return point * m;
}

TEST(AnimationNode, DefaultsLeaveTheBaseMatrix) {
    Nodes nodes;
    auto n = nodes.add<ArgAnimationNode>("model::ArgAnimationNode");
    EXPECT_EQ(n->position, osg::Vec3d(0, 0, 0));
    EXPECT_EQ(n->rotation, kIdentity);
    EXPECT_EQ(n->scaleOrientation, kIdentity);
    EXPECT_EQ(n->scale, osg::Vec3d(1, 1, 1));
    EXPECT_TRUE(n->hasNoAnimation());
    // The incoming scale by 2 acts first and the node's base matrix after it, so (1, 1, 1) becomes
    // (2, 2, 2) and then (3, 4, 5).
    n->matrix = osg::Matrixd::translate(1, 2, 3);
    osg::Matrixd m = osg::Matrixd::scale(2, 2, 2);
    n->getAnimatedMatrix(nullptr, m);
    expectPoint(osg::Vec3d(1, 1, 1) * m, {3, 4, 5});
}

TEST(AnimationNode, PositionChannels) {
    Nodes nodes;
    auto n = nodes.add<ArgAnimationNode>("model::ArgAnimationNode");
    n->position = {0, 0, 1};
    // Channel 0 moves x from 0 to 2 as argument 0 goes from 0 to 1, and channel 1 moves y from 0
    // to 8 as argument 1 goes from 0 to 4. Both add to the base position (0, 0, 1).
    n->setPositionChannels({{0, {{0, {0, 0, 0}}, {1, {2, 0, 0}}}}, {1, {{0, {0, 0, 0}}, {4, {0, 8, 0}}}}});
    struct Case {
        float a0, a1;
        osg::Vec3d origin;
    };
    // Arguments outside a channel's keys clamp: -1 and 5 give the first and last key, and a1 = 9
    // stays at y = 8. a1 = 1 is a quarter of the way to 4, so y = 2.
    const Case cases[] = {
        {0.25f, 0, {0.5, 0, 1}}, {-1, 0, {0, 0, 1}}, {5, 0, {2, 0, 1}},  {1, 0, {2, 0, 1}},
        {0, 0, {0, 0, 1}},       {0.5f, 1, {1, 2, 1}}, {0.5f, 9, {1, 8, 1}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.a0 << " " << cs.a1);
        MapArguments args;
        args.values = {{0, cs.a0}, {1, cs.a1}};
        expectPoint(animated(*n, &args, {0, 0, 0}), cs.origin);
    }
}

TEST(AnimationNode, RotationChannelsComposeInListOrder) {
    Nodes nodes;
    auto n = nodes.add<ArgAnimationNode>("model::ArgAnimationNode");
    const osg::Quat A = about(90, {0, 0, 1});
    const osg::Quat B = about(90, {1, 0, 0});
    n->setRotationChannels({{0, {{0, A}}}, {0, {{0, B}}}});
    // A acts first: (1, 0, 0) -> (0, 1, 0) -> (0, 0, 1).
    expectPoint(animated(*n, nullptr, {1, 0, 0}), {0, 0, 1});
    // The base rotation acts after the channels.
    n->rotation = about(90, {0, 1, 0});
    // (1, 0, 0) -> A -> (0, 1, 0) -> B -> (0, 0, 1) -> base (about y) -> (1, 0, 0).
    expectPoint(animated(*n, nullptr, {1, 0, 0}), {1, 0, 0});
    // (0, 0, 1) -> A -> (0, 0, 1) -> B -> (0, -1, 0) -> base -> (0, -1, 0).
    expectPoint(animated(*n, nullptr, {0, 0, 1}), {0, -1, 0});
}

// Position, rotation and scale channels together, with a base scale about a
// turned axis and a base matrix, at several argument values.
TEST(AnimationNode, FullMatrixAgainstHandValues) {
    Nodes nodes;
    auto n = nodes.add<ArgAnimationNode>("model::ArgAnimationNode");
    n->setPositionChannels({{0, {{0, {0, 0, 0}}, {2, {4, 0, 0}}}}});
    n->setRotationChannels({{1, {{0, kIdentity}, {1, about(90, {0, 0, 1})}}}});
    // A scale channel holds its argument, orientation keys and scale keys. Here only the scale
    // keys are given, with x going from 1 to 3 as the argument goes from 0 to 1.
    n->setScaleChannels({{2, {}, {{0, {1, 1, 1}}, {1, {3, 1, 1}}}}});
    // Base scale 2 along z, turned onto y by the orientation (90 degrees about x).
    n->scale = {1, 1, 2};
    n->scaleOrientation = about(90, {1, 0, 0});
    n->matrix = osg::Matrixd::translate(0, 0, 5);

    const double r = std::sqrt(0.5);
    struct Case {
        float a0, a1, a2;
        osg::Vec3d point;
    };
    // (1, 1, 0): channel scale on x, base scale doubles y, rotation about z, translation, base +5 z.
    const Case cases[] = {
        {1, 1, 0.5f, {0, 2, 5}},                        // (2,1,0) (2,2,0) (-2,2,0) (0,2,0)
        {0.5f, 0, 1, {4, 2, 5}},                        // (3,1,0) (3,2,0) (3,2,0) (4,2,0)
        {-3, 0.5f, 7, {r * (3 - 2), r * (3 + 2), 5}},  // (3,1,0) (3,2,0) turned 45 degrees, no move
        {2, 0, 0, {5, 2, 5}},                           // (1,1,0) (1,2,0) (1,2,0) (5,2,0)
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.a0 << " " << cs.a1 << " " << cs.a2);
        MapArguments args;
        args.values = {{0, cs.a0}, {1, cs.a1}, {2, cs.a2}};
        expectPoint(animated(*n, &args, {1, 1, 0}), cs.point);
    }
}

TEST(AnimationNode, EmptyKeyListsCountAsAbsent) {
    Nodes nodes;
    auto n = nodes.add<ArgAnimationNode>("model::ArgAnimationNode");
    n->setPositionChannels({{0, {}}});
    n->setRotationChannels({{0, {}}});
    n->setScaleChannels({{0, {}, {}}, {0, {{0, about(30, {0, 1, 0})}}, {}}});
    // Empty key lists, and an orientation key without any scale key, leave the point where it was.
    expectPoint(animated(*n, nullptr, {1, 2, 3}), {1, 2, 3});
    // The orientation alone has no effect; a scale key does.
    n->getScaleChannels()[1].scaleKeys.push_back({0, {2, 2, 2}});
    // A uniform scale of 2 is not changed by the 30-degree orientation, so each coordinate simply
    // doubles.
    expectPoint(animated(*n, nullptr, {1, 2, 3}), {2, 4, 6});
}

TEST(AnimationNode, WorldMatrixUnderAParent) {
    Nodes nodes;
    auto parent = nodes.add<model::TransformNode>("model::TransformNode");
    auto n = nodes.add<ArgAnimationNode>("model::ArgAnimationNode");
    parent->matrix = osg::Matrixd::scale(10, 10, 10);
    parent->insertChild(n, nullptr);
    n->setPositionChannels({{4, {{0, {0, 0, 0}}, {1, {1, 0, 0}}}}});
    MapArguments args;
    args.values = {{4, 0.5f}};
    osg::Matrixd m = osg::Matrixd::translate(0, 1, 0);
    n->getWorldMatrix(&args, m);
    // The incoming translation (0, 1, 0) acts first, then the channel's (0.5, 0, 0) at argument
    // 0.5, then the parent's scale by 10. So (0.5, 1, 0) becomes (5, 10, 0).
    expectPoint(osg::Vec3d(0, 0, 0) * m, {5, 10, 0});
    // Without argument values every argument is 0.
    m.makeIdentity();
    n->getWorldMatrix(nullptr, m);
    // Argument 4 at 0 gives no translation, leaving only the parent's scale.
    expectPoint(osg::Vec3d(1, 0, 0) * m, {10, 0, 0});
}

TEST(AnimationNode, MatricesMovedIntoTheNode) {
    Nodes nodes;
    const osg::Matrixd T = osg::Matrixd::translate(1, 0, 0);
    const osg::Matrixd m = osg::Matrixd::rotate(0.5, osg::Vec3d(0, 0, 1));
    for (const char* cls : {"model::ArgAnimationNode", "model::ArgAnimatedBone"}) {
        SCOPED_TRACE(cls);
        auto n = nodes.add<ArgAnimationNode>(cls);
        // handDownTransform returns identity and folds m into the node's matrix as T * m whatever
        // the release flag. applyMatrix does the same for ArgAnimationNode but leaves an
        // ArgAnimatedBone's matrix as it was.
        for (bool release : {true, false}) {
            n->matrix = T;
            EXPECT_EQ(n->handDownTransform(m, release), osg::Matrixd::identity());
            EXPECT_EQ(n->matrix, T * m);
        }
        n->matrix = T;
        n->applyMatrix(m);
        EXPECT_EQ(n->matrix, std::string(cls) == "model::ArgAnimatedBone" ? T : T * m);
    }
}

TEST(AnimationNode, RefinedTypeByChannelLists) {
    const model::PositionChannel P{0, {}};
    const model::RotationChannel R{0, {}};
    const model::ScaleChannel S{0, {}, {}};
    struct Case {
        bool p, r, s;
        std::uint32_t type;
    };
    // Here channels count even with no keys: no lists or only scale give 3, only rotation gives 2,
    // only position gives 4, and two or more kinds give 1.
    const Case cases[] = {
        {false, false, false, 3}, {false, false, true, 3}, {false, true, false, 2}, {true, false, false, 4},
        {true, false, true, 1},   {false, true, true, 1},  {true, true, false, 1},  {true, true, true, 1},
    };
    Nodes nodes;
    for (const Case& cs : cases) {
        for (const char* cls : {"model::ArgAnimationNode", "model::ArgPositionNode", "model::ArgAnimatedBone"}) {
            SCOPED_TRACE(testing::Message() << cls << " " << cs.p << cs.r << cs.s);
            auto n = nodes.add<ArgAnimationNode>(cls);
            if (cs.p) n->setPositionChannels({P});
            if (cs.r) n->setRotationChannels({R});
            if (cs.s) n->setScaleChannels({S});
            const bool bone = std::string(cls) == "model::ArgAnimatedBone";
            // ArgAnimatedBone reports 0 for both the refined and the plain type, and the other two
            // classes report plain type 1.
            EXPECT_EQ(n->getRefinedType(), bone ? 0u : cs.type);
            EXPECT_EQ(n->getType(), bone ? 0u : 1u);
        }
    }
}

TEST(AnimationNode, NoAnimationMeansNoKeys) {
    Nodes nodes;
    auto n = nodes.add<ArgAnimationNode>("model::ArgAnimationNode");
    n->setRotationChannels({{0, {}}});
    n->setScaleChannels({{1, {}, {}}});
    // Channels with empty key lists are no animation. A key in the rotation keys, the scale
    // orientation keys or the position keys each makes the node animated.
    EXPECT_TRUE(n->hasNoAnimation());
    n->getRotationChannels()[0].keys.push_back({0, kIdentity});
    EXPECT_FALSE(n->hasNoAnimation());
    n->getRotationChannels()[0].keys.clear();
    n->getScaleChannels()[0].orientationKeys.push_back({0, kIdentity});
    EXPECT_FALSE(n->hasNoAnimation());
    n->getScaleChannels()[0].orientationKeys.clear();
    n->setPositionChannels({{2, {{0, {0, 0, 0}}}}});
    EXPECT_FALSE(n->hasNoAnimation());
}

TEST(AnimationNode, ArgumentsAfterProperties) {
    Nodes nodes;
    auto n = nodes.add<ArgAnimationNode>("model::ArgAnimationNode");
    auto property = model::createAs<model::ArgumentProperty>(model::ClassRegistry::instance(), "model::ArgumentProperty");
    ASSERT_TRUE(property);
    property->argument = 7;
    model::setProperty(n->getProperties(), model::PropertyPtr(property));
    // The channel with argument 0xFFFFFFFFu is left out of the reported arguments.
    n->setPositionChannels({{2, {}}, {0xFFFFFFFFu, {}}});
    n->setRotationChannels({{5, {}}});
    n->setScaleChannels({{2, {}, {}}});
    ko::vector<std::uint32_t> seen;
    n->getArguments([&seen](std::uint32_t a) { seen.push_back(a); });
    // Property arguments come first, then position, rotation and scale channels in that order, and
    // the repeated 2 is reported twice.
    EXPECT_EQ(seen, (ko::vector<std::uint32_t>{7, 2, 5, 2}));
    // The callback is called, and calling an empty std::function throws.
    EXPECT_THROW(n->getArguments({}), std::bad_function_call);
}

TEST(AnimationNode, ChannelsCopiedByCloneAndSetters) {
    Nodes nodes;
    auto n = nodes.add<ArgAnimationNode>("model::ArgAnimationNode");
    // Keys are stored as given, unsorted.
    ko::vector<model::PositionChannel> channels{{3, {{2, {1, 0, 0}}, {1, {2, 0, 0}}}}};
    // The setter copies, so clearing the caller's vector afterwards leaves the node's two keys,
    // still in their given order.
    n->setPositionChannels(channels);
    channels[0].keys.clear();
    ASSERT_EQ(n->getPositionChannels()[0].keys.size(), 2u);
    EXPECT_EQ(n->getPositionChannels()[0].keys[0].time, 2.0);
    // Setting a node's channels from its own list keeps them intact.
    n->setPositionChannels(n->getPositionChannels());
    EXPECT_EQ(n->getPositionChannels()[0].keys.size(), 2u);

    n->scale = {2, 3, 4};
    model::ObjectPtr<model::INode> copy = n->clone();
    auto* c = dynamic_cast<ArgAnimationNode*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->scale, osg::Vec3d(2, 3, 4));
    // The copy reads its source's channels until one of them changes its own.
    const ArgAnimationNode& source = *n;
    const ArgAnimationNode& read = *c;
    EXPECT_EQ(&read.getPositionChannels(), &source.getPositionChannels());
    // Writable access on the source separates the two lists, so clearing the source's keys leaves
    // the clone with both of its own.
    n->getPositionChannels()[0].keys.clear();
    EXPECT_NE(&read.getPositionChannels(), &source.getPositionChannels());
    EXPECT_EQ(read.getPositionChannels()[0].keys.size(), 2u);
    EXPECT_EQ(c->getPositionChannels()[0].keys.size(), 2u);
}

}  // namespace
