/*
 * Bare render-node builders build to no problem and give no nodes, and getNodeNames joins whatever
 * nodes a subclass gives.
 */
#include "pykov/IRenderNode.h"

#include "model/Texts.h"

namespace pykov {

std::string IRenderNode::build() {
    return {};
}

RenderNodeList IRenderNode::getNodes() {
    return {};
}

bool IRenderNode::isBuiltForGood() const {
    return false;
}

std::string IRenderNode::getNodeNames() {
    const RenderNodeList nodes = getNodes();
    if (nodes.empty()) return model::texts::kEmptyNode;
    std::string names;
    for (const RenderNodePtr& node : nodes) {
        const ko::string& name = node->getName();
        names.append(name.data(), name.size());
        // Several nodes put a comma after every name, as in "a,b,", while a single node gives just
        // "a".
        if (nodes.size() > 1) names += ',';
    }
    return names;
}

}  // namespace pykov
