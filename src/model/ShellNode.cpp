/*
 * Geometry operations for the three shell-node kinds: bounds, removal of degenerate primitives,
 * transform baking, and cloning through the registry under each kind's class name. The mesh kinds
 * hand their work to the shared vertex and index helpers. SegmentsNode works on its own segment
 * list with the local helpers below, which compute in double precision and store floats.
 */
#include "model/ShellNode.h"

#include <algorithm>
#include <cmath>

#include "model/Primitives.h"

namespace model {

namespace {

// The tolerance is per axis, not a distance: the ends (0,0,0) and (9e-6,9e-6,9e-6) lie about
// 1.6e-5 apart, yet they count as degenerate.
constexpr float DEGENERATE_SEGMENT_TOLERANCE = 1e-5f;

bool isDegenerateSegment(const Segment& s) noexcept {
    for (int axis = 0; axis < 3; ++axis) {
        // The test is a negated <=, so a NaN difference makes the segment non-degenerate and it is
        // kept.
        if (!(std::fabs(s.first[axis] - s.second[axis]) <= DEGENERATE_SEGMENT_TOLERANCE)) return false;
    }
    return true;
}

// (x, y, z, 1) * m in double precision, stored as floats.
osg::Vec3f transformPoint(const osg::Vec3f& p, const osg::Matrixd& m) noexcept {
    const double x = p.x(), y = p.y(), z = p.z();
    osg::Vec3f out;
    // Each output column c takes rows 0 to 2 of m as the linear part and row 3 as the translation;
    // for example, a matrix that is the identity except for (1,2,3) in row 3 maps (0,0,0) to
    // (1,2,3).
    for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(x * m(0, c) + y * m(1, c) + z * m(2, c) + m(3, c));
    return out;
}

}  // namespace

// BaseShellMeshNode

BoundingBox BaseShellMeshNode::getBounds() const { return Vertices::getLinkBounds(m_vertices, 0); }

std::uint32_t BaseShellMeshNode::removeDegenerates() { return model::removeDegenerateTriangles(m_indices, m_vertices); }

// ShellNode

void ShellNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> ShellNode::clone() const { return cloneNode(*this, "model::ShellNode"); }

bool ShellNode::bakeTransform(std::int32_t, const osg::Matrixd& m) {
    getVertices().transform(m, 0);
    return true;
}

void ShellNode::setGeometry(const VertexFormat& format, const Vertices& v, const Indices& i) {
    // A mismatch returns without any signal to the caller, and the vertices, indices and format
    // all keep their old values.
    if (!v.matchesFormat(format)) return;
    // Copies first: a failed allocation leaves the node as it was.
    Vertices vertices(v);
    Indices indices(i);
    // The format is assigned after both geometry parts, so it changes only once the vertices it
    // describes are in place.
    getVertices() = std::move(vertices);
    getIndices() = std::move(indices);
    getFormat() = format;
}

// ShellSkinNode

void ShellSkinNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> ShellSkinNode::clone() const { return cloneNode(*this, "model::ShellSkinNode"); }

std::uint32_t ShellSkinNode::getNumPrimitives() const { return countPrimitives(getIndices()); }

// SegmentsNode

void SegmentsNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> SegmentsNode::clone() const { return cloneNode(*this, "model::SegmentsNode"); }

bool SegmentsNode::bakeTransform(std::int32_t, const osg::Matrixd& m) {
    for (Segment& s : m_segments) {
        s.first = transformPoint(s.first, m);
        s.second = transformPoint(s.second, m);
    }
    return true;
}

BoundingBox SegmentsNode::getBounds() const {
    BoundingBox box;
    for (const Segment& s : m_segments) {
        box.expandBy(s.first.x(), s.first.y(), s.first.z());
        box.expandBy(s.second.x(), s.second.y(), s.second.z());
    }
    return box;
}

std::uint32_t SegmentsNode::removeDegenerates() {
    // remove_if keeps the surviving segments in their order and leaves an unspecified tail. The
    // tail's length, end() minus the new end, is the count to return, so it is taken before erase
    // drops the tail; for example, four segments with one degenerate return 1 and leave three.
    const auto end = std::remove_if(m_segments.begin(), m_segments.end(), isDegenerateSegment);
    const auto removed = static_cast<std::uint32_t>(m_segments.end() - end);
    m_segments.erase(end, m_segments.end());
    return removed;
}

ObjectPtr<ShellNode> createShellNode(ClassRegistry* registry) { return createAs<ShellNode>(registry, "model::ShellNode"); }

}  // namespace model
