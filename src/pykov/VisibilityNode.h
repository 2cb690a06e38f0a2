#pragma once
// A node whose subtree is shown only while animation arguments lie in given
// ranges ("model::ArgVisibilityNode").

#include <cstdint>
#include <tuple>
#include <vector>

#include "model/ArgVisibilityNode.h"
#include "pykov/Node.h"

namespace pykov {

// (argument value, visibility): the subtree is visible from a value on whose
// visibility is at least 0.5.
using VisibilityPoint = std::tuple<float, float>;
using VisibilityArgument = std::tuple<std::uint32_t, std::vector<VisibilityPoint>>;

class VisibilityNode : public Node {
public:
    explicit VisibilityNode(const char* name);
    ~VisibilityNode() override = default;

    // Replaces the node's ranges with those of every (argument, points) entry
    // (visibilityRanges), which the model node then orders and merges.
    void setArguments(const std::vector<VisibilityArgument>& arguments);

private:
    model::ObjectPtr<model::ArgVisibilityNode> m_visibility;
};

// The ranges in which an argument is visible, from its points in order: none
// for no points; (-1, 1) for one visible point; otherwise a range opens at a
// visible point and closes at the next invisible one, and a range still open
// at the end closes at the float 1.0001 (1.000100016593933 as a double) when
// it opened below that. Every bound is a float widened to double.
ko::vector<model::Range> visibilityRanges(const std::vector<VisibilityPoint>& points);

}  // namespace pykov
