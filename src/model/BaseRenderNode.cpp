/*
 * Reports the node's own arguments, then those of its material when one is set.
 */
#include "model/BaseRenderNode.h"

namespace model {

void BaseRenderNode::getArguments(std::function<void(std::uint32_t)> report) const {
    BaseNode::getArguments(report);
    if (m_material) m_material->getArguments(std::move(report));
}

}  // namespace model
