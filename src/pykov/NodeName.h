#pragma once
// The name of a model node as the script's objects show it.

#include <string>

#include "model/Texts.h"

namespace pykov {

// The node's name, or "EMPTY_NODE" when there is no node.
template <class Pointer>
std::string nodeNameOrEmpty(const Pointer& node) {
    return node ? node->getName().str() : std::string(model::texts::kEmptyNode);
}

}  // namespace pykov
