#pragma once
// The shell nodes: shell geometry kept apart from the render nodes and
// without material. ShellNode is a position-only triangle mesh, ShellSkinNode
// its bone-bound variant and SegmentsNode a list of line segments. They live
// in the root node's shell list.

#include <cstdint>

#include <osg/Vec3f>

#include "ko/Allocator.h"
#include "model/BaseNode.h"
#include "model/BoneLinks.h"
#include "model/BoundingBox.h"
#include "model/Indices.h"
#include "model/Vertices.h"

namespace model {

// Hangs from one control node (null at creation); bakeTransform is false
// unless a kind says otherwise, and the arguments are the properties'.
class BaseShellNode : public SingleParentNode<BaseNode> {
public:
    BaseShellNode() = default;
    BaseShellNode(const BaseShellNode&) = default;
    ~BaseShellNode() override = default;

    virtual BoundingBox getBounds() const = 0;
    // True when the node draws nothing.
    virtual bool isEmpty() const = 0;
    // Drops degenerate primitives; returns how many.
    virtual std::uint32_t removeDegenerates() = 0;
};

// The triangle-mesh side of the shell and shell-skin nodes.
class BaseShellMeshNode : public BaseShellNode {
public:
    BaseShellMeshNode() = default;
    BaseShellMeshNode(const BaseShellMeshNode&) = default;
    ~BaseShellMeshNode() override = default;

    // The box of the positions of link 0 (of all vertices with three components).
    BoundingBox getBounds() const override;
    // The index list has no values (whatever the vertices).
    bool isEmpty() const override { return m_indices.values.empty(); }
    // Degenerate triangles of a triangle list (tolerance 1e-4).
    std::uint32_t removeDegenerates() override;

    Vertices& getVertices() noexcept { return m_vertices; }
    const Vertices& getVertices() const noexcept { return m_vertices; }
    Indices& getIndices() noexcept { return m_indices; }
    const Indices& getIndices() const noexcept { return m_indices; }
    VertexFormat& getFormat() noexcept { return m_format; }
    const VertexFormat& getFormat() const noexcept { return m_format; }

private:
    Vertices m_vertices;
    Indices m_indices;  // a triangle list without values at creation
    VertexFormat m_format;
};

class ShellNode : public BaseShellMeshNode {
public:
    ShellNode() = default;
    ShellNode(const ShellNode&) = default;
    ~ShellNode() override = default;

    std::uint32_t getType() const override { return SHELL_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // Transforms the vertices of link 0 (all of them with three-component
    // positions) whatever link is given; true.
    bool bakeTransform(std::int32_t link, const osg::Matrixd& m) override;

    // Takes copies of format, v and i when v matches format; otherwise
    // nothing changes.
    void setGeometry(const VertexFormat& format, const Vertices& v, const Indices& i);
};

// A shell mesh bound to bones. Its parent links are its bones, set as a skin
// node's are: resizeBones, then setParent with bone nodes.
class ShellSkinNode : public BoneLinkedNode<BaseShellMeshNode> {
public:
    ShellSkinNode() = default;
    ShellSkinNode(const ShellSkinNode&) = default;
    ~ShellSkinNode() override = default;

    std::uint32_t getType() const override { return SHELL_SKIN_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // By the primitive type of the indices, as the render nodes count.
    std::uint32_t getNumPrimitives() const;
    // The node's link value (-1: none).
    std::int32_t getValue() const noexcept { return m_value; }
    void setValue(std::int32_t value) noexcept { m_value = value; }
};

struct Segment {
    osg::Vec3f first;
    osg::Vec3f second;
};
static_assert(sizeof(Segment) == 24, "a segment is two points of three floats");

class SegmentsNode : public BaseShellNode {
public:
    SegmentsNode() = default;
    SegmentsNode(const SegmentsNode&) = default;
    ~SegmentsNode() override = default;

    std::uint32_t getType() const override { return SEGMENTS_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // Both ends of every segment become (x, y, z, 1) * m, in double precision
    // and without division by the fourth component; link is ignored; true.
    bool bakeTransform(std::int32_t link, const osg::Matrixd& m) override;
    // The box of every end point; the empty box without segments.
    BoundingBox getBounds() const override;
    bool isEmpty() const override { return m_segments.empty(); }
    // Drops the segments whose ends differ by at most 1e-5 on every axis,
    // keeping the others in order; returns how many went.
    std::uint32_t removeDegenerates() override;

    ko::vector<Segment>& getSegments() noexcept { return m_segments; }
    const ko::vector<Segment>& getSegments() const noexcept { return m_segments; }

private:
    ko::vector<Segment> m_segments;
};

// A new "model::ShellNode" made by the registry (null when it cannot be made).
ObjectPtr<ShellNode> createShellNode(ClassRegistry* registry);

}  // namespace model
