/*
 * Visiting, cloning, argument reporting and geometry intake for the skin node. Both addGeometry
 * forms act only when fitsMaterial accepts the vertices; otherwise the node is left untouched,
 * with no signal.
 */
#include "model/SkinNode.h"

#include <utility>

namespace model {

void SkinNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> SkinNode::clone() const { return cloneNode(*this, "model::SkinNode"); }

bool SkinNode::bakeTransform(std::int32_t, const osg::Matrixd&) { return false; }

void SkinNode::getArguments(std::function<void(std::uint32_t)> report) const {
    BaseRenderNode::getArguments(report);
    reportArgument(report, m_value);
}

void SkinNode::addGeometry(const Vertices& v, const Indices& i) {
    if (fitsMaterial(v)) copyGeometry(v, i);
}

void SkinNode::addGeometry(Vertices&& v, Indices&& i) {
    if (fitsMaterial(v)) takeGeometry(std::move(v), std::move(i));
}

}  // namespace model
