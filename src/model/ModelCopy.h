#pragma once
// A copy of a model to reshape and write, leaving the model it was copied
// from as it was. The copy has a transform tree and leaf nodes of its own;
// the material and property objects are the source's, and so is the data of
// the vertices and indices until the copy changes it (copies of a mesh share
// their data until one of them changes, Vertices.h). The reshaping passes of
// the save change none of the shared objects in place: they put new
// materials and properties in place of the ones they would change.
//
// Every model object the copy holds or its passes make ends with it: the
// destructor takes apart the copied tree and any part of it that a pass
// failing half-way left outside it.

#include "ko/Allocator.h"
#include "model/Node.h"
#include "model/RootNode.h"

namespace model {

class ModelCopy {
public:
    // A new root node with the source's name, version, properties and boxes;
    // a copy of its transform tree (cloneTree); and a clone of every leaf of
    // its connector, light, shell-node and render-node lists, in list order
    // (a leaf listed twice gives one clone, listed twice), each link of which
    // names the copy of the node that the source's link names. An empty link
    // stays empty; a link to a node outside the source's tree throws
    // std::invalid_argument, as does a leaf whose class makes no copies.
    explicit ModelCopy(const RootNode& source);
    ModelCopy(const ModelCopy&) = delete;
    ModelCopy& operator=(const ModelCopy&) = delete;
    ~ModelCopy();

    RootNode& root() noexcept { return *m_root; }

private:
    // Takes apart every tree the copy's nodes form.
    void takeApart() noexcept;

    ObjectPtr<RootNode> m_root;
    NodeCopyList m_nodes;  // every tree node copied, with the node it copies
};

}  // namespace model
