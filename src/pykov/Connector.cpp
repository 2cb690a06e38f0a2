/*
 * Wraps a model::Connector created through the class registry: it is named, hung from a node's
 * model node as parent 0, and given float and string properties through a name index.
 */
#include "pykov/Connector.h"

#include "model/ClassRegistry.h"
#include "pykov/NodeName.h"
#include "pykov/PropertyFactories.h"

namespace pykov {

Connector::Connector(const char* name)
    : m_connector(model::createAs<model::Connector>(model::ClassRegistry::instance(), "model::Connector")) {
    // Creation can yield null; the name is set only on a created connector.
    if (m_connector) m_connector->setName(name);
}

void Connector::setControlNode(Node* node) {
    m_connector->setParent(0, node->getModelNode());
}

void Connector::setPropertyFloat(const char* name, float value) {
    auto* registry = model::ClassRegistry::instance();
    m_propertyIndex.file(m_connector->getProperties(), createFloatProperty(registry, name, value));
}

void Connector::setPropertyString(const char* name, const char* text) {
    auto* registry = model::ClassRegistry::instance();
    m_propertyIndex.file(m_connector->getProperties(), createStringProperty(registry, name, text));
}

std::string Connector::getNodeName() const { return nodeNameOrEmpty(m_connector); }

}  // namespace pykov
