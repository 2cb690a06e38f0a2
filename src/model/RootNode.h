#pragma once
// The model: the root of the transform tree, the four lists of leaf nodes
// (connectors, render nodes, shell nodes, lights), the three boxes of the
// file header and the materials of the render nodes in first-use order. It
// answers what the save passes and the writers ask of a whole model: the
// materials and their indices, the number of argument handles, and which
// leaf nodes are linked to a tree node.
//
// The tree links are counted both ways, so the destructor takes the tree
// apart: every node of it loses its links, and the nodes nothing else holds end.

#include <cstdint>
#include <functional>
#include <tuple>

#include <absl/container/flat_hash_map.h>

#include "ko/Allocator.h"
#include "ko/Shared.h"
#include "model/BaseNode.h"
#include "model/BaseRenderNode.h"
#include "model/BoundingBox.h"
#include "model/Connector.h"
#include "model/LightNode.h"
#include "model/Node.h"
#include "model/PropertiesSet.h"
#include "model/RenderNode.h"
#include "model/ShellNode.h"

namespace model {

using BaseNodePtr = ObjectPtr<BaseNode>;
using LeafLink = std::tuple<BaseNodePtr, int>;
using RenderNodeList = ko::vector<ObjectPtr<BaseRenderNode>>;

class RootNode : public BaseNode {
public:
    // Version 3, no tree, empty lists and boxes.
    RootNode();
    // Shares the tree, every leaf node and every material; copies the boxes.
    // A copy would share the tree, and destroying either would take the
    // other's tree apart: root nodes are not copied (clone gives null).
    RootNode(const RootNode& other) = delete;
    ~RootNode() override;

    std::uint32_t getType() const override { return ROOT_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // The root has no parent links.
    std::uint64_t getNumParents() const override { return 0; }
    NodePtr getParent(std::uint64_t) const override { return NodePtr(); }
    void setParent(std::uint64_t, NodePtr) override {}

    // The tree root becomes node; the former tree keeps its links.
    void setRoot(NodePtr node);
    // Points the node at this model and appends it (no test for duplicates).
    void addRenderNode(ObjectPtr<BaseRenderNode> node);
    void addShellNode(ObjectPtr<BaseShellNode> node);

    // Calls predicate once per render-node entry, in list order, and then
    // swap-removes the nodes it accepted, in that order; returns how many it
    // accepted. Nothing is removed when the predicate throws; an empty
    // predicate throws std::bad_function_call.
    std::uint32_t removeRenderNodes(std::function<bool(ObjectPtr<BaseRenderNode>)> predicate);
    // Swap removal of each node of nodes in turn: every entry holding it,
    // from the front, takes the list's last entry (and is looked at again),
    // and the last entry is dropped. Other entries move only by these swaps.
    void swapRemoveRenderNodes(const RenderNodeList& nodes);
    // The render nodes with vertices and indices (render, number and skin
    // nodes), in list order.
    ko::vector<ObjectPtr<BaseMeshRenderNode>> getMeshRenderNodes() const;
    // Keeps, in order, the render nodes that draw a primitive (null entries go).
    void removeEmptyRenderNodes();
    // Keeps, in order, the shell nodes that are not empty (null entries go).
    void removeEmptyShellNodes();

    // The material list and its index change only here: the list becomes
    // each distinct material object of the render nodes once, in order of
    // first use (render nodes without one are skipped), and the index maps
    // each of them to its position in it. Until the next call the list and
    // the index stay as they are, whatever happens to the render nodes.
    void collectMaterials();
    // collectMaterials, then a copy of the list.
    ko::vector<MaterialPtr> getMaterials();
    // The list as last collected (empty before the first collection).
    const ko::vector<MaterialPtr>& materials() const noexcept { return m_materials; }
    // Position of the first element of materials() that is material (the
    // object itself, not an equal one), found through the index in constant
    // time; 0xFFFFFFFF when none is (always before the first collection).
    std::uint32_t getMaterialIndex(const PropertiesSet* material) const;

    // Largest argument in use (tree, properties, leaf nodes) plus 1; 0 when none is.
    std::uint32_t calcNumHandles() const;

    // The connectors, lights, shell nodes and render nodes, each list in order.
    ko::vector<BaseNodePtr> collectLeafNodes() const;
    // Every (leaf node, link index) whose parent link refers to node, in the
    // order of collectLeafNodes and of the links.
    ko::vector<LeafLink> getLinksTo(const Node* node) const;
    // Writes the model to the file at path (UTF-8) in generation 10 or 20.
    // Every refusal and failure throws ko::ExtException with its text; an
    // existing file at path is replaced only when the new one is complete.
    void save(const char* path, std::uint16_t version);

    // Whether any leaf node has a parent link referring to node.
    bool isLinked(const Node* node) const;
    // Re-points every parent link that refers to from; true when one did.
    bool replaceParent(const Node* from, NodePtr to);

    NodePtr root;
    ko::vector<ObjectPtr<Connector>> connectors;
    ko::vector<ObjectPtr<BaseRenderNode>> renderNodes;
    ko::vector<ObjectPtr<BaseShellNode>> shellNodes;
    ko::vector<ObjectPtr<LightNode>> lights;
    BoundingBox boundingBox;  // box of the geometry
    BoundingBox userBox;      // box given by the user
    BoundingBox lightBox;     // box of the lights

private:
    using MaterialIndex =
        absl::flat_hash_map<const PropertiesSet*, std::uint32_t, absl::Hash<const PropertiesSet*>, std::equal_to<>,
                            ko::allocator<std::pair<const PropertiesSet* const, std::uint32_t>>>;

    // Written by collectMaterials alone, together: the distinct materials in
    // order of first use, and each one's position in that list. The list's
    // references keep every indexed material alive, so no address in the
    // index can come to name another object.
    ko::vector<MaterialPtr> m_materials;
    MaterialIndex m_materialIndex;

    // Calls visit(leaf) for every non-null leaf node in collectLeafNodes order.
    template <class Visit>
    void forEachLeaf(Visit&& visit) const;
};

// Creates a "model::RootNode" through the registry (null when it cannot).
ObjectPtr<RootNode> createRootNode(ClassRegistry* registry);

}  // namespace model
