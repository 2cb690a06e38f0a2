#include "pykov/IShellNode.h"

namespace pykov {

std::string IShellNode::getNodeName() const {
    const model::ObjectPtr<model::BaseShellNode> node = getNode();
    if (!node) return "EMPTY_NODE";
    const ko::string& name = node->getName();
    return std::string(name.data(), name.size());
}

}  // namespace pykov
