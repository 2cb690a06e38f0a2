/*
 * Wraps one model node made through the class registry: construction makes, names and marks it to
 * keep its subtree, destruction clears that mark and takes a parentless node's tree apart, and
 * addChild inserts under it, turning the insert's refusal into its own message.
 */
#include "pykov/Node.h"

#include <stdexcept>

#include "model/ClassRegistry.h"

namespace pykov {

Node::Node(const char* name) : Node("model::Node", name) {}

Node::Node(const char* className, const char* name)
    : m_node(model::createAs<model::Node>(model::ClassRegistry::instance(), className)) {
    // When createAs yields no node the object holds none, and getName then returns the empty
    // string.
    if (!m_node) return;
    m_node->setName(name);
    m_node->setKeepsSubtree(true);
}

Node::~Node() {
    if (!m_node) return;
    // Cleared in every case, so a node that still has a parent no longer keeps its subtree whole
    // when that tree is later taken apart.
    m_node->setKeepsSubtree(false);
    if (!m_node->parent) model::takeTreeApart(m_node.get());
}

const char* Node::getName() const {
    return m_node ? m_node->getName() : "";
}

Node* Node::addChild(Node* child) {
    if (child->m_modelRoot) throw std::invalid_argument("A model's root node can't be added under another node.");
    try {
        m_node->insertChild(child->m_node, nullptr);
    } catch (const std::invalid_argument&) {
        // The one refusal possible here: child is this node or one of its ancestors.
        throw std::invalid_argument("A node can't be added under itself or one of its descendants.");
    }
    return child;
}

}  // namespace pykov
