/*
 * Gives shell builders a name taken from whatever node getNode returns.
 */
#include "pykov/IShellNode.h"

#include "pykov/NodeName.h"

namespace pykov {

std::string IShellNode::getNodeName() const { return nodeNameOrEmpty(getNode()); }

}  // namespace pykov
