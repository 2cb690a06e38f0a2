/*
 * Implements the plain transform node and the free functions that walk, copy and take apart trees
 * of nodes. getWorldMatrix and checkVisibility walk from a node towards the root, calling per-node
 * hooks that subclasses override. traverseNodes and traverseNodePtrs share one stack-based
 * pre-order walk that holds a reference to each child it is on. cloneTree and cloneChildren copy a
 * subtree iteratively through each node's clone and record every copy with its source.
 * takeTreeApart clears the counted links that would otherwise keep a detached tree alive.
 */
#include "model/Node.h"

#include "ko/Exception.h"
#include "model/Property.h"

namespace model {

namespace {

constexpr char kVersionName[] = "__VERSION__";

}  // namespace

ObjectPtr<UIntProperty> findUIntProperty(const PropertyList& list, const char* name, std::size_t length) {
    return list.findUIntProperty(name, length);
}

NodePtr createNode(ClassRegistry* registry) {
    return createAs<Node>(registry, "model::Node");
}

Node::Node(const Node& other)
    : OptimizerTrait(other), INode(other), EmTree(other), m_name(other.m_name), m_properties(other.m_properties) {}

const IModelArguments& Node::argumentsOrZero(const IModelArguments* arguments) noexcept {
    // One function-local instance, made on first use, serves every call that passes null.
    static const DummyArguments zero;
    return arguments ? *arguments : zero;
}

void Node::accept(INodeVisitor& visitor) const {
    visitor.visit(*this);
}

ObjectPtr<INode> Node::clone() const {
    return cloneNode(*this, "model::Node");
}

void Node::getWorldMatrix(const IModelArguments* arguments, osg::Matrixd& m) const {
    const IModelArguments& args = argumentsOrZero(arguments);
    // Multiplying each local matrix on the right, from this node upwards, yields m * L(this) *
    // L(parent) * ... .
    for (const Node* n = this; n; n = n->parent.get()) n->applyLocalMatrix(args, m);
}

void Node::checkVisibility(const IModelArguments* arguments, const Node* /*from*/, bool& visible) const {
    const IModelArguments& args = argumentsOrZero(arguments);
    for (const Node* n = this; n; n = n->parent.get()) {
        if (!n->passVisibility(args, visible)) return;
    }
}

void Node::applyLocalMatrix(const IModelArguments&, osg::Matrixd&) const {}

bool Node::passVisibility(const IModelArguments&, bool& visible) const {
    // A plain node leaves visible alone and lets the walk go on only while it is still true.
    return visible;
}

osg::Matrixd Node::handDownTransform(const osg::Matrixd& m, bool /*release*/) {
    return m;
}

void Node::getArguments(std::function<void(std::uint32_t)> report) const {
    m_properties.getArguments(std::move(report));
}

void Node::setVersion(std::uint32_t version) {
    // The length passed excludes the literal's terminating null character.
    const ObjectPtr<UIntProperty> current = findUIntProperty(m_properties, kVersionName, sizeof(kVersionName) - 1);
    // A missing property counts as version 0, so setting 0 on a node without one adds nothing.
    if ((current ? current->value : 0u) == version) return;
    ObjectPtr<UIntProperty> property = ClassRegistry::instance()->createUIntProperty(kVersionName, version);
    // When the registry makes no property, the version stays as it was.
    if (property) setProperty(m_properties, ObjectPtr<IProperty>(property));
}

namespace {

// Walks the descendants of node in pre-order, holding a reference to the
// child being walked at each level; visitChild decides whether to descend.
template <class VisitChild>
void walkDescendants(const Node* node, VisitChild&& visitChild) {
    ko::vector<NodePtr> levels;
    // Each entry is the child being walked at one depth; a null entry means that level has no more
    // children.
    levels.push_back(node->firstChild);
    while (!levels.empty()) {
        if (!levels.back()) {
            levels.pop_back();
            // The subtree of the entry below is done: its next sibling is read only now.
            if (!levels.empty()) levels.back() = NodePtr(levels.back()->nextSibling);
            continue;
        }
        // Descending pushes the first child, which may be null; that null is popped next and the
        // parent's sibling is taken.
        if (visitChild(levels.back())) {
            NodePtr below = levels.back()->firstChild;
            levels.push_back(std::move(below));
        } else {
            // Skipping the subtree moves this level straight on to the next sibling.
            levels.back() = NodePtr(levels.back()->nextSibling);
        }
    }
}

}  // namespace

void traverseNodes(const Node* node, std::function<bool(const Node*)> visit) {
    // The start node is visited too; false from it skips all descendants.
    if (!node || !visit(node)) return;
    walkDescendants(node, [&visit](const NodePtr& child) { return visit(child.get()); });
}

void traverseNodePtrs(Node* node, std::function<bool(NodePtr)> visit) {
    // NodePtr(node) gives the start node a counted reference for the call.
    if (!node || !visit(NodePtr(node))) return;
    walkDescendants(node, [&visit](const NodePtr& child) { return visit(child); });
}

void takeTreeApart(Node* node) noexcept {
    if (!node) return;
    // Every node whose links change is held here until they all have changed,
    // so that no node ends (and releases its neighbours in turn) on the way.
    ko::vector<NodePtr> apart;
    // Kept nodes are gathered but never scanned, so the links inside their subtrees stay.
    ko::vector<NodePtr> kept;
    apart.emplace_back(node);
    // Breadth-first over a growing vector: each scanned node sends its children to kept or apart.
    for (std::size_t i = 0; i < apart.size(); ++i) {
        for (Node* c = apart[i]->firstChild.get(); c; c = c->nextSibling.get()) {
            (c->keepsSubtree() ? kept : apart).emplace_back(c);
        }
    }
    // Done before any link is cleared, while apart's first entry still holds node.
    if (node->parent) node->parent->removeChild(NodePtr(node));
    for (NodePtr& n : kept) {
        // Only the kept node's links to its parent and siblings are cut; its own children stay
        // attached.
        n->parent = nullptr;
        n->prevSibling = nullptr;
        n->nextSibling = nullptr;
    }
    for (NodePtr& n : apart) n->clearLinks();
    // First to last: the nodes that nothing else holds end here.
    for (NodePtr& n : apart) n = nullptr;
}

namespace {

NodePtr copyNode(const Node* source, NodeCopyList& copies) {
    const ObjectPtr<INode> made = source->clone();
    // The clone is taken as a Node; a null result throws with the source's name.
    NodePtr copy(static_cast<Node*>(made.get()));
    if (!copy) {
        ko::string message = "Can't copy node '";
        message += source->getName();
        message += "'.";
        KO_THROW(std::move(message));
    }
    // The clone starts with the source's tree links; clearing them stops it holding the source's
    // neighbours.
    copy->clearLinks();
    // Recorded with its source so callers can map originals to copies.
    copies.emplace_back(copy, source);
    return copy;
}

}  // namespace

NodePtr cloneTree(const Node* node, NodeCopyList& copies) {
    // The top copy is recorded first, so the list comes out in pre-order.
    NodePtr copy = copyNode(node, copies);
    cloneChildren(copy.get(), node, copies);
    return copy;
}

void cloneChildren(Node* parentCopy, const Node* source, NodeCopyList& copies) {
    // Depth-first with an explicit stack, so deep trees do not grow the call
    // stack; each level holds the source child being copied and its parent's copy.
    struct Level {
        Node* copy;
        const Node* next;
    };
    ko::vector<Level> stack;
    stack.push_back({parentCopy, source->firstChild.get()});
    while (!stack.empty()) {
        Level& top = stack.back();
        if (!top.next) {
            stack.pop_back();
            continue;
        }
        const Node* child = top.next;
        // The sibling and the parent copy are read out before push_back, which can move the vector
        // and leave top dangling.
        top.next = child->nextSibling.get();
        Node* parent = top.copy;
        NodePtr copy = copyNode(child, copies);
        parent->linkChild(copy, nullptr);
        // Pushing the child's level makes the walk descend before the next sibling, giving
        // pre-order.
        stack.push_back({copy.get(), child->firstChild.get()});
    }
}

ko::vector<NodePtr> getChildren(const Node* node) {
    ko::vector<NodePtr> children;
    if (!node) return children;
    // Each child gets its own reference, so it stays alive while the list is held even if it
    // leaves the tree.
    for (Node* c = node->firstChild.get(); c; c = c->nextSibling.get()) children.emplace_back(c);
    return children;
}

ko::vector<const Node*> getAncestors(const Node* node) {
    ko::vector<const Node*> ancestors;
    for (const Node* n = node; n; n = n->parent.get()) ancestors.push_back(n);
    return ancestors;
}

const Node* findCommonAncestor(const Node* a, const Node* b) {
    // A null on either side gives null.
    if (!a || !b) return nullptr;
    ko::unordered_set<const Node*> ofB;
    // All of b's chain is hashed first; walking up from a, the first hit is the nearest shared
    // node. If a is a child of b, b itself is returned.
    for (const Node* n = b; n; n = n->parent.get()) ofB.insert(n);
    for (const Node* n = a; n; n = n->parent.get()) {
        if (ofB.count(n)) return n;
    }
    return nullptr;
}

void traverseParents(const Node* node, std::function<bool(const Node*)> visit) {
    for (const Node* n = node; n; n = n->parent.get()) {
        if (!visit(n)) return;
    }
}

}  // namespace model
