#include "pykov/Node.h"

#include <mutex>
#include <stdexcept>

#include "model/ClassRegistry.h"

namespace pykov {

namespace {

// Which object made each model node that a live node object holds.
class NodeObjects {
public:
    static void add(const model::Node* node, Node* object) {
        if (!node) return;
        const std::lock_guard lock(mutex());
        map()[node] = object;
    }
    static void remove(const model::Node* node) {
        if (!node) return;
        const std::lock_guard lock(mutex());
        map().erase(node);
    }
    static Node* find(const model::Node* node) {
        if (!node) return nullptr;
        const std::lock_guard lock(mutex());
        const auto it = map().find(node);
        return it == map().end() ? nullptr : it->second;
    }

private:
    // Never destroyed: node objects may end during process exit.
    static ko::unordered_map<const model::Node*, Node*>& map() {
        static auto* objects = new ko::unordered_map<const model::Node*, Node*>();
        return *objects;
    }
    static std::mutex& mutex() {
        static auto* lock = new std::mutex();
        return *lock;
    }
};

}  // namespace

void releaseTree(model::NodePtr node) {
    if (!node || node->parent || !node->firstChild || NodeObjects::find(node.get())) return;
    ko::vector<model::NodePtr> pending;
    pending.push_back(std::move(node));
    while (!pending.empty()) {
        model::NodePtr n = std::move(pending.back());
        pending.pop_back();
        while (model::NodePtr child = n->firstChild) {
            n->removeChild(child);
            if (!NodeObjects::find(child.get()) && child->firstChild) pending.push_back(std::move(child));
        }
    }
}

Node::Node(const char* name) : Node("model::Node", name) {}

Node::Node(const char* className, const char* name)
    : m_node(model::createAs<model::Node>(model::ClassRegistry::instance(), className)) {
    if (m_node) m_node->setName(name);
    NodeObjects::add(m_node.get(), this);
}

Node::~Node() {
    NodeObjects::remove(m_node.get());
    // A model's root goes with its model, which takes the whole tree apart.
    if (!m_modelRoot) releaseTree(std::move(m_node));
}

Node* Node::findObject(const model::Node* node) {
    return NodeObjects::find(node);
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
