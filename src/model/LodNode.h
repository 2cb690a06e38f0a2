#pragma once
// Level-of-detail node: one distance range per child.

#include <cstdint>
#include <utility>

#include "model/Node.h"

namespace model {

// A pair of doubles (from, to).
using Range = std::pair<double, double>;

class LodNode : public Node {
public:
    LodNode() = default;
    LodNode(const LodNode&) = default;

    std::uint32_t getCategory() const override { return CATEGORY_BLOCKS; }
    bool isLodType() const override { return true; }

    std::uint32_t getType() const override { return LOD_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // One (from, to) pair per child, as the builder stores them (squared
    // distances); the node does not interpret them.
    void setRanges(const ko::vector<Range>& ranges);
    ko::vector<Range>& getRangeList() noexcept { return m_ranges; }
    const ko::vector<Range>& getRangeList() const noexcept { return m_ranges; }

private:
    ko::vector<Range> m_ranges;
};

}  // namespace model
