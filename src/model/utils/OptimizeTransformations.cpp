#include "model/utils/OptimizeTransformations.h"

#include <algorithm>
#include <utility>

#include <osg/Matrixd>

#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/LeafLinkIndex.h"
#include "model/MatrixIdentity.h"
#include "model/ModelArguments.h"
#include "model/TransformNode.h"
#include "model/VertexGeometry.h"

namespace model {

namespace {

template <class T>
ObjectPtr<T> createNamed(const char* className, const char* name) {
    ObjectPtr<T> node = createAs<T>(ClassRegistry::instance(), className);
    node->setName(name);
    return node;
}

// The nodes of the tree below root, root included, in pre-order, for which test holds.
template <class Test>
ko::vector<NodePtr> collect(const NodePtr& root, Test&& test) {
    ko::vector<NodePtr> found;
    traverseNodePtrs(root.get(), [&](NodePtr node) {
        if (test(*node)) found.push_back(std::move(node));
        return true;
    });
    return found;
}

// R(so) * scale * R(so^-1) * R(rotation) * T(position) * local matrix, from
// the static parts of an animation node.
osg::Matrixd staticMatrix(const ArgAnimationNode& node) {
    osg::Matrixd m = osg::Matrixd::rotate(node.scaleOrientation);
    m = m * osg::Matrixd::scale(node.scale);
    m = m * osg::Matrixd::rotate(node.scaleOrientation.inverse());
    m = m * osg::Matrixd::rotate(node.rotation);
    m = m * osg::Matrixd::translate(node.position);
    return m * node.matrix;
}

// The node that takes the place of node, or null when node stays.
NodePtr emptyNodeReplacement(Node& node) {
    switch (node.getType()) {
    case TRANSFORM_NODE_ID:
        if (!static_cast<TransformNode&>(node).isIdentity()) return nullptr;
        return createNamed<Node>("model::Node", node.getName());
    case ARG_VISIBILITY_NODE_ID:
        if (!static_cast<ArgVisibilityNode&>(node).hasNoRanges()) return nullptr;
        return createNamed<Node>("model::Node", node.getName());
    case ARG_ANIMATION_NODE_ID: {
        const auto& animation = static_cast<ArgAnimationNode&>(node);
        if (!animation.hasNoAnimation()) return nullptr;
        const DummyArguments zero;
        osg::Matrixd m;
        animation.getAnimatedMatrix(&zero, m);
        if (isIdentity(m, kIdentityTolerance)) return createNamed<Node>("model::Node", node.getName());
        auto transform = createNamed<TransformNode>("model::TransformNode", node.getName());
        transform->matrix = m;
        return transform;
    }
    case ARG_ANIMATED_BONE_ID: {
        const auto& animated = static_cast<ArgAnimatedBone&>(node);
        if (!animated.hasNoAnimation()) return nullptr;
        auto bone = createNamed<Bone>("model::Bone", node.getName());
        bone->matrix = staticMatrix(animated);
        bone->setBoneMatrix(animated.getBoneMatrix());
        return bone;
    }
    default:
        return nullptr;
    }
}

bool hasNonLodParent(const Node& node) { return node.parent && !node.parent->isLodType(); }

// Bakes the matrix of transform into the geometry linked to it. Each link
// whose leaf takes it moves to a plain node put between transform and its
// parent (made at the first such link). Adds the links that moved to count;
// true when every link moved (or there was none). A matrix without a normal
// matrix (an axis scaled to nothing) is baked into no leaf: its leaves stay
// under the transform, which keeps their normals and directions whole.
bool bakeTransformIntoLinks(const NodePtr& transform, const utils::NodeHelpers& helpers, std::uint64_t& count) {
    const ko::vector<LeafLink> links = helpers.getLinks(transform.get());
    if (links.empty()) return true;
    const osg::Matrixd m = static_cast<const TransformNode&>(*transform).matrix;
    osg::Matrixd normalMatrix;
    if (!calcNormalMatrix(m, normalMatrix)) return false;
    NodePtr above;
    std::uint64_t accepted = 0;
    for (const auto& [leaf, link] : links) {
        if (!leaf->bakeTransform(link, m)) continue;
        if (!above) {
            above = createAs<Node>(ClassRegistry::instance(), "model::Node");
            transform->parent->linkChild(above, transform);
            above->linkChild(transform, nullptr);
        }
        helpers.setLink(*leaf, static_cast<std::uint64_t>(link), above);
        ++accepted;
    }
    count += accepted;
    return accepted == links.size();
}

// Moves the matrix of transform below it, into child, which then takes
// transform's place before it among its parent's children: a child with a
// matrix multiplies it in; a child without one gets a new transform node
// under it that takes its links and children. A child of any other category
// stays: false.
bool pushTransformIntoChild(const NodePtr& transform, const NodePtr& child, const utils::NodeHelpers& helpers) {
    const NodePtr parent = transform->parent;
    const osg::Matrixd m = static_cast<const TransformNode&>(*transform).matrix;
    switch (child->getCategory()) {
    case CATEGORY_TAKES_MATRIX:
        child->applyMatrix(m);
        break;
    case CATEGORY_NO_MATRIX: {
        auto below = createNamed<TransformNode>("model::TransformNode", transform->getName());
        below->matrix = m;
        helpers.replaceParent(child.get(), below);
        for (NodePtr& grandchild : getChildren(child.get())) below->linkChild(std::move(grandchild), nullptr);
        child->linkChild(below, nullptr);
        break;
    }
    default:
        return false;
    }
    parent->linkChild(child, transform);
    return true;
}

// Bakes and pushes every transform node (exactly model::TransformNode) in
// turn. Stops at the first one that has no parent or whose parent is a LOD:
// it and those after it wait for a later call. Returns the links baked plus
// the children pushed.
std::uint64_t moveTransforms(NodePtr root, const utils::NodeHelpers& helpers) {
    const ko::vector<NodePtr> transforms =
        collect(root, [](const Node& node) { return node.getType() == TRANSFORM_NODE_ID; });
    std::uint64_t count = 0;
    for (const NodePtr& transform : transforms) {
        if (!hasNonLodParent(*transform)) return count;
        if (!bakeTransformIntoLinks(transform, helpers, count)) continue;
        for (const NodePtr& child : getChildren(transform.get())) {
            if (pushTransformIntoChild(transform, child, helpers)) ++count;
        }
    }
    return count;
}

}  // namespace

namespace utils {

std::uint64_t replaceEmptyNodes(NodePtr root, const NodeHelpers& helpers) {
    ko::vector<std::pair<NodePtr, NodePtr>> pairs;
    traverseNodePtrs(root.get(), [&pairs](NodePtr node) {
        if (NodePtr replacement = emptyNodeReplacement(*node)) pairs.emplace_back(std::move(node), std::move(replacement));
        return true;
    });
    for (const auto& [node, replacement] : pairs) helpers.replaceNode(node, replacement);
    return pairs.size();
}

std::uint64_t removeDummyNodes(NodePtr root, const NodeHelpers& helpers) {
    const ko::vector<NodePtr> dummies =
        collect(root, [](const Node& node) { return node.getType() == NODE_ID && hasNonLodParent(node); });
    for (const NodePtr& node : dummies) {
        helpers.replaceParent(node.get(), node->parent);
        helpers.removeNode(node);
    }
    return dummies.size();
}

std::uint64_t removeDeadEnds(NodePtr root, const NodeHelpers& helpers) {
    constexpr std::size_t kNoParent = ~std::size_t(0);
    struct Entry {
        NodePtr node;
        std::size_t parent;        // position of the parent entry; kNoParent above root
        std::size_t liveChildren;  // children that stay
        std::size_t level;         // 1 + the highest level among its dead children
    };
    // The tree in pre-order: a node, then its children's subtrees, first to last.
    ko::vector<Entry> entries;
    ko::vector<std::pair<Node*, std::size_t>> pending;
    if (root) pending.emplace_back(root.get(), kNoParent);
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        const std::size_t at = entries.size();
        std::size_t children = 0;
        for (Node* c = node->lastChild.get(); c; c = c->prevSibling.get()) {
            pending.emplace_back(c, at);
            ++children;
        }
        entries.push_back({NodePtr(node), parent, children, 1});
    }
    // Bottom-up (every subtree after its root in reverse pre-order): a node
    // whose children all go, or that has none, goes when it is unlinked and
    // its parent is not a LOD. Its level is the call of the repeated
    // one-level walk that would remove it.
    ko::vector<std::pair<std::size_t, std::size_t>> ends;  // (level, position)
    for (std::size_t i = entries.size(); i-- > 0;) {
        Entry& e = entries[i];
        if (e.liveChildren != 0 || !hasNonLodParent(*e.node) || helpers.isLinked(e.node.get())) continue;
        ends.emplace_back(e.level, i);
        if (e.parent == kNoParent) continue;
        Entry& parent = entries[e.parent];
        --parent.liveChildren;
        parent.level = std::max(parent.level, e.level + 1);
    }
    // Level by level, each level in pre-order: the order of the repeated walk.
    std::sort(ends.begin(), ends.end());
    for (const auto& [level, i] : ends) helpers.removeNode(entries[i].node);
    return ends.size();
}

}  // namespace utils

void optimizeTransformations(RootNode* root) {
    ko::vector<NodePtr> removed;
    LeafLinkIndex links(*root);
    utils::NodeHelpers helpers;
    helpers.deleteNode = [&removed](NodePtr node) {
        if (node->parent) node->parent->removeChild(node);
        removed.push_back(std::move(node));
    };
    helpers.replaceParent = [&links](const Node* from, NodePtr to) { return links.replaceParent(from, std::move(to)); };
    helpers.setRoot = [root](NodePtr node) { root->setRoot(std::move(node)); };
    helpers.isLinked = [&links](const Node* node) { return links.isLinked(node); };
    helpers.getLinks = [&links](const Node* node) { return links.getLinksTo(node); };
    helpers.setLink = [&links](BaseNode& leaf, std::uint64_t link, NodePtr node) {
        links.setParent(leaf, link, std::move(node));
    };

    for (;;) {
        std::uint64_t changes = utils::replaceEmptyNodes(root->root, helpers);
        changes += utils::removeDummyNodes(root->root, helpers);
        changes += utils::removeDeadEnds(root->root, helpers);
        changes += moveTransforms(root->root, helpers);
        if (changes == 0) break;
    }

    for (const NodePtr& node : removed) node->setName("_DELETED_");
}

}  // namespace model
