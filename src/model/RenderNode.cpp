/*
 * Implements the mesh geometry of BaseMeshRenderNode and the links of RenderNode and NumberNode.
 * Geometry enters through addGeometry, which tests it with acceptsGeometry and fitsMaterial,
 * copies it when it is passed by reference, and hands it to takeSingleLinkGeometry. setGeometry
 * replaces the geometry and the links together. getArguments calls the base class first, then
 * reports the link values and, in NumberNode, both arguments of each control record.
 */
#include "model/RenderNode.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "model/Primitives.h"

namespace model {

// BaseMeshRenderNode

std::uint32_t BaseMeshRenderNode::getNumPrimitives() const { return countPrimitives(m_indices); }

BoundingBox BaseMeshRenderNode::getBounds(std::int32_t link) const {
    return Vertices::getLinkBounds(m_vertices, link);
}

bool BaseMeshRenderNode::bakeTransform(std::int32_t link, const osg::Matrixd& m) {
    m_vertices.transform(m, link);
    return true;
}

std::uint32_t BaseMeshRenderNode::removeDegenerateTriangles() {
    return model::removeDegenerateTriangles(m_indices, m_vertices);
}

bool BaseMeshRenderNode::fitsMaterial(const Vertices& v) const {
    const MaterialPtr& material = getMaterial();
    return material && v.matchesFormat(material->vertexFormat);
}

void BaseMeshRenderNode::copyGeometry(const Vertices& v, const Indices& i) {
    // Copies first: a failed allocation leaves the node as it was.
    Vertices vertices(v);
    Indices indices(i);
    m_vertices = std::move(vertices);
    m_indices = std::move(indices);
}

void BaseMeshRenderNode::takeGeometry(Vertices&& v, Indices&& i) noexcept {
    m_vertices = std::move(v);
    m_indices = std::move(i);
}

// RenderNode

RenderNode::RenderNode() { m_links.emplace_back(); }

void RenderNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> RenderNode::clone() const { return cloneNode(*this, "model::RenderNode"); }

NodePtr RenderNode::getParent(std::uint64_t i) const {
    checkLinkIndex(i, m_links.size());
    return m_links[i].control;
}

void RenderNode::setParent(std::uint64_t i, NodePtr node) {
    checkLinkIndex(i, m_links.size());
    m_links[i].control = node;
}

void RenderNode::getArguments(std::function<void(std::uint32_t)> report) const {
    BaseRenderNode::getArguments(report);
    for (const RenderLink& link : m_links) reportArgument(report, link.value);
}

void RenderNode::setLinkValue(std::uint32_t i, std::int32_t value) {
    checkLinkIndex(i, m_links.size());
    m_links[i].value = value;
}

std::int32_t RenderNode::getLinkValue(std::uint32_t i) const {
    checkLinkIndex(i, m_links.size());
    return m_links[i].value;
}

bool RenderNode::acceptsGeometry(const Vertices& v, const Indices& i) const {
    return !v.empty() && !i.values.empty() && fitsMaterial(v);
}

void RenderNode::addGeometry(const Vertices& v, const Indices& i) {
    // A refused v and i return before any copy is made.
    if (!acceptsGeometry(v, i)) return;
    // Copies first: a failed allocation leaves the node as it was.
    Vertices vertices(v);
    Indices indices(i);
    takeSingleLinkGeometry(std::move(vertices), std::move(indices));
}

void RenderNode::addGeometry(Vertices&& v, Indices&& i) {
    // Nothing is moved before the test, so a refused v and i reach the caller untouched.
    if (!acceptsGeometry(v, i)) return;
    takeSingleLinkGeometry(std::move(v), std::move(i));
}

void RenderNode::takeSingleLinkGeometry(Vertices&& v, Indices&& i) {
    // The list can be empty after setGeometry is given an empty list; then one default link is
    // added, otherwise the list is cut to its first link.
    if (m_links.empty())
        m_links.emplace_back();
    else
        m_links.resize(1);
    takeGeometry(std::move(v), std::move(i));
    m_links.front().value = -1;
    // Only four-component positions carry link numbers; with three, every vertex already belongs
    // to every link, including link 0.
    if (VertexAttribute* pos = getVertices().find(POSITION0); pos && pos->components == 4) {
        // Positions that already have (positive) zero there are left as they
        // are: shared with another copy, they stay shared.
        const ko::vector<float>& held = pos->data;
        // Scans each fourth component from float 3 in steps of 4, comparing bits so that -0.0f
        // counts as not zero. Example: for [x,y,z,0, x,y,z,2], k=3 passes and k=7 stops the scan.
        std::size_t k = 3;
        for (; k < held.size(); k += 4) {
            std::uint32_t bits;
            std::memcpy(&bits, &held[k], sizeof bits);
            if (bits != 0) break;
        }
        if (k < held.size()) {
            // edit() is reached only once a nonzero value is found, and the loop goes on from that
            // k, because the earlier fourth components are already zero.
            ko::vector<float>& data = pos->data.edit();
            for (; k < data.size(); k += 4) data[k] = 0.0f;
        }
    }
}

void RenderNode::setGeometry(const Vertices& v, const Indices& i, const RenderLinks& links) {
    if (!fitsMaterial(v)) return;
    // The links are copied before either member changes, so a failed copy leaves the node as it
    // was.
    RenderLinks copy(links);
    copyGeometry(v, i);
    m_links = std::move(copy);
}

// NumberNode

void NumberNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> NumberNode::clone() const { return cloneNode(*this, "model::NumberNode"); }

void NumberNode::getArguments(std::function<void(std::uint32_t)> report) const {
    RenderNode::getArguments(report);
    for (const NumberControls& list : m_controls) {
        for (const NumberControl& control : list) {
            reportArgument(report, control.firstArgument);
            reportArgument(report, control.secondArgument);
        }
    }
}

RenderNodePtr createRenderNode(ClassRegistry* registry) { return createAs<RenderNode>(registry, "model::RenderNode"); }

}  // namespace model
