#pragma once
// Animation nodes: a transform node whose matrix depends on animation
// arguments through position, rotation and scale key channels, and the same
// node acting as a bone.

#include <cstdint>

#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3d>

#include "ko/CowVector.h"
#include "model/AnimationKeys.h"
#include "model/TransformNode.h"

namespace model {

class ArgAnimationNode : public TransformNode {
public:
    ArgAnimationNode() = default;
    ArgAnimationNode(const ArgAnimationNode&) = default;

    // Category and applyMatrix as TransformNode.

    std::uint32_t getType() const override { return ARG_ANIMATION_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // No position and no rotation channels: 3 (scale node); only rotation
    // channels: 2 (rotation node); only position channels: 4 (position
    // node); otherwise 1. A class whose getType is not 1 answers getType.
    std::uint32_t getRefinedType() const override;

    // matrix := matrix * m; returns the identity whatever release says.
    osg::Matrixd handDownTransform(const osg::Matrixd& m, bool release) override;

    // Properties' arguments, then those of the position, rotation and scale
    // channels in list order (0xFFFFFFFF left out).
    void getArguments(std::function<void(std::uint32_t)> report) const override;

    // True when no channel holds a key.
    virtual bool hasNoAnimation() const;

    // m := m * S * R * T(p) * matrix for the current argument values: scale
    // (channels in list order, then the base scale about scaleOrientation),
    // rotation (channels in list order, then the base rotation), translation
    // (base position plus every position channel), then the base matrix.
    // A null arguments source gives every argument the value 0.
    void getAnimatedMatrix(const IModelArguments* arguments, osg::Matrixd& m) const;

    // The channels of a copy are those of its source until one of the two
    // changes them: the getters for changing give the node channels of its
    // own first.
    ko::vector<PositionChannel>& getPositionChannels() { return m_positionChannels.edit(); }
    const ko::vector<PositionChannel>& getPositionChannels() const noexcept { return m_positionChannels.get(); }
    ko::vector<RotationChannel>& getRotationChannels() { return m_rotationChannels.edit(); }
    const ko::vector<RotationChannel>& getRotationChannels() const noexcept { return m_rotationChannels.get(); }
    ko::vector<ScaleChannel>& getScaleChannels() { return m_scaleChannels.edit(); }
    const ko::vector<ScaleChannel>& getScaleChannels() const noexcept { return m_scaleChannels.get(); }

    // The list becomes a copy of the argument, keys as given (no sorting).
    void setPositionChannels(const ko::vector<PositionChannel>& channels);
    void setRotationChannels(const ko::vector<RotationChannel>& channels);
    void setScaleChannels(const ko::vector<ScaleChannel>& channels);

    // Base values of the evaluation.
    osg::Vec3d position{0.0, 0.0, 0.0};
    osg::Quat rotation{0.0, 0.0, 0.0, 1.0};
    osg::Quat scaleOrientation{0.0, 0.0, 0.0, 1.0};
    osg::Vec3d scale{1.0, 1.0, 1.0};

protected:
    void applyLocalMatrix(const IModelArguments& arguments, osg::Matrixd& m) const override;

private:
    ko::CowVector<PositionChannel> m_positionChannels;
    ko::CowVector<RotationChannel> m_rotationChannels;
    ko::CowVector<ScaleChannel> m_scaleChannels;
};

class ArgAnimatedBone : public ArgAnimationNode, public IBone {
public:
    ArgAnimatedBone() = default;
    ArgAnimatedBone(const ArgAnimatedBone&) = default;

    std::uint32_t getCategory() const override { return CATEGORY_BLOCKS; }
    void applyMatrix(const osg::Matrixd&) override {}

    std::uint32_t getType() const override { return ARG_ANIMATED_BONE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    const Node* getNode() const override { return this; }
    Node* getNode() override { return this; }
    // One process-wide identity matrix, not the base matrix.
    const osg::Matrixd& getLocalMatrix() const override;
};

}  // namespace model
