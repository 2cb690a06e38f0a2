/*
 * Visitor dispatch, cloning and range assignment of the level-of-detail node, plus the clone of
 * TmpNumberRoot.
 */
#include "model/LodNode.h"

#include "model/TmpNumberRoot.h"

namespace model {

void LodNode::accept(INodeVisitor& visitor) const {
    visitor.visit(*this);
}

ObjectPtr<INode> LodNode::clone() const {
    return cloneNode(*this, "model::LodNode");
}

void LodNode::setRanges(const ko::vector<Range>& ranges) {
    // Assigning the node's own list to itself is skipped; any other list is copied whole.
    if (&ranges != &m_ranges) m_ranges = ranges;
}

ObjectPtr<INode> TmpNumberRoot::clone() const {
    return cloneNode(*this, "model::TmpNumberRoot");
}

}  // namespace model
