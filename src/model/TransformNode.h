#pragma once
// Tree nodes with a fixed local matrix: the transform node, the billboard
// node and the bone (a transform node with the bone interface).

#include <cstdint>

#include <osg/Matrixd>
#include <osg/Vec3d>

#include "model/MatrixIdentity.h"
#include "model/Node.h"

namespace model {

class TransformNode : public Node {
public:
    TransformNode() = default;
    TransformNode(const TransformNode&) = default;

    std::uint32_t getCategory() const override { return CATEGORY_TAKES_MATRIX; }
    // matrix := matrix * m
    void applyMatrix(const osg::Matrixd& m) override;

    std::uint32_t getType() const override { return TRANSFORM_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // With p := matrix * m: release leaves the identity here and returns p;
    // otherwise p stays here and the identity is returned.
    osg::Matrixd handDownTransform(const osg::Matrixd& m, bool release) override;

    // The matrix is the identity within the single-precision 1e-5.
    bool isIdentity() const { return model::isIdentity(matrix, kIdentityTolerance); }

    // The local matrix; the identity at creation.
    osg::Matrixd matrix;

protected:
    void applyLocalMatrix(const IModelArguments& arguments, osg::Matrixd& m) const override;
};

class BillboardNode : public TransformNode {
public:
    // A new billboard node holds the property "__VERSION__" = 1.
    BillboardNode();
    BillboardNode(const BillboardNode&) = default;

    std::uint32_t getCategory() const override { return CATEGORY_BLOCKS; }
    void applyMatrix(const osg::Matrixd&) override {}

    std::uint32_t getType() const override { return BILLBOARD_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    std::int32_t setting1 = 0;
    std::int32_t setting2 = 0;
    osg::Vec3d vector{0.0, 0.0, 0.0};
};

// The bone side of Bone and ArgAnimatedBone. Skin nodes refer to bones
// through it and reach the bone's tree node with getNode.
class IBone {
public:
    IBone() = default;
    IBone(const IBone&) = default;
    IBone& operator=(const IBone&) = delete;
    // Destroys the whole node that carries the interface.
    virtual ~IBone() = default;

    virtual void setBoneMatrix(const osg::Matrixd& m) { boneMatrix = m; }
    virtual const osg::Matrixd& getBoneMatrix() const { return boneMatrix; }
    virtual const Node* getNode() const = 0;
    virtual Node* getNode() = 0;
    virtual const osg::Matrixd& getLocalMatrix() const = 0;

    // The bone's inverted base matrix; the identity at creation.
    osg::Matrixd boneMatrix;
};

class Bone : public TransformNode, public IBone {
public:
    Bone() = default;
    Bone(const Bone&) = default;

    std::uint32_t getCategory() const override { return CATEGORY_BLOCKS; }
    void applyMatrix(const osg::Matrixd&) override {}

    std::uint32_t getType() const override { return BONE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // matrix := matrix * m; returns the identity whatever release says.
    osg::Matrixd handDownTransform(const osg::Matrixd& m, bool release) override;

    const Node* getNode() const override { return this; }
    Node* getNode() override { return this; }
    const osg::Matrixd& getLocalMatrix() const override { return matrix; }
};

}  // namespace model
