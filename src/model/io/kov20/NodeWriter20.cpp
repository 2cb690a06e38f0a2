/*
 * Writes one record per visited node through the ClassWriter20's output. The kinds build on each
 * other: node (head plus property list), transform (plus matrix), animation (plus rest pose and
 * key channels), with bones and animated bones adding their bone matrix last. Kinds with empty
 * visit bodies write nothing. Shell and visibility nodes write a head without a property list.
 * Doubles are narrowed to floats throughout.
 */
#include "model/io/kov20/NodeWriter20.h"

#include "ko/Exception.h"
#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/Connector.h"
#include "model/LodNode.h"
#include "model/ShellNode.h"
#include "model/Texts.h"
#include "model/TransformNode.h"
#include "model/io/kov20/ClassWriter20.h"
#include "model/io/kov20/EnumConverter20.h"
#include "model/io/kov20/PropertyWriter20.h"

namespace model {

namespace {

// The 16 doubles of a matrix as floats, in storage order.
void writeMatrix(io::IBinaryFileW& out, const osg::Matrixd& m) {
    float f[16];
    const double* d = m.ptr();
    // Each double is rounded to float, and the 64 bytes go out in the order of m.ptr().
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(d[i]);
    out.write(f, sizeof f);
}

void writeVec3(io::IBinaryFileW& out, const osg::Vec3d& v) {
    const float f[3] = {float(v.x()), float(v.y()), float(v.z())};
    out.write(f, sizeof f);
}

void writeQuat(io::IBinaryFileW& out, const osg::Quat& q) {
    const float f[4] = {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
    out.write(f, sizeof f);
}

void fillVec3(const Vec3dKey& key, float* out) {
    out[0] = float(key.value.x());
    out[1] = float(key.value.y());
    out[2] = float(key.value.z());
}

void fillQuat(const QuatKey& key, float* out) {
    out[0] = float(key.value.x());
    out[1] = float(key.value.y());
    out[2] = float(key.value.z());
    out[3] = float(key.value.w());
}

// Builds a message such as "Node 'arm' has invalid rotation handle." and throws it, so it never
// returns.
[[noreturn]] void throwInvalidHandle(const Node& node, const char* kind) {
    ko::string message = "Node '";
    message += node.getName();
    message += "' has invalid ";
    message += kind;
    message += " handle.";
    KO_THROW(std::move(message));
}

}  // namespace

// The tag is looked up before anything is written, so a type with no tag throws without leaving a
// partial head; the name's data-block offset follows the tag.
void NodeWriter20::writeHead(const INode& node, const char* name) {
    const std::uint32_t tag = EnumConverter20::toNodeTag(node.getType());
    io::IBinaryFileW& out = m_writer.output();
    out.write_u32(tag);
    out.write_u32(m_writer.storeName(name));
}

// Subclass records start with this head and property list, then append their own fields after it.
void NodeWriter20::writeNode(const Node& node) {
    writeHead(node, node.getName());
    m_writer.propertyWriter().writeList(node.getProperties());
}

void NodeWriter20::writeTransform(const TransformNode& node) {
    writeNode(node);
    writeMatrix(m_writer.output(), node.matrix);
}

void NodeWriter20::writeAnimation(const ArgAnimationNode& node) {
    writeTransform(node);
    io::IBinaryFileW& out = m_writer.output();
    // The rest pose is 14 floats: position (3), rotation (4), scale orientation (4) and scale (3),
    // with each quaternion written as x, y, z, w.
    writeVec3(out, node.position);
    writeQuat(out, node.rotation);
    writeQuat(out, node.scaleOrientation);
    writeVec3(out, node.scale);

    // Each channel list is a u32 count, then for each channel its argument and its key track. A
    // channel without an argument throws after the count and any earlier channels have already
    // been written.
    out.write_u32(node.getPositionChannels().size());
    for (const PositionChannel& c : node.getPositionChannels()) {
        if (c.argument == NO_ARGUMENT) throwInvalidHandle(node, "position");
        out.write_u32(c.argument);
        m_writer.writeKeyTrack<3>(c.keys, fillVec3);
    }
    out.write_u32(node.getRotationChannels().size());
    for (const RotationChannel& c : node.getRotationChannels()) {
        if (c.argument == NO_ARGUMENT) throwInvalidHandle(node, "rotation");
        out.write_u32(c.argument);
        m_writer.writeKeyTrack<4>(c.keys, fillQuat);
    }
    out.write_u32(node.getScaleChannels().size());
    for (const ScaleChannel& c : node.getScaleChannels()) {
        if (c.argument == NO_ARGUMENT) throwInvalidHandle(node, "scale");
        out.write_u32(c.argument);
        // A scale channel carries two tracks, orientation keys first and scale keys second.
        m_writer.writeKeyTrack<4>(c.orientationKeys, fillQuat);
        m_writer.writeKeyTrack<3>(c.scaleKeys, fillVec3);
    }
}

// A connector has its own tag and stores its name through storeString rather than storeName, then
// writes its properties.
void NodeWriter20::visit(const Connector& node) {
    io::IBinaryFileW& out = m_writer.output();
    out.write_u32(kConnectorTag20);
    out.write_u32(m_writer.storeString(node.getName()));
    m_writer.propertyWriter().writeList(node.getProperties());
}

// A shell node's record is only the tag and name offset.
void NodeWriter20::visit(const ShellNode& node) {
    writeHead(node, node.getName().c_str());
}

void NodeWriter20::visit(const LodNode&) { KO_THROW(texts::kUnsupportedNode); }

void NodeWriter20::visit(const BillboardNode&) { KO_THROW(texts::kUnsupportedNode); }

// A bone record is a transform record followed by the bone matrix.
void NodeWriter20::visit(const Bone& node) {
    writeTransform(node);
    writeMatrix(m_writer.output(), node.getBoneMatrix());
}

// Each entry is a u32 argument, a u64 count of ranges, then a u64 data-block offset of two floats
// per range (first, then second). For example, two ranges give four floats, which is 16 bytes in
// the block.
void NodeWriter20::visit(const ArgVisibilityNode& node) {
    writeHead(node, node.getName());
    io::IBinaryFileW& out = m_writer.output();
    const auto& entries = node.getRangeList();
    out.write_u32(entries.size());
    ko::vector<float> ranges;
    for (const VisibilityEntry& e : entries) {
        // The buffer is reused from entry to entry, and clearing it keeps the previous entry's
        // floats out of this one.
        ranges.clear();
        for (const Range& r : e.ranges) {
            ranges.push_back(static_cast<float>(r.first));
            ranges.push_back(static_cast<float>(r.second));
        }
        out.write_u32(e.argument);
        out.write_u64(e.ranges.size());
        out.write_u64(m_writer.appendBlob(ranges.data(), ranges.size() * sizeof(float)));
    }
}

// An animated bone record is the full animation record followed by the bone matrix.
void NodeWriter20::visit(const ArgAnimatedBone& node) {
    writeAnimation(node);
    writeMatrix(m_writer.output(), node.getBoneMatrix());
}

void NodeWriter20::visit(const ArgAnimationNode& node) {
    writeAnimation(node);
}

void NodeWriter20::visit(const TransformNode& node) {
    writeTransform(node);
}

void NodeWriter20::visit(const Node& node) {
    writeNode(node);
}

}  // namespace model
