#pragma once
// The interface through which a model takes in a render-node builder: build
// checks the builder's data and writes it into its model render nodes, and
// getNodes hands those nodes over to be filed in the model.

#include <string>

#include "ko/Allocator.h"
#include "model/BaseRenderNode.h"

namespace pykov {

using RenderNodePtr = model::ObjectPtr<model::BaseRenderNode>;
using RenderNodeList = ko::vector<RenderNodePtr>;

class IRenderNode {
public:
    IRenderNode() = default;
    IRenderNode(const IRenderNode&) = delete;
    IRenderNode& operator=(const IRenderNode&) = delete;
    virtual ~IRenderNode() = default;

    // The problem text of the builder's data, "" when the nodes are ready to
    // be filed. A bare interface builds to "".
    virtual std::string build();
    // The model render nodes to file, in order. A bare interface has none.
    virtual RenderNodeList getNodes();
    // Whether the builder has made its nodes for good: every later build
    // refuses, and getNodes keeps giving what the one build made. False for
    // a bare interface and for builders that build anew each time.
    virtual bool isBuiltForGood() const;

    // The names of getNodes: "EMPTY_NODE" for none, the name for one, and
    // for more each name followed by ",".
    std::string getNodeNames();
};

}  // namespace pykov
