#pragma once
// Collects the control records of a number made of digit render nodes until
// the save passes turn it into a number node. Visited as a plain Node.

#include <cstdint>

#include "model/Node.h"
#include "model/NumberControl.h"

namespace model {

class TmpNumberRoot : public Node {
public:
    TmpNumberRoot() = default;
    TmpNumberRoot(const TmpNumberRoot&) = default;

    std::uint32_t getCategory() const override { return CATEGORY_BLOCKS; }
    std::uint32_t getType() const override { return TMP_NUMBER_ROOT_ID; }
    ObjectPtr<INode> clone() const override;

    ko::vector<NumberControl>& getRangeList() noexcept { return m_controls; }
    const ko::vector<NumberControl>& getRangeList() const noexcept { return m_controls; }

private:
    ko::vector<NumberControl> m_controls;
};

}  // namespace model
