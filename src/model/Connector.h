#pragma once
// A named attachment point: a place in the transform tree, with properties,
// where other objects can be attached. It hangs from one control node.

#include <cstdint>

#include "model/BaseNode.h"

namespace model {

class Connector : public SingleParentNode<BaseNode> {
public:
    Connector() = default;
    Connector(const Connector&) = default;
    ~Connector() override = default;

    std::uint32_t getType() const override { return CONNECTOR_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;
};

}  // namespace model
