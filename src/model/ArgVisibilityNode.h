#pragma once
// Visibility node: its subtree is shown only while animation arguments lie
// in given value ranges.

#include <cstdint>

#include "model/LodNode.h"
#include "model/Node.h"

namespace model {

struct VisibilityEntry {
    std::uint32_t argument = 0xFFFFFFFFu;  // 0xFFFFFFFF: no argument
    // Value ranges of the argument in which the subtree is visible; a value v
    // lies in (from, to) when from <= v < to.
    ko::vector<Range> ranges;
};

class ArgVisibilityNode : public Node {
public:
    ArgVisibilityNode() = default;
    ArgVisibilityNode(const ArgVisibilityNode&) = default;

    std::uint32_t getType() const override { return ARG_VISIBILITY_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // Properties' arguments, then each entry's argument (0xFFFFFFFF left out).
    void getArguments(std::function<void(std::uint32_t)> report) const override;
    bool isVisibilityType() const override { return true; }

    // Copies the entries, then normalises them: entries sorted by argument
    // (stable), entries without pairs dropped, each pair ordered from <= to,
    // pairs sorted by from (stable) and overlapping pairs merged (pairs that
    // only touch stay apart).
    void setRanges(const ko::vector<VisibilityEntry>& ranges);
    // True when no entry holds a pair.
    bool hasNoRanges() const;
    ko::vector<VisibilityEntry>& getRangeList() noexcept { return m_ranges; }
    const ko::vector<VisibilityEntry>& getRangeList() const noexcept { return m_ranges; }

protected:
    bool passVisibility(const IModelArguments& arguments, bool& visible) const override;

private:
    ko::vector<VisibilityEntry> m_ranges;
};

}  // namespace model
