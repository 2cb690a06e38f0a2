#include "pykov/Connector.h"

#include "model/ClassRegistry.h"
#include "pykov/PropertyFactories.h"

namespace pykov {

Connector::Connector(const char* name)
    : m_connector(model::createAs<model::Connector>(model::ClassRegistry::instance(), "model::Connector")) {
    if (m_connector) m_connector->setName(name);
}

void Connector::setControlNode(Node* node) {
    m_connector->setParent(0, node->getModelNode());
}

void Connector::setPropertyFloat(const char* name, float value) {
    model::setProperty(m_connector->getProperties(),
                       createFloatProperty(model::ClassRegistry::instance(), name, value));
}

void Connector::setPropertyString(const char* name, const char* text) {
    model::setProperty(m_connector->getProperties(),
                       createStringProperty(model::ClassRegistry::instance(), name, text));
}

std::string Connector::getNodeName() const {
    if (!m_connector) return "EMPTY_NODE";
    const ko::string& name = m_connector->getName();
    return std::string(name.data(), name.size());
}

}  // namespace pykov
