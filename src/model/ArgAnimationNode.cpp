/*
 * Computes an animation node's local matrix from argument values. Each position, rotation and
 * scale channel evaluates its keys at the value of the argument it names, and the results are
 * combined with the node's base position, rotation, scale and matrix. The node also reports the
 * arguments it reads, refines its type by which channel kinds it holds, and folds handed-down
 * transforms into its own matrix.
 */
#include "model/ArgAnimationNode.h"

namespace model {

namespace {

double valueOf(const IModelArguments& arguments, std::uint32_t argument) {
    return static_cast<double>(arguments.getValue(argument));
}

// Rot(o) * Scale(s) * Rot(o^-1)
osg::Matrixd orientedScale(const osg::Quat& o, const osg::Vec3d& s) {
    // Scales along the axes of the frame turned by o; when o is the identity, this is the plain
    // scale matrix.
    return osg::Matrixd::rotate(o) * osg::Matrixd::scale(s) * osg::Matrixd::rotate(o.inverse());
}

}  // namespace

void ArgAnimationNode::accept(INodeVisitor& visitor) const {
    visitor.visit(*this);
}

ObjectPtr<INode> ArgAnimationNode::clone() const {
    return cloneNode(*this, "model::ArgAnimationNode");
}

// A specific id is chosen only when one kind of channel is present; with all three kinds empty,
// the first test matches and the node counts as a scale node.
std::uint32_t ArgAnimationNode::getRefinedType() const {
    const std::uint32_t type = getType();
    if (type != ARG_ANIMATION_NODE_ID) return type;
    const bool noPosition = m_positionChannels.empty();
    const bool noRotation = m_rotationChannels.empty();
    const bool noScale = m_scaleChannels.empty();
    if (noPosition && noRotation) return ARG_SCALE_NODE_ID;
    if (noPosition && noScale) return ARG_ROTATION_NODE_ID;
    if (noRotation && noScale) return ARG_POSITION_NODE_ID;
    return ARG_ANIMATION_NODE_ID;
}

// m is folded into the node's own matrix, so it applies after the animation, and identity is
// returned in its place; release is ignored.
osg::Matrixd ArgAnimationNode::handDownTransform(const osg::Matrixd& m, bool /*release*/) {
    matrix = matrix * m;
    return osg::Matrixd::identity();
}

// Channels without an argument (0xFFFFFFFF) are left out; an argument used by several channels is
// reported once for each of them.
void ArgAnimationNode::getArguments(std::function<void(std::uint32_t)> report) const {
    Node::getArguments(report);
    for (const PositionChannel& c : m_positionChannels) {
        if (c.argument != 0xFFFFFFFFu) report(c.argument);
    }
    for (const RotationChannel& c : m_rotationChannels) {
        if (c.argument != 0xFFFFFFFFu) report(c.argument);
    }
    for (const ScaleChannel& c : m_scaleChannels) {
        if (c.argument != 0xFFFFFFFFu) report(c.argument);
    }
}

// Channels that exist but hold no keys count as no animation.
bool ArgAnimationNode::hasNoAnimation() const {
    for (const PositionChannel& c : m_positionChannels) {
        if (!c.keys.empty()) return false;
    }
    for (const RotationChannel& c : m_rotationChannels) {
        if (!c.keys.empty()) return false;
    }
    for (const ScaleChannel& c : m_scaleChannels) {
        if (!c.orientationKeys.empty() || !c.scaleKeys.empty()) return false;
    }
    return true;
}

// With osg's row vectors, a vector goes through m first, then scale, rotation, translation and the
// node's matrix. Rotation channels multiply in list order before the base rotation, and position
// offsets add up.
void ArgAnimationNode::getAnimatedMatrix(const IModelArguments* arguments, osg::Matrixd& m) const {
    const IModelArguments& args = argumentsOrZero(arguments);

    osg::Vec3d p = position;
    for (const PositionChannel& c : m_positionChannels) {
        osg::Vec3d offset;
        if (interpolateVec3Keys(c.keys, valueOf(args, c.argument), offset)) p += offset;
    }

    osg::Quat q(0.0, 0.0, 0.0, 1.0);
    for (const RotationChannel& c : m_rotationChannels) {
        osg::Quat r;
        if (interpolateRotationKeys(c.keys, valueOf(args, c.argument), r)) q = q * r;
    }
    q = q * rotation;
    osg::Matrixd R;
    R.makeRotate(q);

    osg::Matrixd S;
    for (const ScaleChannel& c : m_scaleChannels) {
        osg::Quat o(0.0, 0.0, 0.0, 1.0);
        osg::Vec3d s(1.0, 1.0, 1.0);
        // An empty key list keeps the identity orientation or unit scale set above, because the
        // interpolation then leaves its output unchanged.
        interpolateRotationKeys(c.orientationKeys, valueOf(args, c.argument), o);
        interpolateVec3Keys(c.scaleKeys, valueOf(args, c.argument), s);
        S = S * orientedScale(o, s);
    }
    S = S * orientedScale(scaleOrientation, scale);

    m = m * S * R * osg::Matrixd::translate(p) * matrix;
}

void ArgAnimationNode::applyLocalMatrix(const IModelArguments& arguments, osg::Matrixd& m) const {
    osg::Matrixd local;
    // local starts as osg's default identity matrix, so the caller's m is applied before the
    // node's own transform.
    getAnimatedMatrix(&arguments, local);
    m = m * local;
}

void ArgAnimationNode::setPositionChannels(const ko::vector<PositionChannel>& channels) {
    if (&channels != &m_positionChannels.get()) m_positionChannels = channels;
}

void ArgAnimationNode::setRotationChannels(const ko::vector<RotationChannel>& channels) {
    if (&channels != &m_rotationChannels.get()) m_rotationChannels = channels;
}

void ArgAnimationNode::setScaleChannels(const ko::vector<ScaleChannel>& channels) {
    if (&channels != &m_scaleChannels.get()) m_scaleChannels = channels;
}

void ArgAnimatedBone::accept(INodeVisitor& visitor) const {
    visitor.visit(*this);
}

ObjectPtr<INode> ArgAnimatedBone::clone() const {
    return cloneNode(*this, "model::ArgAnimatedBone");
}

// A function-local static, so the returned reference stays valid after the call.
const osg::Matrixd& ArgAnimatedBone::getLocalMatrix() const {
    static const osg::Matrixd identity;
    return identity;
}

}  // namespace model

