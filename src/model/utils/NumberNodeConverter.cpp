#include "model/utils/NumberNodeConverter.h"

#include "ko/Exception.h"
#include "model/ClassRegistry.h"
#include "model/RenderNode.h"
#include "model/Texts.h"
#include "model/TmpNumberRoot.h"

namespace model {

namespace {

using NumberRootPtr = ObjectPtr<TmpNumberRoot>;

// Digits of one TmpNumberRoot, or of one material within it, in list order.
template <class Key>
struct DigitGroup {
    Key key;
    ko::vector<RenderNodePtr> digits;
};

// Groups in the order their keys are first met.
template <class Key>
class DigitGroups {
public:
    void add(const Key& key, RenderNodePtr digit) {
        auto [it, added] = m_index.try_emplace(key.get(), m_groups.size());
        if (added) m_groups.push_back({key, {}});
        m_groups[it->second].digits.push_back(std::move(digit));
    }
    bool empty() const noexcept { return m_groups.empty(); }
    const ko::vector<DigitGroup<Key>>& groups() const noexcept { return m_groups; }

private:
    ko::vector<DigitGroup<Key>> m_groups;
    ko::unordered_map<const void*, std::size_t> m_index;
};

// The node itself when it is a TmpNumberRoot, else its nearest TmpNumberRoot
// ancestor; null when there is none.
NumberRootPtr findTmpNumberRoot(NodePtr node) {
    for (; node; node = node->parent) {
        if (auto* numberRoot = dynamic_cast<TmpNumberRoot*>(node.get())) return NumberRootPtr(numberRoot);
    }
    return {};
}

DigitGroups<MaterialPtr> groupDigitsByMaterial(const ko::vector<RenderNodePtr>& digits) {
    DigitGroups<MaterialPtr> byMaterial;
    for (const RenderNodePtr& digit : digits) byMaterial.add(digit->getMaterial(), digit);
    return byMaterial;
}

}  // namespace

bool numberNodeConverter(RootNode& root) {
    DigitGroups<NumberRootPtr> byNumberRoot;
    ko::unordered_set<const BaseRenderNode*> digits;
    for (const ObjectPtr<BaseRenderNode>& node : root.renderNodes) {
        if (!node) continue;
        NumberRootPtr numberRoot = findTmpNumberRoot(node->getParent(0));
        if (!numberRoot) continue;
        if (node->getType() != RENDER_NODE_ID) KO_THROW("Only render nodes can be digits.");
        if (numberRoot->firstChild) KO_THROW("TmpNumberRoot must be childfree.");
        if (node->getNumParents() != 1) KO_THROW("Number of control nodes must be == 1.");
        if (!numberRoot->parent) KO_THROW("TmpNumberRoot must have a parent.");
        byNumberRoot.add(numberRoot, RenderNodePtr(static_cast<RenderNode*>(node.get())));
        digits.insert(node.get());
    }
    if (byNumberRoot.empty()) return false;

    // Every number node is made before the model changes, so a refusal
    // leaves the model as it was. The number nodes hang where the
    // TmpNumberRoot hung: on its parent, or, when that is a level-of-detail
    // node, whose children keep their number and order, on a plain node that
    // takes the TmpNumberRoot's place.
    ko::vector<ObjectPtr<BaseRenderNode>> numbers;
    ko::vector<NodePtr> holders;  // per group, the node its number nodes hang on
    for (const auto& [numberRoot, rootDigits] : byNumberRoot.groups()) {
        NodePtr holder = numberRoot->parent;
        if (holder->isLodType()) {
            holder = createNode(ClassRegistry::instance());
            if (!holder) KO_THROW(texts::kCantCreateNode);
            holder->setName(numberRoot->getName());
        }
        const DigitGroups<MaterialPtr> byMaterial = groupDigitsByMaterial(rootDigits);
        for (const auto& [material, materialDigits] : byMaterial.groups()) {
            auto number = createAs<NumberNode>(ClassRegistry::instance(), "model::NumberNode");
            if (!number) KO_THROW("Can't create model::NumberNode.");
            if (!number->setDigits(materialDigits, numberRoot->getRangeList())) KO_THROW("Can't merge digits.");
            number->setParent(0, holder);
            numbers.push_back(std::move(number));
        }
        holders.push_back(std::move(holder));
    }

    root.renderNodes.reserve(root.renderNodes.size() + numbers.size());
    for (ObjectPtr<BaseRenderNode>& number : numbers) root.addRenderNode(std::move(number));
    root.removeRenderNodes([&digits](ObjectPtr<BaseRenderNode> node) { return digits.contains(node.get()); });
    for (std::size_t g = 0; g < holders.size(); ++g) {
        const NumberRootPtr& numberRoot = byNumberRoot.groups()[g].key;
        const NodePtr parent = numberRoot->parent;
        if (holders[g] != parent) parent->linkChild(holders[g], numberRoot);
        parent->removeChild(numberRoot);
    }
    return true;
}

}  // namespace model
