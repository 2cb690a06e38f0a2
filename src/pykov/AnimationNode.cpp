/*
 * Implements AnimationNode. Each setter turns the script's per-argument key lists into model
 * channels through toTrack, which validates, widens and reduces the keys. It then replaces the
 * node's channels of that kind in one call. m_animation is the typed view of the
 * "model::ArgAnimationNode" that the base Node creates.
 */
#include "pykov/AnimationNode.h"

#include "pykov/KeyTracks.h"

namespace pykov {

namespace {

ko::vector<Vec3dKey> toTrack(const std::vector<Vec3KeyTuple>& keys) {
    ko::vector<Vec3dKey> widened;
    widened.reserve(keys.size());
    for (const auto& [time, value] : keys) {
        checkKeyTime(time);
        const auto& [x, y, z] = value;
        widened.push_back({time, osg::Vec3d(x, y, z)});
    }
    ko::vector<Vec3dKey> track;
    sortVec3dKeys(track, widened, kAnimationTolerance, true);
    return track;
}

ko::vector<QuatKey> toTrack(const std::vector<RotationKeyTuple>& keys) {
    ko::vector<QuatKey> widened;
    widened.reserve(keys.size());
    for (const auto& [time, value] : keys) {
        checkKeyTime(time);
        const auto& [w, x, y, z] = value;
        // Reorders the script's (w, x, y, z) into the (x, y, z, w) order of the osg::Quat
        // constructor.
        widened.push_back({time, osg::Quat(x, y, z, w)});
    }
    ko::vector<QuatKey> track;
    sortQuatKeys(track, widened, kAnimationTolerance, true);
    return track;
}

}  // namespace

AnimationNode::AnimationNode(const char* name)
    : Node("model::ArgAnimationNode", name), m_animation(typed<model::ArgAnimationNode>()) {}

void AnimationNode::setBaseMatrix(const MatrixRows& matrix) {
    m_animation->matrix = toModelMatrix(matrix);
}

void AnimationNode::setPositionAnimation(const Vec3Animation& animation) {
    ko::vector<model::PositionChannel> channels;
    channels.reserve(animation.size());
    // All channels are built before the set call, so a throw from a bad key time leaves the node's
    // existing channels in place.
    for (const auto& [argument, keys] : animation) channels.push_back({argument, toTrack(keys)});
    m_animation->setPositionChannels(channels);
}

void AnimationNode::setRotationAnimation(const RotationAnimation& animation) {
    ko::vector<model::RotationChannel> channels;
    channels.reserve(animation.size());
    // As for positions, a failing toTrack throws before setRotationChannels runs.
    for (const auto& [argument, keys] : animation) channels.push_back({argument, toTrack(keys)});
    m_animation->setRotationChannels(channels);
}

void AnimationNode::setScaleAnimation(const Vec3Animation& animation) {
    ko::vector<model::ScaleChannel> channels;
    channels.reserve(animation.size());
    for (const auto& [argument, keys] : animation) channels.push_back({argument, {}, toTrack(keys)});
    m_animation->setScaleChannels(channels);
}

}  // namespace pykov
