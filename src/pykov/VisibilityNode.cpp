/*
 * Turns each argument's (value, visibility) points into visibility ranges and hands them to a
 * model argument-visibility node. visibilityRanges scans the points in order, opening a range at a
 * visible point and closing it at the next invisible one. setArguments converts every argument's
 * points independently and replaces the node's entries in one call.
 */
#include "pykov/VisibilityNode.h"

namespace pykov {

namespace {

constexpr float kVisible = 0.5f;
// A float, as every bound is.
constexpr double kOpenEnd = static_cast<double>(1.0001f);

}  // namespace

ko::vector<model::Range> visibilityRanges(const std::vector<VisibilityPoint>& points) {
    ko::vector<model::Range> ranges;
    // A single point gives either the whole (-1, 1) range or none. No points skip the loop and
    // give no ranges.
    if (points.size() == 1) {
        if (std::get<1>(points[0]) >= kVisible) ranges.emplace_back(-1.0, 1.0);
        return ranges;
    }
    bool open = false;
    float start = -100.0f;
    for (const auto& [value, visibility] : points) {
        // Example: points (0,0), (0.2,1), (0.6,0), (0.8,1) give the range (0.2, 0.6), and then a
        // range opened at 0.8 that is still open at the end.
        if (!open && visibility >= kVisible) {
            open = true;
            start = value;
        } else if (open && visibility < kVisible) {
            // The closing bound is the invisible point's own value.
            ranges.emplace_back(start, value);
            open = false;
        }
    }
    // In the example, the range opened at 0.8 closes at kOpenEnd. A range that opened at or above
    // kOpenEnd is dropped.
    if (open && start < kOpenEnd) ranges.emplace_back(start, kOpenEnd);
    return ranges;
}

VisibilityNode::VisibilityNode(const char* name)
    : Node("model::ArgVisibilityNode", name), m_visibility(typed<model::ArgVisibilityNode>()) {}

void VisibilityNode::setArguments(const std::vector<VisibilityArgument>& arguments) {
    ko::vector<model::VisibilityEntry> entries;
    entries.reserve(arguments.size());
    // Each argument's points are converted independently, and the entries keep the order of
    // arguments.
    for (const auto& [argument, points] : arguments) entries.push_back({argument, visibilityRanges(points)});
    m_visibility->setRanges(entries);
}

}  // namespace pykov
