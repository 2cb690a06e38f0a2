/*
 * Builds and maintains a map from tree nodes to the leaf links that point at them. The constructor
 * records each leaf once with its position and files every link under its current parent. add
 * appends without sorting and only marks the list unsorted; setParent flags the old parent's list
 * as stale instead of removing the entry. tidy runs lazily from getLinksTo, isLinked and
 * replaceParent. It sorts, drops repeats and drops entries whose leaf now reports another parent,
 * so cleanup is paid only for the node asked about.
 */
#include "model/LeafLinkIndex.h"

#include <algorithm>

namespace model {

LeafLinkIndex::LeafLinkIndex(const RootNode& root) {
    for (BaseNodePtr& leaf : root.collectLeafNodes()) {
        const auto position = static_cast<std::uint32_t>(m_leaves.size());
        // A leaf seen before keeps its first position, and its links are not added again.
        if (!m_positions.emplace(leaf.get(), position).second) continue;
        for (std::uint64_t i = 0, n = leaf->getNumParents(); i < n; ++i)
            add(leaf->getParent(i).get(), Entry{position, static_cast<std::uint32_t>(i)});
        m_leaves.push_back(std::move(leaf));
    }
}

const Node* LeafLinkIndex::parentOf(const Entry& e) const { return m_leaves[e.leaf]->getParent(e.link).get(); }

void LeafLinkIndex::add(const Node* node, Entry e) {
    Links& links = m_links[node];
    // Entries added in ascending (leaf, link) order keep the list sorted; any other order, such as
    // (3,0) after (5,1), leaves sorting to tidy.
    if (!links.entries.empty() && !(links.entries.back() < e)) links.sorted = false;
    links.entries.push_back(e);
}

void LeafLinkIndex::tidy(const Node* node, Links& links) const {
    ko::vector<Entry>& entries = links.entries;
    if (!links.sorted) {
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        links.sorted = true;
    }
    if (links.stale) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return parentOf(e) != node; }),
                      entries.end());
        links.stale = false;
    }
}

ko::vector<LeafLink> LeafLinkIndex::getLinksTo(const Node* node) {
    ko::vector<LeafLink> result;
    const auto it = m_links.find(node);
    if (it == m_links.end()) return result;
    tidy(node, it->second);
    result.reserve(it->second.entries.size());
    for (const Entry& e : it->second.entries) result.emplace_back(m_leaves[e.leaf], static_cast<int>(e.link));
    return result;
}

bool LeafLinkIndex::isLinked(const Node* node) {
    const auto it = m_links.find(node);
    if (it == m_links.end()) return false;
    Links& links = it->second;
    // Without stale entries, every entry still points at node, so an unsorted list answers
    // emptiness correctly without tidying.
    if (!links.stale) return !links.entries.empty();
    tidy(node, links);
    return !links.entries.empty();
}

bool LeafLinkIndex::replaceParent(const Node* from, NodePtr to) {
    const auto it = m_links.find(from);
    if (it == m_links.end()) return false;
    tidy(from, it->second);
    if (it->second.entries.empty()) return false;
    // Taken out of the map first: adding to other nodes' lists may move the map's values.
    const ko::vector<Entry> entries = std::move(it->second.entries);
    it->second.entries.clear();
    ko::vector<Entry> kept;
    for (const Entry& e : entries) {
        m_leaves[e.leaf]->setParent(e.link, to);
        // The leaf may refuse or change the new parent, so the parent is read back rather than
        // assumed to be to.
        const Node* now = parentOf(e);
        if (now == from)
            kept.push_back(e);
        else
            add(now, e);
    }
    // Still in order: a part of a sorted list.
    if (!kept.empty()) m_links[from].entries = std::move(kept);
    return true;
}

void LeafLinkIndex::setParent(BaseNode& leaf, std::uint64_t link, NodePtr node) {
    const auto position = m_positions.find(&leaf);
    if (position == m_positions.end()) {
        leaf.setParent(link, std::move(node));
        return;
    }
    const std::uint64_t count = leaf.getNumParents();
    // A link past the end: the leaf decides which of its links change (a
    // single-link leaf ignores the index), so all of them are compared.
    const std::uint64_t first = link < count ? link : 0;
    // Link 1 of a three-link leaf compares only link 1; link 5 compares links 0 to 2.
    const std::uint64_t last = link < count ? link + 1 : count;
    ko::vector<const Node*> before;
    for (std::uint64_t i = first; i < last; ++i) before.push_back(leaf.getParent(i).get());
    leaf.setParent(link, std::move(node));
    for (std::uint64_t i = first; i < last; ++i) {
        const Node* old = before[i - first];
        const Node* now = leaf.getParent(i).get();
        if (now == old) continue;
        const auto list = m_links.find(old);
        // The old entry stays where it is and is only flagged; tidy drops it at the next query on
        // old.
        if (list != m_links.end()) list->second.stale = true;
        add(now, Entry{position->second, static_cast<std::uint32_t>(i)});
    }
}

}  // namespace model
