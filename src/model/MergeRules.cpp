#include "model/MergeRules.h"

#include "model/INode.h"
#include "model/Node.h"

namespace model {

namespace {

// Whether a node of the type lies on the chain from n up to, but not
// including, stop.
bool chainHasType(const Node* n, const Node* stop, std::uint32_t type) {
    for (; n && n != stop; n = n->parent.get()) {
        if (n->getType() == type) return true;
    }
    return false;
}

}  // namespace

bool checkParentNodes(const Node* a, const Node* b, std::uint32_t type) {
    const Node* common = findCommonAncestor(a, b);
    return chainHasType(a, common, type) || chainHasType(b, common, type);
}

bool isSeparatedByVisibility(const Node* a, const Node* b) {
    return checkParentNodes(a, b, ARG_VISIBILITY_NODE_ID);
}

bool isJoinedUnderLod(const Node* a, const Node* b) {
    const Node* common = findCommonAncestor(a, b);
    return common && common->getType() == LOD_NODE_ID;
}

const Node* findBillboardParent(const Node* a) {
    for (const Node* n = a; n; n = n->parent.get()) {
        if (n->getType() == BILLBOARD_NODE_ID) return n;
    }
    return nullptr;
}

}  // namespace model
