/*
 * Writes the generation-10 record of each node kind into the output file as the node is visited. A
 * record opens with a header: the class name as a string-table reference, a length-prefixed name,
 * a zero u32 and the properties. The fields of that kind follow. A reference to a tree node is
 * written as its pre-order number from the shared index map, so the map must be filled before any
 * record that names a tree node. Render records also need the model to be set, so that material
 * indices resolve. Geometry, formats and materials write themselves through their own write
 * methods, and links, bones, controls, materials or animation data that fail a check throw.
 */
#include "model/io/kov10/NodeWriter10.h"

#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3d>

#include "ko/Exception.h"
#include "ko/Log.h"
#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/Connector.h"
#include "model/FakeLightsNode.h"
#include "model/LightNode.h"
#include "model/LodNode.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/ShellNode.h"
#include "model/SkinNode.h"
#include "model/TransformNode.h"
#include "model/io/kov10/MemBinaryFileW.h"

namespace model {

namespace {

// Also the not-found material index when no model is set; a material index equal to it is refused.
constexpr std::uint32_t kNoNumber = 0xFFFFFFFFu;

// The 16 doubles go out in the matrix's storage order as one raw write, not through write_double
// like the vectors.
void writeMatrix(io::IBinaryFileW& file, const osg::Matrixd& m) { file.write(m.ptr(), 16 * sizeof(double)); }

void writeVec3d(io::IBinaryFileW& file, const osg::Vec3d& v) {
    file.write_double(v.x());
    file.write_double(v.y());
    file.write_double(v.z());
}

void writeVec3f(io::IBinaryFileW& file, const osg::Vec3f& v) {
    file.write_float(v.x());
    file.write_float(v.y());
    file.write_float(v.z());
}

void writeVec2f(io::IBinaryFileW& file, const osg::Vec2f& v) {
    file.write_float(v.x());
    file.write_float(v.y());
}

// Component order x, y, z, w.
void writeQuat(io::IBinaryFileW& file, const osg::Quat& q) {
    file.write_double(q.x());
    file.write_double(q.y());
    file.write_double(q.z());
    file.write_double(q.w());
}

// A box as its minimum corner then its maximum corner, doubles.
void writeBoxCorners(io::IBinaryFileW& file, const BoundingBox& box) {
    writeVec3d(file, osg::Vec3d(box.minX, box.minY, box.minZ));
    writeVec3d(file, osg::Vec3d(box.maxX, box.maxY, box.maxZ));
}

// A u32 key count, then each key as its time followed by its three-double value.
void writeVec3Keys(io::IBinaryFileW& file, const ko::vector<Vec3dKey>& keys) {
    file.write_u32(keys.size());
    for (const Vec3dKey& key : keys) {
        file.write_double(key.time);
        writeVec3d(file, key.value);
    }
}

void writeQuatKeys(io::IBinaryFileW& file, const ko::vector<QuatKey>& keys) {
    file.write_u32(keys.size());
    for (const QuatKey& key : keys) {
        file.write_double(key.time);
        writeQuat(file, key.value);
    }
}

// The fields that omni and spot lights share.
template <class Light>
void writeOmniLightFields(io::IBinaryFileW& file, const Light& light) {
    // writeFakeSpotLight calls this first, so a spot light starts with the same fields as an omni
    // light.
    writeVec3d(file, light.position);
    writeVec2f(file, light.uv0);
    writeVec2f(file, light.uv1);
    file.write_float(light.size);
    file.write_u32(light.link);
}

[[noreturn]] void throwInvalidHandle(const Node& node, const char* channel) {
    // For example: Node 'wheel' has invalid rotation handle.
    KO_THROW(ko::string("Node '") + node.getName() + "' has invalid " + channel + " handle.");
}

// u32 count, then per channel its argument and its keys; a channel without
// argument is refused.
template <class Channel, class WriteKeys>
void writeChannels(io::IBinaryFileW& file, const Node& node, const ko::vector<Channel>& channels, const char* kind,
                   WriteKeys writeKeys) {
    file.write_u32(channels.size());
    for (const Channel& channel : channels) {
        // Checked per channel, just before that channel's argument would be written.
        if (channel.argument == NO_ARGUMENT) throwInvalidHandle(node, kind);
        file.write_u32(channel.argument);
        writeKeys(channel);
    }
}

}  // namespace

std::uint32_t NodeWriter10::nodeNumber(const Node* node) const {
    // at() throws std::out_of_range for a node missing from the pre-order map, null included, so
    // every reference must point into the numbered tree.
    return static_cast<std::uint32_t>(m_nodeIndices->at(node));
}

// The qualified call skips MemBinaryFileW's override, which would intern the name in the pool and
// write only its index.
void NodeWriter10::writeName(const ko::string& name) {
    // A length-prefixed string, not a reference into the string table.
    m_file->io::IBinaryFileW::write_string(name);
}

// With version 0 the node's properties are written as they are; otherwise a __VERSION__
// UIntProperty holding the version is set in a local list that is written instead, so version 3 is
// stored as __VERSION__ = 3.
void NodeWriter10::writeNodeHeader(const BaseNode& node) {
    m_file->write_string(getNodeClassName(node.getType()));
    writeName(node.getName());
    m_file->write_u32(0);
    const std::int32_t version = node.getVersion();
    if (version == 0) {
        writeProperties(node.getProperties(), *m_file);
        return;
    }
    PropertyList properties = node.getProperties();
    ObjectPtr<UIntProperty> versionProperty = createAs<UIntProperty>(ClassRegistry::instance(), UIntProperty::CLASS_NAME);
    if (!versionProperty) KO_THROW("Can't create the version property.");
    versionProperty->name = "__VERSION__";
    versionProperty->value = static_cast<std::uint32_t>(version);
    setProperty(properties, PropertyPtr(versionProperty));
    writeProperties(properties, *m_file);
}

// Same layout as writeNodeHeader, but the class name comes from the refined type and no version
// property is ever added.
void NodeWriter10::writeTreeNodeHeader(const Node& node) {
    m_file->write_string(getNodeClassName(node.getRefinedType()));
    writeName(node.getName());
    m_file->write_u32(0);
    writeProperties(node.getProperties(), *m_file);
}

// Node header, a zero u32, then the material's index in the model's list; without a model the
// index is the not-found value, so the write throws.
void NodeWriter10::writeRenderNodeHeader(const BaseRenderNode& node) {
    writeNodeHeader(node);
    m_file->write_u32(0);
    const std::uint32_t index = m_model ? m_model->getMaterialIndex(node.getMaterial().get()) : kNoNumber;
    if (index == kNoNumber) KO_THROW("Unknown properties set. Node: " + node.getName() + ".");
    m_file->write_u32(index);
}

void NodeWriter10::writeShellNodeHeader(const BaseShellNode& node) {
    writeNodeHeader(node);
    // Parent 0 is the control node, and its tree number follows the header.
    const NodePtr control = node.getParent(0);
    if (!control) KO_THROW("Control node isn't set. BaseShellNode: " + node.getName() + ".");
    m_file->write_u32(nodeNumber(control.get()));
}

// A u32 count, then one tree number per bone; a null bone throws, and each bone's node must be in
// the numbered tree.
void NodeWriter10::writeBones(const BaseNode& node, const ko::vector<IBone*>& bones) {
    m_file->write_u32(bones.size());
    for (const IBone* bone : bones) {
        if (!bone) KO_THROW("Bone isn't set. Node: " + node.getName() + ".");
        m_file->write_u32(nodeNumber(bone->getNode()));
    }
}

void NodeWriter10::writeSkinBox(const BoundingBox& box) {
    // The negated test also drops a box with a NaN, since every comparison with NaN is false; for
    // example minX 1 and maxX 0 writes no box bytes at all.
    if (!(box.maxX >= box.minX && box.maxY >= box.minY && box.maxZ >= box.minZ)) return;
    // Written as six floats, while writeBoxCorners writes its boxes as doubles.
    for (float v : {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ}) m_file->write_float(v);
}

void NodeWriter10::writeFakeOmniLight(const FakeOmniLight& light) { writeOmniLightFields(*m_file, light); }

void NodeWriter10::writeFakeSpotLight(const FakeSpotLight& light) {
    writeOmniLightFields(*m_file, light);
    writeVec2f(*m_file, light.backUv0);
    writeVec2f(*m_file, light.backUv1);
    // One byte: 1 for a back side, else 0.
    m_file->write_u8(light.backSide ? 1 : 0);
}

// Leaf nodes.

void NodeWriter10::visit(const RootNode& node) {
    // Three boxes, then the materials writing themselves, a zero u32 and the handle count;
    // ClassWriter10 rebuilds the material list before this visit.
    writeNodeHeader(node);
    writeBoxCorners(*m_file, node.boundingBox);
    writeBoxCorners(*m_file, node.userBox);
    writeBoxCorners(*m_file, node.lightBox);
    m_file->write_u32(node.materials().size());
    for (const MaterialPtr& material : node.materials()) material->write(*m_file);
    m_file->write_u32(0);
    m_file->write_u32(node.calcNumHandles());
}

void NodeWriter10::visit(const Connector& node) {
    writeNodeHeader(node);
    // Parent 0 must be a numbered tree node; a null parent throws from the map lookup.
    m_file->write_u32(nodeNumber(node.getParent(0).get()));
    m_file->write_u32(0);
}

void NodeWriter10::visit(const LightNode& node) {
    writeNodeHeader(node);
    m_file->write_u32(nodeNumber(node.getParent(0).get()));
    // The light type as one byte, then the parameter count and every parameter in enum order.
    m_file->write_u8(node.getLightType());
    m_file->write_u32(NUM_LIGHT_PARAMETERS);
    for (std::uint32_t p = 0; p < NUM_LIGHT_PARAMETERS; ++p)
        node.getParameter(static_cast<LightParameter>(p))->write(*m_file);
    // A flag byte tells whether a texture record follows.
    if (node.getTexture().isSet()) {
        m_file->write_u8(1);
        node.getTexture().write(*m_file);
    } else {
        m_file->write_u8(0);
    }
}

void NodeWriter10::writeRenderNodeRecord(const RenderNode& node) {
    writeRenderNodeHeader(node);
    const RenderLinks& links = node.getLinks();
    m_file->write_u32(links.size());
    // A single link is written as control and value; for any other count each link is control, a
    // zero u32 and value, so the written count tells the reader which form follows (0 links writes
    // only the count).
    if (links.size() == 1) {
        m_file->write_u32(nodeNumber(links[0].control.get()));
        m_file->write_u32(static_cast<std::uint32_t>(links[0].value));
    } else {
        for (const RenderLink& link : links) {
            m_file->write_u32(nodeNumber(link.control.get()));
            m_file->write_u32(0);
            m_file->write_u32(static_cast<std::uint32_t>(link.value));
        }
    }
    // Vertices and indices write themselves; MemBinaryFileW may keep a large one as its producer
    // and read it from the node only when the bytes are put out.
    node.getVertices().write(*m_file);
    node.getIndices().write(*m_file);
}

void NodeWriter10::visit(const NumberNode& node) {
    writeRenderNodeRecord(node);
    const ko::vector<NumberControls>& controls = node.getControls();
    // One control list per link, matched by index; at() throws if there are fewer lists than
    // links.
    for (std::size_t i = 0; i < node.getLinks().size(); ++i) {
        const NumberControls& list = controls.at(i);
        m_file->write_u32(list.size());
        // The NumberControl structs go out as raw bytes; an empty list writes only its zero count.
        if (!list.empty()) m_file->write(list.data(), list.size() * sizeof(NumberControl));
    }
}

void NodeWriter10::visit(const SkinNode& node) {
    writeRenderNodeHeader(node);
    writeBones(node, node.getBones());
    // The value of link 0 as a u32, followed by the box only when it is valid.
    m_file->write_u32(static_cast<std::uint32_t>(node.getLinkValue(0)));
    writeSkinBox(node.getBox());
    node.getVertices().write(*m_file);
    node.getIndices().write(*m_file);
}

void NodeWriter10::visit(const RenderNode& node) { writeRenderNodeRecord(node); }

void NodeWriter10::writeFakeLightAnimation(const BaseRenderNode& node, std::int32_t argument,
                                           const ko::vector<float>& samples, std::uint64_t numLights) {
    // Used only in the error messages below.
    const char* className = getNodeClassName(node.getType());
    // -1 stands for no argument.
    if (argument == -1)
        KO_THROW(ko::format("Argument of animated fake omni lights must be valid. Node id: %s.", className));
    m_file->write_u32(static_cast<std::uint32_t>(argument));
    m_file->write_u32(FAKE_LIGHT_SAMPLES);
    // Exactly 128 samples per light: anything else does not split into lights.
    if (numLights == 0 || samples.size() != numLights * FAKE_LIGHT_SAMPLES)
        KO_THROW(ko::format("Invalid data size. Node id: %s.", className));
    // For example, 3 lights need exactly 3 × 128 = 384 samples, and 384 is the count written here.
    m_file->write_u32(samples.size());
    // The samples go out as raw floats in one write.
    m_file->write(samples.data(), samples.size() * sizeof(float));
}

void NodeWriter10::writeFakeSpotLightsRecord(const FakeSpotLightsNode& node) {
    writeRenderNodeHeader(node);
    const auto& links = node.getLinks();
    // Each link is the control's tree number, a zero u32 and the light direction as three floats.
    m_file->write_u32(links.size());
    for (const SpotLink& link : links) {
        m_file->write_u32(nodeNumber(link.control.get()));
        m_file->write_u32(0);
        writeVec3f(*m_file, link.direction);
    }
    const auto& lights = node.getLights();
    m_file->write_u32(lights.size());
    for (const FakeSpotLight& light : lights) writeFakeSpotLight(light);
}

void NodeWriter10::visit(const AnimatedFakeSpotLightsNode& node) {
    // The spot record comes first; the animation's sample count is then checked against the number
    // of lights just written.
    writeFakeSpotLightsRecord(node);
    writeFakeLightAnimation(node, node.getArgument(), node.getSamples(), node.getLights().size());
}

void NodeWriter10::visit(const FakeSpotLightsNode& node) { writeFakeSpotLightsRecord(node); }

void NodeWriter10::writeFakeOmniLightsRecord(const FakeOmniLightsNode& node) {
    writeRenderNodeHeader(node);
    // Omni links come from the node's parents rather than from a link list; each is a tree number
    // and a zero u32.
    const std::uint64_t numLinks = node.getNumParents();
    m_file->write_u32(numLinks);
    for (std::uint64_t i = 0; i < numLinks; ++i) {
        m_file->write_u32(nodeNumber(node.getParent(i).get()));
        m_file->write_u32(0);
    }
    const auto& lights = node.getLights();
    m_file->write_u32(lights.size());
    for (const FakeOmniLight& light : lights) writeFakeOmniLight(light);
}

void NodeWriter10::visit(const AnimatedFakeOmniLightsNode& node) {
    writeFakeOmniLightsRecord(node);
    writeFakeLightAnimation(node, node.getArgument(), node.getSamples(), node.getLights().size());
}

void NodeWriter10::visit(const FakeOmniLightsNode& node) { writeFakeOmniLightsRecord(node); }

void NodeWriter10::visit(const SegmentsNode& node) {
    writeShellNodeHeader(node);
    const ko::vector<Segment>& segments = node.getSegments();
    // Each segment follows as two points of three floats.
    m_file->write_u32(segments.size());
    for (const Segment& s : segments) {
        writeVec3f(*m_file, s.first);
        writeVec3f(*m_file, s.second);
    }
}

void NodeWriter10::visit(const ShellSkinNode& node) {
    // Like SkinNode, but with the plain header (no material index) and a vertex format before the
    // geometry.
    writeNodeHeader(node);
    writeBones(node, node.getBones());
    m_file->write_u32(static_cast<std::uint32_t>(node.getValue()));
    writeSkinBox(node.getBox());
    node.getFormat().write(*m_file);
    node.getVertices().write(*m_file);
    node.getIndices().write(*m_file);
}

void NodeWriter10::visit(const ShellNode& node) {
    // The shell header carries the control's tree number; format, vertices and indices follow.
    writeShellNodeHeader(node);
    node.getFormat().write(*m_file);
    node.getVertices().write(*m_file);
    node.getIndices().write(*m_file);
}

// Transform-tree nodes.

void NodeWriter10::visit(const LodNode& node) {
    writeTreeNodeHeader(node);
    const ko::vector<Range>& ranges = node.getRangeList();
    // Each range follows as two doubles.
    m_file->write_u32(ranges.size());
    for (const Range& range : ranges) {
        m_file->write_double(range.first);
        m_file->write_double(range.second);
    }
}

void NodeWriter10::visit(const Bone& node) {
    // The TransformNode record, then the bone matrix.
    visit(static_cast<const TransformNode&>(node));
    writeMatrix(*m_file, node.getBoneMatrix());
}

void NodeWriter10::visit(const BillboardNode& node) {
    writeTreeNodeHeader(node);
    // The two settings are narrowed to one byte each.
    m_file->write_u8(static_cast<std::uint8_t>(node.setting1));
    m_file->write_u8(static_cast<std::uint8_t>(node.setting2));
    writeMatrix(*m_file, node.matrix);
    writeVec3d(*m_file, node.vector);
}

void NodeWriter10::visit(const ArgVisibilityNode& node) {
    writeTreeNodeHeader(node);
    const ko::vector<VisibilityEntry>& entries = node.getRangeList();
    // Nested counts: for example, one entry with two ranges takes 4 + 4 + 4 + 2 × 16 = 44 bytes.
    m_file->write_u32(entries.size());
    for (const VisibilityEntry& entry : entries) {
        m_file->write_u32(entry.argument);
        m_file->write_u32(entry.ranges.size());
        for (const Range& range : entry.ranges) {
            m_file->write_double(range.first);
            m_file->write_double(range.second);
        }
    }
}

void NodeWriter10::visit(const ArgAnimatedBone& node) {
    // Written as a full ArgAnimationNode (transform record and animation block), then its bone
    // matrix.
    visit(static_cast<const ArgAnimationNode&>(node));
    writeMatrix(*m_file, node.getBoneMatrix());
}

// The static pose first (position, rotation, scale orientation, scale), then the position,
// rotation and scale channel lists, each prefixed by its count.
void NodeWriter10::writeAnimationBlock(const ArgAnimationNode& node) {
    writeVec3d(*m_file, node.position);
    writeQuat(*m_file, node.rotation);
    writeQuat(*m_file, node.scaleOrientation);
    writeVec3d(*m_file, node.scale);

    writeChannels(*m_file, node, node.getPositionChannels(), "position",
                  [this](const PositionChannel& c) { writeVec3Keys(*m_file, c.keys); });
    writeChannels(*m_file, node, node.getRotationChannels(), "rotation",
                  [this](const RotationChannel& c) { writeQuatKeys(*m_file, c.keys); });
    // A scale channel carries two key lists: orientation keys first, then scale keys.
    writeChannels(*m_file, node, node.getScaleChannels(), "scale", [this](const ScaleChannel& c) {
        writeQuatKeys(*m_file, c.orientationKeys);
        writeVec3Keys(*m_file, c.scaleKeys);
    });
}

void NodeWriter10::visit(const ArgAnimationNode& node) {
    // The transform record comes first, so the matrix precedes the animation block.
    visit(static_cast<const TransformNode&>(node));
    writeAnimationBlock(node);
}

void NodeWriter10::visit(const TransformNode& node) {
    writeTreeNodeHeader(node);
    writeMatrix(*m_file, node.matrix);
}

// Any other tree node: the header only.
void NodeWriter10::visit(const Node& node) { writeTreeNodeHeader(node); }

}  // namespace model
