#pragma once
// Preparation of the two trees of a generation-20 file: the transform tree
// is copied, every connector is tied to its anchor (the nearest visibility
// node at or above its control node) and to its parent copy, and the copy is
// split into the visibility tree (the visibility nodes under a plain root)
// and the rest tree (every other node). The model itself is only read.
//
// Every node made here belongs to the WriterTrees20 that holds it: its
// destructor clears their tree links (counted both ways), so they end with
// the last outside reference.

#include <cstdint>
#include <functional>
#include <tuple>

#include "ko/Allocator.h"
#include "model/Node.h"

namespace model {

class Connector;

// Anchor copy, parent copy, connector.
using ConnectorLink = std::tuple<NodePtr, NodePtr, const Connector*>;

// What the preparation reads of one connector: the connector (kept for its
// record), its control node (parent link 0, may be null) and its name.
struct ConnectorControl20 {
    const Connector* connector = nullptr;
    const Node* control = nullptr;
    const char* name = "";
};

class WriterTrees20 {
public:
    WriterTrees20() = default;
    WriterTrees20(WriterTrees20&&) = default;
    WriterTrees20& operator=(WriterTrees20&&) = delete;
    // Clears the tree links of every node made for the save.
    ~WriterTrees20();

    // Whether node is the anchor copy of some connector link.
    bool isConnectorAnchor(const Node* node) const { return m_anchors.count(node) != 0; }
    // Takes part in the clean-up: a node made for the save outside the copy list.
    NodePtr keep(NodePtr node);
    // A new plain node, kept.
    NodePtr makeNode();

    NodePtr restRoot;
    NodePtr visibilityRoot;
    ko::vector<ConnectorLink> links;  // in the order of the connector list
    NodeCopyList copies;

private:
    friend WriterTrees20 prepareTrees(const Node*, const ko::vector<ConnectorControl20>&);

    ko::vector<NodePtr> m_made;
    ko::unordered_set<const Node*> m_anchors;
};

// The two trees and the connector links of a transform tree (may be null:
// then both trees are a plain root alone) and its connectors. Refuses
// (ko::ExtException) a connector without control node ("Control node isn't
// set. Connector: <name>."), one whose control node is outside the tree
// ("Unknown node.") and one on a level-of-detail node ("Remove connectors
// from lods."). A connector is anchored at the copy of the nearest visibility
// node at or above its control node that the split moved into the visibility
// tree; without one (no visibility node above it, or only ones that stay in
// the rest tree, as a visibility node directly under a moved one does), at
// the visibility tree's root.
WriterTrees20 prepareTrees(const Node* treeRoot, const ko::vector<ConnectorControl20>& connectors);

// The anchor and parent copy of each connector, appended to links (the
// anchor is null for a connector without a visibility node above it).
void buildConnectorMap(const ko::vector<ConnectorControl20>& connectors, const NodeCopyList& copies,
                       ko::vector<ConnectorLink>& links);

// The nearest of node (with includeSelf), its parent, its parent's parent ...
// for which the predicate holds; null when none does.
const Node* findParent(const Node* node, bool includeSelf, const std::function<bool(const Node*)>& predicate);

// Splits the copied tree: returns the visibility-tree root and the rest-tree
// root; new plain nodes are kept by trees.
std::tuple<NodePtr, NodePtr> splitTree(const NodePtr& rootCopy, WriterTrees20& trees);

// Moves the visibility nodes below the rest-tree node p into the visibility
// tree under q (or under the nearest visibility node that moved before them
// on their path); the children of a moved node go to its former parent in
// the rest tree, at the end and in reverse order.
void moveVisibilityNodes(Node* p, Node* q);

}  // namespace model
