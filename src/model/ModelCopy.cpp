#include "model/ModelCopy.h"

#include <stdexcept>
#include <utility>

namespace model {

namespace {

using CopyMap = ko::unordered_map<const Node*, Node*>;

// The clone of leaf, of the leaf's own class.
template <class Leaf>
ObjectPtr<Leaf> cloneLeaf(const Leaf& leaf) {
    const ObjectPtr<INode> made = leaf.clone();
    if (!made) throw std::invalid_argument("a leaf node of the model can't be copied");
    return ObjectPtr<Leaf>(static_cast<Leaf*>(made.get()));
}

// Points every link of leaf, a clone, at the copy of the node it names.
void relink(BaseNode& leaf, const CopyMap& copyOf) {
    for (std::uint64_t i = 0, n = leaf.getNumParents(); i < n; ++i) {
        const NodePtr control = leaf.getParent(i);
        if (!control) continue;
        const auto found = copyOf.find(control.get());
        if (found == copyOf.end()) throw std::invalid_argument("a leaf node links a node outside the model's tree");
        leaf.setParent(i, NodePtr(found->second));
    }
}

// Appends to `into` (through add) the clone of each leaf of list, one clone
// per distinct leaf.
template <class List, class Add>
void copyLeaves(const List& list, const CopyMap& copyOf, Add&& add) {
    using Leaf = typename List::value_type::element_type;
    ko::unordered_map<const Leaf*, ObjectPtr<Leaf>> clones;
    for (const ObjectPtr<Leaf>& leaf : list) {
        if (!leaf) {
            add(ObjectPtr<Leaf>());
            continue;
        }
        ObjectPtr<Leaf>& clone = clones[leaf.get()];
        if (!clone) {
            clone = cloneLeaf(*leaf);
            relink(*clone, copyOf);
        }
        add(clone);
    }
}

// The top of the tree that node hangs in.
Node* topOf(Node* node) noexcept {
    while (node->parent) node = node->parent.get();
    return node;
}

}  // namespace

ModelCopy::ModelCopy(const RootNode& source) : m_root(createRootNode(ClassRegistry::instance())) {
    if (!m_root) throw std::invalid_argument("model::RootNode can't be made");
    try {
        RootNode& copy = *m_root;
        copy.setName(source.getName().c_str());
        copy.setVersion(source.getVersion());
        copy.getProperties() = source.getProperties();
        copy.boundingBox = source.boundingBox;
        copy.userBox = source.userBox;
        copy.lightBox = source.lightBox;

        CopyMap copyOf;
        if (source.root) copy.setRoot(cloneTree(source.root.get(), m_nodes));
        copyOf.reserve(m_nodes.size());
        for (const auto& [node, original] : m_nodes) copyOf.emplace(original, node.get());

        copyLeaves(source.connectors, copyOf, [&copy](ObjectPtr<Connector> c) { copy.connectors.push_back(std::move(c)); });
        copyLeaves(source.lights, copyOf, [&copy](ObjectPtr<LightNode> l) { copy.lights.push_back(std::move(l)); });
        copyLeaves(source.shellNodes, copyOf, [&copy](ObjectPtr<BaseShellNode> s) { copy.addShellNode(std::move(s)); });
        copyLeaves(source.renderNodes, copyOf,
                   [&copy](ObjectPtr<BaseRenderNode> r) { copy.addRenderNode(std::move(r)); });
    } catch (...) {
        takeApart();
        throw;
    }
}

ModelCopy::~ModelCopy() { takeApart(); }

void ModelCopy::takeApart() noexcept {
    takeTreeApart(m_root->root.get());
    // A pass that failed half-way may have left nodes outside the tree that
    // still hold each other; every such piece holds a copied node, or hangs
    // from a leaf.
    for (const auto& entry : m_nodes) takeTreeApart(topOf(std::get<0>(entry).get()));
    const auto apart = [](const BaseNode& leaf) {
        for (std::uint64_t i = 0, n = leaf.getNumParents(); i < n; ++i) {
            if (const NodePtr control = leaf.getParent(i)) takeTreeApart(topOf(control.get()));
        }
    };
    for (const BaseNodePtr& leaf : m_root->collectLeafNodes()) apart(*leaf);
}

}  // namespace model
