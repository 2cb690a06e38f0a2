#pragma once
// Transform-tree nodes: the plain node with its name, properties and counted
// tree links, the optimisation queries of the save passes, and the walks over
// a tree (pre-order, children, ancestors, towards the root).
//
// Matrices are row-vector osg::Matrixd: a point p becomes p * M, so in A * B
// the transform A acts first. A node's model-space matrix is its local matrix
// times its parent's, up to the root of its tree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>

#include <osg/Matrixd>

#include "ko/Allocator.h"
#include "ko/EmTree.h"
#include "model/INode.h"
#include "model/ModelArguments.h"
#include "model/PropertyList.h"

namespace model {

class Node;
using NodePtr = ObjectPtr<Node>;

// How a transform that lies above a node can be moved below it (the
// transform-collapsing pass is the only reader).
enum NodeCategory : std::uint32_t {
    CATEGORY_TAKES_MATRIX = 0,  // the node's own matrix takes it, through applyMatrix
    CATEGORY_BLOCKS = 1,        // the transform cannot be moved past the node
    CATEGORY_NO_MATRIX = 2,     // no matrix; the transform can be re-created below it
};

class OptimizerTrait {
public:
    virtual std::uint32_t getCategory() const = 0;
    virtual void applyMatrix(const osg::Matrixd& m) = 0;
    virtual bool isLodType() const = 0;

protected:
    ~OptimizerTrait() = default;
};

class Node : public OptimizerTrait, public INode, public ko::EmTree<Node, ko::EmTreePtrStorage<Node, IObjectDeleter>> {
public:
    Node() = default;
    // Copies the name, shares the property objects and keeps the source's
    // five tree links (a caller placing the copy in a tree clears them first).
    // A copy does not keep its subtree (keepsSubtree), whatever its source does.
    Node(const Node& other);
    Node& operator=(const Node&) = delete;
    ~Node() override = default;

    // OptimizerTrait
    std::uint32_t getCategory() const override { return CATEGORY_NO_MATRIX; }
    void applyMatrix(const osg::Matrixd&) override {}
    bool isLodType() const override { return false; }

    // INode
    std::uint32_t getType() const override { return NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // The type the files store for a tree node: getType, except that an
    // animation node answers by which of its channel lists are empty.
    virtual std::uint32_t getRefinedType() const { return getType(); }

    // m := m * L(this) * L(parent) * ... * L(root of the tree), each local
    // matrix evaluated for the given argument values (null: all 0).
    void getWorldMatrix(const IModelArguments* arguments, osg::Matrixd& m) const;

    // Asked with visible true: walks towards the root; a visibility node on
    // the way whose ranges do not hold the argument values sets visible to
    // false and ends the walk. `from` is the node the question came from.
    void checkVisibility(const IModelArguments* arguments, const Node* from, bool& visible) const;

    // Moves the transform m into or below this node; returns what is left to
    // hand further down. A plain node keeps nothing and returns m.
    virtual osg::Matrixd handDownTransform(const osg::Matrixd& m, bool release);

    // Reports every animation argument the node uses (never 0xFFFFFFFF),
    // duplicates included: the arguments of its properties, then its own.
    virtual void getArguments(std::function<void(std::uint32_t)> report) const;

    virtual bool isVisibilityType() const { return false; }

    // Whether the node leaves with its subtree whole when a tree above it is
    // taken apart (takeTreeApart). An owner that may still put the node into
    // a tree sets it for as long as it holds the node.
    bool keepsSubtree() const noexcept { return m_keepsSubtree; }
    void setKeepsSubtree(bool keeps) noexcept { m_keepsSubtree = keeps; }

    const char* getName() const noexcept { return m_name.c_str(); }
    void setName(const char* text) { m_name = text ? text : ""; }
    PropertyList& getProperties() noexcept { return m_properties; }
    const PropertyList& getProperties() const noexcept { return m_properties; }

    // Keeps the version as the UIntProperty "__VERSION__"; nothing changes
    // when the current version (0 without the property) already equals it.
    void setVersion(std::uint32_t version);

protected:
    // The given source, or one that answers 0 for every argument when it is null.
    static const IModelArguments& argumentsOrZero(const IModelArguments* arguments) noexcept;
    // One step of getWorldMatrix: multiplies the node's local matrix on the right of m.
    virtual void applyLocalMatrix(const IModelArguments& arguments, osg::Matrixd& m) const;
    // One step of checkVisibility: false ends the walk.
    virtual bool passVisibility(const IModelArguments& arguments, bool& visible) const;

private:
    ko::string m_name;
    PropertyList m_properties;
    bool m_keepsSubtree = false;
};

// Creates a plain "model::Node" through the registry (null when it cannot).
NodePtr createNode(ClassRegistry* registry);

// The property named name (pointer and length) when it is a UIntProperty; null otherwise.
ObjectPtr<UIntProperty> findUIntProperty(const PropertyList& list, const char* name, std::size_t length);

// Pre-order walk from node: visit decides whether to descend below each node.
// A node's next sibling is read only after its subtree has been walked, so a
// child that visit takes out of the tree ends the walk at that level.
// Iterative: deep trees do not grow the stack.
void traverseNodes(const Node* node, std::function<bool(const Node*)> visit);
// The same walk; visit receives a counted pointer to each node.
void traverseNodePtrs(Node* node, std::function<bool(NodePtr)> visit);

// Takes the tree below node apart: node is first taken out of its parent's
// children (when it has a parent); then each node below it that keeps its
// subtree (keepsSubtree) leaves its parent with that subtree whole, and node
// and every other node below it lose all their tree links. Tree links are
// counted both ways, so a tree that nothing outside it holds lives until it
// is taken apart; afterwards each of its nodes that nothing else holds ends.
// Iterative and linear in the nodes that lose their links. Null does nothing.
void takeTreeApart(Node* node) noexcept;

// One copied node and the node it was copied from.
using NodeCopyList = ko::vector<std::tuple<NodePtr, const Node*>>;

// A copy of node's subtree: the same shape and child order, each node a
// clone made by the class registry (its own name, matrices and other values;
// the same property objects), linked only to the other copies. Every copy is
// recorded in copies, in pre-order. Throws ko::ExtException "Can't copy node
// '<name>'." for a node whose class makes no copies.
NodePtr cloneTree(const Node* node, NodeCopyList& copies);
// Copies the children of source (and their subtrees) under parentCopy.
void cloneChildren(Node* parentCopy, const Node* source, NodeCopyList& copies);

// The children of node in order, each with a reference of its own.
ko::vector<NodePtr> getChildren(const Node* node);
// node, its parent, its parent's parent ... up to the root; empty for null.
ko::vector<const Node*> getAncestors(const Node* node);
// The nearest node that is a or one of its ancestors and also b or one of
// its ancestors; null when the two are in different trees.
const Node* findCommonAncestor(const Node* a, const Node* b);
// Calls visit on node and then on each ancestor in turn; stops at the first false.
void traverseParents(const Node* node, std::function<bool(const Node*)> visit);

}  // namespace model
