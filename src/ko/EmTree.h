#pragma once
// Counted tree links embedded in a node: parent, first and last child, next
// and previous sibling. Parents and children hold references to each other,
// so the nodes of a tree keep each other alive until their links are cleared.
//
// T derives from EmTree<T, Storage>; Storage names the link pointer type.

#include <stdexcept>

#include "ko/Shared.h"

namespace ko {

// Every link is a counted pointer with the given deleter.
template <class T, class Deleter>
struct EmTreePtrStorage {
    using pointer = Ptr<T, Deleter>;
};

template <class T, class Storage>
class EmTree {
public:
    using pointer = typename Storage::pointer;

    // Declared in this order so that destruction releases prevSibling,
    // nextSibling, lastChild, firstChild and then parent.
    pointer parent;
    pointer firstChild;
    pointer lastChild;
    pointer nextSibling;
    pointer prevSibling;

    EmTree() = default;
    // A copy names the same neighbours as its source; none of them name the copy.
    EmTree(const EmTree&) = default;
    EmTree& operator=(const EmTree&) = delete;
    ~EmTree() = default;

    // Makes child a child of this node, before `before` or last when before is
    // null, taking it out of its former parent first (its subtree goes with it).
    // Refuses (std::invalid_argument) a null child, a child that is this node or
    // one of its ancestors, and a `before` that is child or not a child of this node.
    pointer insertChild(pointer child, pointer before) {
        T* const self = node();
        if (!child) throw std::invalid_argument("insertChild: the child is null");
        if (isSelfOrAncestor(self, child.get()))
            throw std::invalid_argument(
                "insertChild: a node cannot be inserted under itself or one of its descendants");
        if (before && (before.get() == child.get() || before->parent.get() != self))
            throw std::invalid_argument("insertChild: the node to insert before is not another child of this node");
        return linkChild(std::move(child), std::move(before));
    }

    // insertChild without its tests, for callers that know child is not this
    // node or one of its ancestors (for example a node moved between two
    // separate trees) and that before is null or another child of this node.
    // Constant time, where the ancestor test costs up to the tree's depth.
    pointer linkChild(pointer child, pointer before) {
        T* const self = node();
        // This node may be held only by child's parent link, which the
        // removal below drops: keep it alive until the insertion is done.
        const pointer keepSelf(self);
        if (child->parent) child->parent->removeChild(child);
        child->parent = self;
        child->nextSibling = before;
        if (before) {
            child->prevSibling = before->prevSibling;
            before->prevSibling = child;
        } else {
            child->prevSibling = lastChild;
            lastChild = child;
        }
        if (child->prevSibling)
            child->prevSibling->nextSibling = child;
        else
            firstChild = child;
        return child;
    }

    // Takes child out of this node's children; its own children stay with it.
    // Refuses (std::invalid_argument) a null child or one that is not a child of this node.
    void removeChild(pointer child) {
        if (!child || child->parent.get() != node())
            throw std::invalid_argument("removeChild: the node is not a child of this node");
        // Dropping child's parent link may release the last reference to this
        // node: hold one until its own links are updated.
        const pointer keepSelf(node());
        child->parent = nullptr;
        if (child->nextSibling)
            child->nextSibling->prevSibling = child->prevSibling;
        else
            lastChild = child->prevSibling;
        if (child->prevSibling)
            child->prevSibling->nextSibling = child->nextSibling;
        else
            firstChild = child->nextSibling;
        child->nextSibling = nullptr;
        child->prevSibling = nullptr;
    }

    // Drops all five links (parent, previous sibling, next sibling, last child,
    // first child) without touching the neighbours' links. Used to break the
    // counted cycles of a tree that is being taken apart, or to detach a copy.
    void clearLinks() noexcept {
        parent = nullptr;
        prevSibling = nullptr;
        nextSibling = nullptr;
        lastChild = nullptr;
        firstChild = nullptr;
    }

private:
    T* node() noexcept { return static_cast<T*>(this); }

    // Whether candidate is node or one of its ancestors. Walks up from node
    // and through candidate's subtree in lock step, so the cost is the
    // smaller of node's depth and the size of candidate's subtree (a fresh
    // leaf costs nothing, however deep the tree).
    static bool isSelfOrAncestor(const T* node, const T* candidate) noexcept {
        if (node == candidate) return true;
        const T* up = node->parent.get();
        const T* down = candidate->firstChild.get();
        for (;;) {
            if (up == candidate || down == node) return true;
            if (!up || !down) return false;
            up = up->parent.get();
            down = nextBelow(down, candidate);
        }
    }

    // The pre-order successor of n within the subtree of top; null at its end.
    static const T* nextBelow(const T* n, const T* top) noexcept {
        if (n->firstChild) return n->firstChild.get();
        for (; n != top; n = n->parent.get()) {
            if (n->nextSibling) return n->nextSibling.get();
        }
        return nullptr;
    }
};

}  // namespace ko
