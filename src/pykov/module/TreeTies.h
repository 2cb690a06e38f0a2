#pragma once
// Keeps the ties of node objects following the tree across an operation that
// changes the tree on its own, as the save's passes do: they take nodes out of
// the tree and move children up. Made before the operation, it notes which
// node objects tie the objects of their children (Node.addChild makes those
// ties); when it ends, it drops each noted tie whose child has since left that
// parent. A tie left behind would keep the former child's object alive from
// a node it no longer hangs on, and once the script added that former parent
// below its former child, the two ties would form a loop that nothing breaks.
//
//   TreeTies ties(model.getModel()->root.get());
//   return model.save(path, version);

#include <vector>

#include <pybind11/pybind11.h>

#include "model/Node.h"

namespace pykov::module {

class TreeTies {
public:
    // Notes the ties within the tree below root, root included.
    explicit TreeTies(const model::Node* root);
    TreeTies(const TreeTies&) = delete;
    TreeTies& operator=(const TreeTies&) = delete;
    // Drops the noted ties whose child has left its parent.
    ~TreeTies();

private:
    struct Link {
        const model::Node* parent;
        const model::Node* child;
        // Held until every stale tie is dropped, so that no object ends
        // while the list is walked.
        pybind11::object parentObject;
        pybind11::object childObject;
    };
    std::vector<Link> m_links;
};

}  // namespace pykov::module
