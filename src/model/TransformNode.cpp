/*
 * Matrix handling for the transform, billboard and bone nodes. applyMatrix and handDownTransform
 * put this node's matrix on the left of the incoming one, while applyLocalMatrix puts it on the
 * right of the accumulated matrix.
 */
#include "model/TransformNode.h"

namespace model {

void TransformNode::applyMatrix(const osg::Matrixd& m) {
    matrix = matrix * m;
}

void TransformNode::accept(INodeVisitor& visitor) const {
    visitor.visit(*this);
}

ObjectPtr<INode> TransformNode::clone() const {
    return cloneNode(*this, "model::TransformNode");
}

osg::Matrixd TransformNode::handDownTransform(const osg::Matrixd& m, bool release) {
    const osg::Matrixd p = matrix * m;
    // Releasing moves the product down: the node becomes the identity and returns p for the caller
    // to apply below. Otherwise the node keeps p and returns the identity, and a bone always takes
    // this second path.
    if (release) {
        matrix.makeIdentity();
        return p;
    }
    matrix = p;
    return osg::Matrixd::identity();
}

void TransformNode::applyLocalMatrix(const IModelArguments&, osg::Matrixd& m) const {
    m = m * matrix;
}

BillboardNode::BillboardNode() {
    setVersion(1);
}

void BillboardNode::accept(INodeVisitor& visitor) const {
    visitor.visit(*this);
}

ObjectPtr<INode> BillboardNode::clone() const {
    return cloneNode(*this, "model::BillboardNode");
}

void Bone::accept(INodeVisitor& visitor) const {
    visitor.visit(*this);
}

ObjectPtr<INode> Bone::clone() const {
    return cloneNode(*this, "model::Bone");
}

osg::Matrixd Bone::handDownTransform(const osg::Matrixd& m, bool /*release*/) {
    matrix = matrix * m;
    return osg::Matrixd::identity();
}

}  // namespace model
