#pragma once
// The interface of the shell builders: build checks the builder's data and
// writes it into its model shell node, getNode hands that node over to be
// filed in a model.

#include <string>

#include "model/ShellNode.h"

namespace pykov {

class IShellNode {
public:
    IShellNode() = default;
    IShellNode(const IShellNode&) = delete;
    IShellNode& operator=(const IShellNode&) = delete;
    virtual ~IShellNode() = default;

    // "" when the node is ready to be filed, else the problem text.
    virtual std::string build() = 0;
    // A new reference to the model shell node.
    virtual model::ObjectPtr<model::BaseShellNode> getNode() const = 0;

    // The name of getNode's node, or "EMPTY_NODE" when it gives none.
    std::string getNodeName() const;
};

}  // namespace pykov
