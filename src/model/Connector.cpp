/*
 * Visitor dispatch, and cloning through the registry under the name model::Connector.
 */
#include "model/Connector.h"

namespace model {

void Connector::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> Connector::clone() const { return cloneNode(*this, "model::Connector"); }

}  // namespace model
