#pragma once
// A named attachment point ("model::Connector"): it hangs from a control
// node of the transform tree and carries named float and text properties.

#include <string>

#include "model/Connector.h"
#include "model/PropertyNameIndex.h"
#include "pykov/Node.h"

namespace pykov {

class Connector {
public:
    explicit Connector(const char* name);
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    // The connector hangs from node's model node.
    void setControlNode(Node* node);
    // Files a float (or text) property of that name in the connector's
    // properties: it replaces the first one of the name in its place, of
    // whatever kind, or is appended.
    void setPropertyFloat(const char* name, float value);
    void setPropertyString(const char* name, const char* text);

    // The connector node's name, or "EMPTY_NODE" without a node.
    std::string getNodeName() const;
    // A new reference to the connector node.
    model::ObjectPtr<model::Connector> getModelConnector() const { return m_connector; }

private:
    model::ObjectPtr<model::Connector> m_connector;
    // Finds the property a name replaces; the connector's properties change
    // only through the two setters above.
    model::PropertyNameIndex m_propertyIndex;
};

}  // namespace pykov
