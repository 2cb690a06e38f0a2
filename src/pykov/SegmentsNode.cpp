/*
 * Wraps a model segments node made by class name. The constructor creates and names it, set
 * replaces its segment list with converted point pairs, and setControlNode attaches it under
 * another node's model node.
 */
#include "pykov/SegmentsNode.h"

#include "model/ClassRegistry.h"

namespace pykov {

namespace {

osg::Vec3f toVec(const Point3& p) {
    return {std::get<0>(p), std::get<1>(p), std::get<2>(p)};
}

}  // namespace

SegmentsNode::SegmentsNode(const char* name)
    : m_node(model::createAs<model::SegmentsNode>(model::ClassRegistry::instance(), "model::SegmentsNode")) {
    // The name is set only when the registry made the node.
    if (m_node) m_node->setName(name);
}

void SegmentsNode::set(const std::vector<SegmentPoints>& segments) {
    ko::vector<model::Segment> list;
    list.reserve(segments.size());
    // Each pair keeps its point order: the first tuple becomes the segment's first point.
    for (const SegmentPoints& s : segments) list.push_back({toVec(std::get<0>(s)), toVec(std::get<1>(s))});
    // The whole list is built first and then moved in, so the node's segments are replaced by a
    // single assignment.
    m_node->getSegments() = std::move(list);
}

void SegmentsNode::setControlNode(Node* node) {
    m_node->setParent(0, node->getModelNode());
}

std::string SegmentsNode::getNodeName() const { return m_node->getName().str(); }

}  // namespace pykov
