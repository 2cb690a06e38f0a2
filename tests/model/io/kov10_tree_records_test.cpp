// Generation-10 records of the transform-tree nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include <osg/Matrixd>

#include "ko/Exception.h"
#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/LodNode.h"
#include "model/TmpNumberRoot.h"
#include "model/TransformNode.h"
#include "model/support/Kov10Fixture.h"
#include "model/support/PropertyHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using kov10test::NodeWriterFixture;
using test::ByteBuilder;
using test::Bytes;

// Appends the 16 doubles in the order of the matrix's storage, the layout every expected record
// below assumes for a matrix.
ByteBuilder& matrix(ByteBuilder& b, const osg::Matrixd& m) {
    for (int i = 0; i < 16; ++i) b.f64(m.ptr()[i]);
    return b;
}

struct TreeRecords : NodeWriterFixture {
    treetest::Nodes nodes;

    // Class name reference, name, u32 0, no properties.
    ByteBuilder head(const char* className, const std::string& name) {
        ByteBuilder b;
        b.u32(ref(className)).str(name).u32(0).u32(0);
        return b;
    }
};

TEST_F(TreeRecords, PlainNodeIsTheHeadAlone) {
    auto n = nodes.node("top");
    n->accept(writer);
    // Only the class name enters the string pool; the node's own name is written inline as a
    // string, not as a reference.
    EXPECT_EQ(bytes(), head("model::Node", "top").bytes);
    EXPECT_EQ(strings(), std::vector<std::string>{"model::Node"});
}

TEST_F(TreeRecords, NumberRootIsWrittenUnderItsOwnClassName) {
    // The number root's record is the plain head, with its own class name where a plain node has
    // "model::Node".
    auto n = nodes.add<model::TmpNumberRoot>("model::TmpNumberRoot", "digits");
    n->accept(writer);
    EXPECT_EQ(bytes(), head("model::TmpNumberRoot", "digits").bytes);
}

TEST_F(TreeRecords, TreeNodePropertiesAreWrittenWithoutVersion) {
    auto n = nodes.add<model::BillboardNode>("model::BillboardNode", "bb");
    n->setting1 = 0x1FF;
    n->setting2 = 2;
    n->matrix.makeTranslate(1.0, 2.0, 3.0);
    n->vector.set(4.0, 5.0, 6.0);
    // The record holds setting1 in one byte, so of 0x1FF only 0xFF is expected; setting2 follows
    // in one byte, then the matrix and the vector as doubles.
    n->accept(writer);
    // A new billboard node holds "__VERSION__" = 1 in its own list: written as it is.
    ByteBuilder b;
    b.u32(ref("model::BillboardNode")).str("bb").u32(0);
    // One property: its class name and its name are both pool references, unlike the node's inline
    // name, and its value is a plain u32.
    b.u32(1).u32(ref("model::Property<unsigned int>")).u32(ref("__VERSION__")).u32(1);
    b.bytes.push_back(0xFF);
    b.bytes.push_back(2);
    matrix(b, n->matrix).f64(4.0).f64(5.0).f64(6.0);
    EXPECT_EQ(bytes(), b.bytes);
}

TEST_F(TreeRecords, TransformAndBoneCarryTheirMatrices) {
    auto t = nodes.add<model::TransformNode>("model::TransformNode", "t");
    t->matrix.makeTranslate(1.0, -2.0, 0.5);
    auto bone = nodes.add<model::Bone>("model::Bone", "b");
    bone->matrix.makeScale(2.0, 2.0, 2.0);
    bone->setBoneMatrix(osg::Matrixd::translate(7.0, 8.0, 9.0));
    // The two records land back to back in accept order; the bone writes its own matrix before its
    // bone matrix.
    t->accept(writer);
    bone->accept(writer);

    ByteBuilder b = head("model::TransformNode", "t");
    matrix(b, t->matrix);
    ByteBuilder c = head("model::Bone", "b");
    matrix(c, bone->matrix);
    matrix(c, osg::Matrixd::translate(7.0, 8.0, 9.0));
    b.bytes.insert(b.bytes.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(bytes(), b.bytes);
}

TEST_F(TreeRecords, LodAndVisibilityRanges) {
    auto lod = nodes.add<model::LodNode>("model::LodNode", "lod");
    lod->setRanges({{0.0, 100.0}, {100.0, 1e6}});
    auto vis = nodes.add<model::ArgVisibilityNode>("model::ArgVisibilityNode", "vis");
    model::VisibilityEntry e;
    e.argument = 4;
    e.ranges = {{-1.0, 0.5}, {0.75, 1.0}};
    vis->setRanges({e});
    lod->accept(writer);
    vis->accept(writer);

    ByteBuilder b = head("model::LodNode", "lod");
    // The LOD record counts its ranges and writes each as two doubles; the visibility record
    // counts its entries, then gives each entry's argument, its range count and its range pairs.
    b.u32(2).f64(0.0).f64(100.0).f64(100.0).f64(1e6);
    ByteBuilder c = head("model::ArgVisibilityNode", "vis");
    c.u32(1).u32(4).u32(2).f64(-1.0).f64(0.5).f64(0.75).f64(1.0);
    b.bytes.insert(b.bytes.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(bytes(), b.bytes);
}

// Each channel helper gives keys of known values so their doubles can be spelled out in the
// expected bytes; the scale channel has one orientation key and two scale keys.
model::PositionChannel positionChannel(std::uint32_t argument) {
    model::PositionChannel c;
    c.argument = argument;
    c.keys.push_back({0.5, osg::Vec3d(1.0, 2.0, 3.0)});
    return c;
}

model::RotationChannel rotationChannel(std::uint32_t argument) {
    model::RotationChannel c;
    c.argument = argument;
    c.keys.push_back({0.25, osg::Quat(0.0, 0.0, 0.6, 0.8)});
    return c;
}

model::ScaleChannel scaleChannel(std::uint32_t argument) {
    model::ScaleChannel c;
    c.argument = argument;
    c.orientationKeys.push_back({1.0, osg::Quat(0.0, 0.0, 0.0, 1.0)});
    c.scaleKeys.push_back({2.0, osg::Vec3d(2.0, 2.0, 2.0)});
    c.scaleKeys.push_back({3.0, osg::Vec3d(3.0, 3.0, 3.0)});
    return c;
}

TEST_F(TreeRecords, AnimationNodeClassNameFollowsItsChannels) {
    struct Case {
        bool position, rotation, scale;
        const char* className;
    } cases[] = {
        {false, false, false, "model::ArgScaleNode"},  {false, false, true, "model::ArgScaleNode"},
        {true, false, false, "model::ArgPositionNode"}, {false, true, false, "model::ArgRotationNode"},
        {false, true, true, "model::ArgAnimationNode"}, {true, true, false, "model::ArgAnimationNode"},
        {true, false, true, "model::ArgAnimationNode"},
    };
    // A fresh file and writer per case keep each string table to this one node, so its first entry
    // is the class name chosen for it. No channels or scale alone give ArgScaleNode, position or
    // rotation alone give their own names, and each pair of channels gives ArgAnimationNode.
    for (const Case& c : cases) {
        model::MemBinaryFileW f;
        model::NodeWriter10 w(f, indices);
        auto n = nodes.add<model::ArgAnimationNode>("model::ArgAnimationNode", "a");
        if (c.position) n->setPositionChannels({positionChannel(1)});
        if (c.rotation) n->setRotationChannels({rotationChannel(2)});
        if (c.scale) n->setScaleChannels({scaleChannel(3)});
        n->accept(w);
        auto table = f.strings().flatten();
        EXPECT_EQ(kov10test::splitTable(std::string(table.begin(), table.end())).at(0), c.className)
            << c.position << c.rotation << c.scale;
    }
}

TEST_F(TreeRecords, AnimationBlockAfterTheTransformRecord) {
    auto n = nodes.add<model::ArgAnimatedBone>("model::ArgAnimatedBone", "ab");
    n->matrix.makeTranslate(0.0, 0.0, 1.0);
    n->position.set(1.0, 2.0, 3.0);
    n->rotation.set(0.0, 0.6, 0.0, 0.8);
    n->scale.set(1.0, 2.0, 4.0);
    n->setPositionChannels({positionChannel(7)});
    n->setRotationChannels({rotationChannel(8)});
    n->setScaleChannels({scaleChannel(9)});
    n->setBoneMatrix(osg::Matrixd::scale(3.0, 3.0, 3.0));
    n->accept(writer);

    ByteBuilder b = head("model::ArgAnimatedBone", "ab");
    matrix(b, n->matrix);
    // After the transform matrix come position (3 doubles), rotation (4, in the order given to
    // set), the doubles 0, 0, 0, 1 and scale (3). Then come the position, rotation and scale
    // channels, each as channel count, argument, key count and keys of a time plus values; the
    // bone matrix closes the record.
    b.f64(1).f64(2).f64(3);
    b.f64(0).f64(0.6).f64(0).f64(0.8);
    b.f64(0).f64(0).f64(0).f64(1);
    b.f64(1).f64(2).f64(4);
    b.u32(1).u32(7).u32(1).f64(0.5).f64(1).f64(2).f64(3);
    b.u32(1).u32(8).u32(1).f64(0.25).f64(0).f64(0).f64(0.6).f64(0.8);
    b.u32(1).u32(9).u32(1).f64(1.0).f64(0).f64(0).f64(0).f64(1);
    // The scale channel lists its one orientation key before its two scale keys, each list with
    // its own count.
    b.u32(2).f64(2.0).f64(2).f64(2).f64(2).f64(3.0).f64(3).f64(3).f64(3);
    matrix(b, osg::Matrixd::scale(3.0, 3.0, 3.0));
    EXPECT_EQ(bytes(), b.bytes);
}

TEST_F(TreeRecords, ChannelWithoutArgumentIsRefused) {
    struct Case {
        int channel;
        const char* message;
    } cases[] = {
        {0, "Node 'anim' has invalid position handle."},
        {1, "Node 'anim' has invalid rotation handle."},
        {2, "Node 'anim' has invalid scale handle."},
    };
    // Each case leaves exactly one channel without an argument. The write must throw a
    // ko::ExtException whose text names that channel; ADD_FAILURE records the case if nothing is
    // thrown.
    for (const Case& c : cases) {
        auto n = nodes.add<model::ArgAnimationNode>("model::ArgAnimationNode", "anim");
        n->setPositionChannels({positionChannel(c.channel == 0 ? model::NO_ARGUMENT : 1)});
        n->setRotationChannels({rotationChannel(c.channel == 1 ? model::NO_ARGUMENT : 2)});
        n->setScaleChannels({scaleChannel(c.channel == 2 ? model::NO_ARGUMENT : 3)});
        try {
            n->accept(writer);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
