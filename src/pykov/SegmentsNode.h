#pragma once
// A list of line segments ("model::SegmentsNode"), each two points; set
// writes them into the model node at once.

#include <string>
#include <tuple>
#include <vector>

#include "model/ShellNode.h"
#include "pykov/Node.h"

namespace pykov {

using Point3 = std::tuple<float, float, float>;
using SegmentPoints = std::tuple<Point3, Point3>;

class SegmentsNode {
public:
    explicit SegmentsNode(const char* name);
    SegmentsNode(const SegmentsNode&) = delete;
    SegmentsNode& operator=(const SegmentsNode&) = delete;

    // The node's segments become one per pair ((x1, y1, z1), (x2, y2, z2)), in order.
    void set(const std::vector<SegmentPoints>& segments);
    // The segments hang from node's model node (parent link 0).
    void setControlNode(Node* node);

    // A new reference to the segments node.
    model::ObjectPtr<model::SegmentsNode> getNode() const { return m_node; }
    // The segments node's name.
    std::string getNodeName() const;

private:
    model::ObjectPtr<model::SegmentsNode> m_node;
};

}  // namespace pykov
