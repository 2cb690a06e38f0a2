#pragma once
// The script's transform-tree node: a builder over one model node, made by
// registered class name when the object is constructed and named. The tree is
// built with addChild; leaves (render nodes, lights, connectors ...) take the
// model node as their control node through getModelNode.
//
// The model node is shared: the tree, the model and the leaves that name it
// hold references of their own, so it lives as long as any of them does.
// Tree links are counted both ways, so a tree would keep itself alive: when
// the object of a parentless node ends, releaseTree takes its tree apart.

#include "model/Node.h"

namespace pykov {

class Node {
public:
    // A "model::Node" named name (a null name gives the empty name).
    explicit Node(const char* name);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Releases the model node through releaseTree.
    virtual ~Node();

    const char* getName() const;
    // Makes child's model node (child is not null) the last child of this
    // one, taking it out of its former parent first; returns child. Throws
    // std::invalid_argument when child is this node or one of its ancestors,
    // or the root node of a Model, which stays the root of its tree (nothing
    // changes).
    Node* addChild(Node* child);

    // A new reference to the model node.
    model::NodePtr getModelNode() const { return m_node; }

    // The object that made node, while it lives; null for a node made any
    // other way (or null).
    static Node* findObject(const model::Node* node);

protected:
    // The node of the class registered under className, named name.
    Node(const char* className, const char* name);

    // The model node as T (the class this object made).
    template <class T>
    model::ObjectPtr<T> typed() const {
        return model::ObjectPtr<T>(static_cast<T*>(m_node.get()));
    }

private:
    friend class Model;

    model::NodePtr m_node;
    // Set by the Model that made this node as its root.
    bool m_modelRoot = false;
};

// Drops the caller's reference to node. When node has no parent and no live
// node object, its tree is taken apart first: each node below it that a live
// node object holds is detached with its own subtree intact, and every other
// node loses its links. A node that only leaves or references still hold can
// never be put into a tree again, so it keeps no links: once its last holder
// lets go, it ends with nothing left to take apart.
void releaseTree(model::NodePtr node);

}  // namespace pykov
