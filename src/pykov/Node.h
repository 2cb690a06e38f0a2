#pragma once
// The script's transform-tree node: a builder over one model node, made by
// registered class name when the object is constructed and named. The tree is
// built with addChild; leaves (render nodes, lights, connectors ...) take the
// model node as their control node through getModelNode.
//
// The model node is shared: the tree, the model and the leaves that name it
// hold references of their own, so it lives as long as any of them does.
// Tree links are counted both ways, so a tree would keep itself alive. While
// the object lives, its model node keeps its subtree whole when a tree above
// it is taken apart; when the object ends and its node has no parent, the
// node's tree is taken apart (model::takeTreeApart), and each node below it
// whose object still lives leaves with its own subtree. A node whose object
// has ended can never be put into a tree again, so once the top of its tree
// goes it keeps no links, whatever still holds it (a leaf, a reference).

#include "model/Node.h"

namespace pykov {

class Node {
public:
    // A "model::Node" named name (a null name gives the empty name).
    explicit Node(const char* name);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Takes the model node's tree apart when the node has no parent.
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

}  // namespace pykov
