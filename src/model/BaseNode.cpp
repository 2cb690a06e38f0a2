#include "model/BaseNode.h"

#include <stdexcept>

namespace model {

bool BaseNode::bakeTransform(std::int32_t, const osg::Matrixd&) { return false; }

void BaseNode::getArguments(std::function<void(std::uint32_t)> report) const {
    m_properties.getArguments(std::move(report));
}

void throwInvalidSubscript() { throw std::out_of_range("invalid vector subscript"); }

}  // namespace model
