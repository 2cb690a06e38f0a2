/*
 * Default link baking that refuses any matrix, and argument reporting through the property list.
 */
#include "model/BaseNode.h"

namespace model {

bool BaseNode::bakeTransform(std::int32_t, const osg::Matrixd&) { return false; }

void BaseNode::getArguments(std::function<void(std::uint32_t)> report) const {
    m_properties.getArguments(std::move(report));
}

}  // namespace model
