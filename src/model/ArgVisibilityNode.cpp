/*
 * Keeps a node's visibility entries in a normal form and tests them. setRanges copies, sorts and
 * cleans the entries and runs normalisePairs on each one's value pairs. passVisibility hides the
 * subtree as soon as one entry's argument value lies in none of its pairs, so every entry must
 * pass.
 */
#include "model/ArgVisibilityNode.h"

#include <algorithm>
#include <cmath>

namespace model {

namespace {

// Ascending by from, NaN last: a strict weak order even with NaN values.
bool fromBefore(const Range& a, const Range& b) {
    if (std::isnan(a.first)) return false;
    if (std::isnan(b.first)) return true;
    return a.first < b.first;
}

// Example: (2,0),(1,3),(3,4) becomes (0,2),(1,3),(3,4) after the swap and the sort. (1,3) overlaps
// because 2 > 1, so the first pair widens to (0,3). (3,4) only touches, since 3 > 3 fails, so the
// result is (0,3),(3,4).
void normalisePairs(ko::vector<Range>& pairs) {
    for (Range& r : pairs) {
        if (r.first > r.second) std::swap(r.first, r.second);
    }
    std::stable_sort(pairs.begin(), pairs.end(), fromBefore);
    std::size_t current = 0;
    for (std::size_t next = 1; next < pairs.size(); ++next) {
        if (pairs[current].second > pairs[next].first) {
            pairs[current].second = std::max(pairs[current].second, pairs[next].second);
        } else {
            pairs[++current] = pairs[next];
        }
    }
    // An empty list skips the loop and stays empty; otherwise the current + 1 merged pairs are
    // kept.
    if (!pairs.empty()) pairs.resize(current + 1);
}

}  // namespace

void ArgVisibilityNode::accept(INodeVisitor& visitor) const {
    visitor.visit(*this);
}

ObjectPtr<INode> ArgVisibilityNode::clone() const {
    return cloneNode(*this, "model::ArgVisibilityNode");
}

void ArgVisibilityNode::getArguments(std::function<void(std::uint32_t)> report) const {
    Node::getArguments(report);
    for (const VisibilityEntry& e : m_ranges) {
        if (e.argument != 0xFFFFFFFFu) report(e.argument);
    }
}

void ArgVisibilityNode::setRanges(const ko::vector<VisibilityEntry>& ranges) {
    // Passing the node's own list from getRangeList skips the copy and normalises that list in
    // place.
    if (&ranges != &m_ranges) m_ranges = ranges;
    std::stable_sort(m_ranges.begin(), m_ranges.end(),
                     [](const VisibilityEntry& a, const VisibilityEntry& b) { return a.argument < b.argument; });
    m_ranges.erase(std::remove_if(m_ranges.begin(), m_ranges.end(),
                                  [](const VisibilityEntry& e) { return e.ranges.empty(); }),
                   m_ranges.end());
    for (VisibilityEntry& e : m_ranges) normalisePairs(e.ranges);
}

bool ArgVisibilityNode::hasNoRanges() const {
    return std::all_of(m_ranges.begin(), m_ranges.end(), [](const VisibilityEntry& e) { return e.ranges.empty(); });
}

bool ArgVisibilityNode::passVisibility(const IModelArguments& arguments, bool& visible) const {
    // With no entries the node passes. Entries that share an argument are tested separately, and a
    // NaN value lies in no pair.
    for (const VisibilityEntry& e : m_ranges) {
        const double v = arguments.getValue(e.argument);
        const bool inside = std::any_of(e.ranges.begin(), e.ranges.end(),
                                        [v](const Range& r) { return r.first <= v && v < r.second; });
        if (!inside) {
            visible = false;
            return false;
        }
    }
    return true;
}

}  // namespace model
