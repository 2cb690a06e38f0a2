#include "model/io/kov20/WriterTrees20.h"

#include "ko/Exception.h"
#include "model/Texts.h"

namespace model {

namespace {

bool isVisibility(const Node* node) { return node->isVisibilityType(); }

// The split leaves a visibility node that is a direct child of a moved one in
// the rest tree. A connector anchored at such a node (or below it) is
// anchored instead at the nearest visibility node at or above its control
// node that the split moved, or at none (the visibility tree's root) when no
// such node moved.
void anchorWhereTheSplitMoved(const ko::vector<ConnectorControl20>& connectors, const NodeCopyList& copies,
                              const NodePtr& visibilityRoot, ko::vector<ConnectorLink>& links) {
    if (links.empty()) return;
    ko::unordered_set<const Node*> moved;
    traverseNodes(visibilityRoot.get(), [&moved](const Node* n) { return moved.insert(n), true; });
    ko::unordered_map<const Node*, Node*> copyOf;
    for (std::size_t i = 0; i < links.size(); ++i) {
        NodePtr& anchor = std::get<0>(links[i]);
        if (!anchor || moved.count(anchor.get())) continue;
        if (copyOf.empty()) {
            // The first copy of a source node counts.
            for (const auto& [copy, source] : copies) copyOf.emplace(source, copy.get());
        }
        const Node* source = findParent(connectors[i].control, true, [&](const Node* n) {
            const auto copy = copyOf.find(n);
            return isVisibility(n) && copy != copyOf.end() && moved.count(copy->second);
        });
        anchor = source ? NodePtr(copyOf.at(source)) : NodePtr();
    }
}

}  // namespace

WriterTrees20::~WriterTrees20() {
    for (auto& entry : copies) std::get<0>(entry)->clearLinks();
    for (auto& node : m_made) node->clearLinks();
}

NodePtr WriterTrees20::keep(NodePtr node) {
    m_made.push_back(node);
    return node;
}

NodePtr WriterTrees20::makeNode() {
    NodePtr node = createNode(ClassRegistry::instance());
    if (!node) KO_THROW(texts::kCantCreateNode);
    return keep(std::move(node));
}

const Node* findParent(const Node* node, bool includeSelf, const std::function<bool(const Node*)>& predicate) {
    if (!node) return nullptr;
    for (const Node* n = includeSelf ? node : node->parent.get(); n; n = n->parent.get()) {
        if (predicate(n)) return n;
    }
    return nullptr;
}

void buildConnectorMap(const ko::vector<ConnectorControl20>& connectors, const NodeCopyList& copies,
                       ko::vector<ConnectorLink>& links) {
    ko::unordered_map<const Node*, Node*> copyOf;
    // The first copy of a source node counts.
    for (const auto& [copy, source] : copies) copyOf.emplace(source, copy.get());

    for (const ConnectorControl20& c : connectors) {
        if (!c.control) {
            ko::string message = "Control node isn't set. Connector: ";
            message += c.name ? c.name : "";
            message += ".";
            KO_THROW(std::move(message));
        }
        const auto parent = copyOf.find(c.control);
        if (parent == copyOf.end()) KO_THROW(texts::kUnknownNode);
        if (parent->second->isLodType()) KO_THROW(texts::kConnectorOnLod);
        // Visibility nodes above the copied tree have no copy and do not count.
        const Node* anchor =
            findParent(c.control, true, [&copyOf](const Node* n) { return isVisibility(n) && copyOf.count(n); });
        NodePtr anchorCopy;
        if (anchor) {
            anchorCopy = copyOf.at(anchor);
            if (anchorCopy->isLodType()) KO_THROW(texts::kConnectorOnLod);
        }
        links.emplace_back(std::move(anchorCopy), NodePtr(parent->second), c.connector);
    }
}

std::tuple<NodePtr, NodePtr> splitTree(const NodePtr& rootCopy, WriterTrees20& trees) {
    NodePtr visibilityRoot = trees.makeNode();
    NodePtr restRoot = rootCopy;
    if (isVisibility(rootCopy.get())) {
        restRoot = trees.makeNode();
        restRoot->insertChild(rootCopy, nullptr);
    }
    moveVisibilityNodes(restRoot.get(), visibilityRoot.get());
    return {visibilityRoot, restRoot};
}

void moveVisibilityNodes(Node* p, Node* q) {
    // The recursion of the walk as an explicit stack of steps, run in the
    // order the recursive walk would run them. Every move takes a node from
    // one tree into the other, so the links are set without the ancestor test.
    enum Kind { WALK, VISIT, LIFT };
    struct Step {
        Kind kind;
        Node* node;    // WALK: p; VISIT: the child c; LIFT: the moved node
        Node* parent;  // VISIT: p; LIFT: the rest-tree node that takes its children
        Node* target;  // WALK and VISIT: q
    };
    ko::vector<Step> steps;
    ko::vector<NodePtr> children;
    steps.push_back({WALK, p, nullptr, q});
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        switch (step.kind) {
            case WALK: {
                children = getChildren(step.node);
                for (auto c = children.rbegin(); c != children.rend(); ++c)
                    steps.push_back({VISIT, c->get(), step.node, step.target});
                break;
            }
            case VISIT: {
                if (!isVisibility(step.node)) {
                    steps.push_back({WALK, step.node, nullptr, step.target});
                    break;
                }
                // Into the visibility tree with its whole subtree; its
                // children are handed back below.
                step.target->linkChild(NodePtr(step.node), nullptr);
                steps.push_back({LIFT, step.node, step.parent, nullptr});
                break;
            }
            case LIFT: {
                // The children of a moved node go back to the rest-tree node,
                // at its end in reverse order, visibility nodes among them;
                // the visibility nodes below them then move under the moved
                // node.
                Node* moved = step.node;
                Node* rest = step.parent;
                children = getChildren(moved);
                Node* reattached = nullptr;
                for (const NodePtr& g : children) {
                    rest->linkChild(g, NodePtr(reattached));
                    reattached = g.get();
                }
                for (auto g = children.rbegin(); g != children.rend(); ++g)
                    steps.push_back({WALK, g->get(), nullptr, moved});
                break;
            }
        }
    }
}

WriterTrees20 prepareTrees(const Node* treeRoot, const ko::vector<ConnectorControl20>& connectors) {
    if (!treeRoot) KO_THROW(texts::kRootNotSet);
    WriterTrees20 trees;
    const NodePtr rootCopy = cloneTree(treeRoot, trees.copies);
    buildConnectorMap(connectors, trees.copies, trees.links);

    // A connector on a visibility node hangs from a placeholder below it,
    // which stays in the rest tree when the visibility node moves out.
    for (ConnectorLink& link : trees.links) {
        NodePtr& anchor = std::get<0>(link);
        NodePtr& parent = std::get<1>(link);
        if (!anchor || anchor != parent) continue;
        NodePtr placeholder = trees.makeNode();
        parent->insertChild(placeholder, nullptr);
        parent = std::move(placeholder);
    }

    auto [visibilityRoot, restRoot] = splitTree(rootCopy, trees);
    anchorWhereTheSplitMoved(connectors, trees.copies, visibilityRoot, trees.links);
    for (ConnectorLink& link : trees.links) {
        NodePtr& anchor = std::get<0>(link);
        if (!anchor) anchor = visibilityRoot;
        trees.m_anchors.insert(anchor.get());
    }
    trees.restRoot = std::move(restRoot);
    trees.visibilityRoot = std::move(visibilityRoot);
    return trees;
}

}  // namespace model
