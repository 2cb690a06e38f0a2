#pragma once
// The mesh render nodes: BaseMeshRenderNode (vertices and indices), the
// multi-link RenderNode and the NumberNode built from the digits of a number.
// The skinned mesh is SkinNode.h.
//
// Vertices belong to links by POSITION0: with four components the fourth
// holds the vertex's link number, with three every vertex belongs to every
// link.

#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "model/BaseRenderNode.h"
#include "model/Indices.h"
#include "model/MergeRules.h"
#include "model/NumberControl.h"
#include "model/Vertices.h"

namespace model {

class BaseMeshRenderNode : public BaseRenderNode {
public:
    BaseMeshRenderNode() = default;
    // Copies the vertices and indices.
    BaseMeshRenderNode(const BaseMeshRenderNode&) = default;
    ~BaseMeshRenderNode() override = default;

    // By the primitive type of the indices.
    std::uint32_t getNumPrimitives() const override;
    // The box of the positions of one link.
    BoundingBox getBounds(std::int32_t link) const override;
    // Transforms the vertices of the link by m; true.
    bool bakeTransform(std::int32_t link, const osg::Matrixd& m) override;

    // Replaces the geometry with copies of v and i when v fits the
    // material's vertex format; otherwise nothing changes.
    virtual void addGeometry(const Vertices& v, const Indices& i) = 0;
    // The same, taking v and i over instead of copying them; when the node
    // refuses them they are left as they were.
    virtual void addGeometry(Vertices&& v, Indices&& i) = 0;
    virtual Vertices& getVertices() { return m_vertices; }
    virtual const Vertices& getVertices() const { return m_vertices; }
    virtual Indices& getIndices() { return m_indices; }
    virtual const Indices& getIndices() const { return m_indices; }
    // Drops the degenerate triangles of a triangle list; returns how many.
    virtual std::uint32_t removeDegenerateTriangles();

protected:
    // The node has a material and v matches its vertex format.
    bool fitsMaterial(const Vertices& v) const;
    // The vertices and indices become copies of v and i.
    void copyGeometry(const Vertices& v, const Indices& i);
    // The vertices and indices become v and i.
    void takeGeometry(Vertices&& v, Indices&& i) noexcept;

private:
    Vertices m_vertices;
    Indices m_indices;  // a triangle list without values at creation
};

// One parent link of a render node.
struct RenderLink {
    NodePtr control;          // the control node; may be null
    std::int32_t value = -1;  // animation argument of the link's geometry; -1: none
    BoundingBox box;          // carried along, never computed here
};

using RenderLinks = ko::vector<RenderLink>;

class RenderNode;
using RenderNodePtr = ObjectPtr<RenderNode>;

class RenderNode : public BaseMeshRenderNode {
public:
    // One link: no control node, value -1, an empty box.
    RenderNode();
    // Copies the links, sharing their control nodes.
    RenderNode(const RenderNode&) = default;
    ~RenderNode() override = default;

    std::uint32_t getType() const override { return RENDER_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    std::uint64_t getNumParents() const override { return m_links.size(); }
    NodePtr getParent(std::uint64_t i) const override;
    // Link i's control node becomes node; its value and box stay.
    void setParent(std::uint64_t i, NodePtr node) override;
    // As BaseRenderNode, then every link value.
    void getArguments(std::function<void(std::uint32_t)> report) const override;

    void setLinkValue(std::uint32_t i, std::int32_t value) override;
    std::int32_t getLinkValue(std::uint32_t i) const override;

    // Single-link geometry: empty v or i, no material, or v not fitting the
    // material change nothing. Otherwise the geometry is replaced, the links
    // are cut to the first (one new link when there is none) whose value
    // becomes -1, and every vertex is put on link 0.
    void addGeometry(const Vertices& v, const Indices& i) override;
    void addGeometry(Vertices&& v, Indices&& i) override;
    // Geometry and links at once, when v fits the material (no test for empty data).
    virtual void setGeometry(const Vertices& v, const Indices& i, const RenderLinks& links);

    RenderLinks& getLinks() noexcept { return m_links; }
    const RenderLinks& getLinks() const noexcept { return m_links; }

    // Whether the two nodes can be drawn as one; each refusal counts its
    // reason in stats. Throws ko::ExtException when neither has a material.
    bool canMergeWith(const RenderNode& other, MergeStats& stats) const;
    // One node with the geometry of all, links that are equal (control node,
    // value and box) shared and the vertices renumbered to them. A one-node
    // list gives that node back; an empty one throws std::out_of_range.
    static RenderNodePtr merge(const ko::vector<RenderNodePtr>& nodes);

private:
    // Whether addGeometry takes v and i.
    bool acceptsGeometry(const Vertices& v, const Indices& i) const;
    // The geometry becomes v and i, on a single link.
    void takeSingleLinkGeometry(Vertices&& v, Indices&& i);

    RenderLinks m_links;
};

using NumberControls = ko::vector<NumberControl>;

// A render node that also keeps the control records of the digits it was
// built from: one list per link (the digits' list, after setDigits).
class NumberNode : public RenderNode {
public:
    NumberNode() = default;
    NumberNode(const NumberNode&) = default;
    ~NumberNode() override = default;

    std::uint32_t getType() const override { return NUMBER_NODE_ID; }
    void accept(INodeVisitor& visitor) const override;
    ObjectPtr<INode> clone() const override;

    // As RenderNode, then both arguments of every control record.
    void getArguments(std::function<void(std::uint32_t)> report) const override;

    // Takes the geometry of the digits (1 to 8 single-link render nodes on one
    // control node, sharing a material without COLOR1), each digit's vertices
    // marked with its position in a COLOR1 component, and controls as its one
    // list of control records; what the node held before is replaced. False,
    // with the node unchanged, when the digits or this node do not fit.
    bool setDigits(const ko::vector<RenderNodePtr>& digits, const NumberControls& controls);

    ko::vector<NumberControls>& getControls() noexcept { return m_controls; }
    const ko::vector<NumberControls>& getControls() const noexcept { return m_controls; }

private:
    ko::vector<NumberControls> m_controls;
};

// A new "model::RenderNode" made by the registry (null when it cannot be made).
RenderNodePtr createRenderNode(ClassRegistry* registry);

}  // namespace model
