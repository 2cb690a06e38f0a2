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

// The walks of checkParentNodes once the common ancestor is known.
bool separatedBy(const Node* a, const Node* b, const Node* common, std::uint32_t type) {
    return chainHasType(a, common, type) || chainHasType(b, common, type);
}

}  // namespace

bool checkParentNodes(const Node* a, const Node* b, std::uint32_t type) {
    return separatedBy(a, b, findCommonAncestor(a, b), type);
}

bool isSeparatedByVisibility(const Node* a, const Node* b) {
    return checkParentNodes(a, b, ARG_VISIBILITY_NODE_ID);
}

bool isJoinedUnderLod(const Node* a, const Node* b) {
    const Node* common = findCommonAncestor(a, b);
    return common && common->getType() == LOD_NODE_ID;
}

bool passesAncestorRules(const Node* a, const Node* b, MergeStats& stats) {
    const Node* common = findCommonAncestor(a, b);
    if (separatedBy(a, b, common, ARG_VISIBILITY_NODE_ID)) {
        ++stats.visibility;
        return false;
    }
    if (common && common->getType() == LOD_NODE_ID) {
        ++stats.lod;
        return false;
    }
    return true;
}

const Node* findNearestOfType(const Node* a, std::uint32_t type) {
    for (const Node* n = a; n; n = n->parent.get()) {
        if (n->getType() == type) return n;
    }
    return nullptr;
}

const Node* findBillboardParent(const Node* a) { return findNearestOfType(a, BILLBOARD_NODE_ID); }

}  // namespace model
