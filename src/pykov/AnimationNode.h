#pragma once
// An animated transform node ("model::ArgAnimationNode"): a base matrix and,
// per animation argument, position, rotation and scale key tracks.

#include <cstdint>
#include <tuple>
#include <vector>

#include "model/ArgAnimationNode.h"
#include "pykov/Node.h"
#include "pykov/ScriptMatrix.h"

namespace pykov {

// Script keys: (time, (x, y, z)) and, for rotations, (time, (w, x, y, z)).
using Vec3KeyTuple = std::tuple<float, std::tuple<float, float, float>>;
using RotationKeyTuple = std::tuple<float, std::tuple<float, float, float, float>>;
// Per entry an argument and its keys.
using Vec3Animation = std::vector<std::tuple<std::uint32_t, std::vector<Vec3KeyTuple>>>;
using RotationAnimation = std::vector<std::tuple<std::uint32_t, std::vector<RotationKeyTuple>>>;

class AnimationNode : public Node {
public:
    explicit AnimationNode(const char* name);
    ~AnimationNode() override = default;

    // The script matrix becomes the local matrix, as Transform::setMatrix.
    void setBaseMatrix(const MatrixRows& matrix);

    // Each replaces every channel of its kind with one channel per entry, in
    // list order (entries of the same argument stay separate): the keys
    // widened to double, sorted and reduced with kAnimationTolerance. A
    // rotation (w, x, y, z) is stored as the quaternion x, y, z, w; a scale
    // channel's orientation track stays empty. Throws std::invalid_argument,
    // changing nothing, when a key time is not finite.
    void setPositionAnimation(const Vec3Animation& animation);
    void setRotationAnimation(const RotationAnimation& animation);
    void setScaleAnimation(const Vec3Animation& animation);

private:
    model::ObjectPtr<model::ArgAnimationNode> m_animation;
};

}  // namespace pykov
