/*
 * Shared base of the fixed-material render-node builders. The constructor makes the node and its
 * material, lays out the vertex store by the format table and attaches the material. The script
 * then fills positions, normals and indices. A build calls checkInput, then the builder's own
 * checks, then checkGeometry, and only when all pass handOverGeometry, which copies the geometry
 * into the node.
 */
#include "pykov/FixedMaterialNode.h"

#include <fmt/format.h>

#include "model/ClassRegistry.h"
#include "model/Texts.h"
#include "pykov/GeometryValidator.h"

namespace pykov {

FixedMaterialNode::FixedMaterialNode(const char* name, const char* materialName, const char* materialKind,
                                     std::span<const VertexFormatEntry> format)
    : m_node(model::createRenderNode(model::ClassRegistry::instance())), m_material(new model::PropertiesSet()) {
    m_node->setName(name);
    // A null material name becomes the empty name rather than being assigned as a null pointer.
    m_material->name = materialName ? materialName : "";
    m_material->setMaterialName(materialKind);
    // Gives each format row an empty attribute with its component count, so the setters below
    // always find the attribute they write to.
    applyFormatTable(format, *m_material, m_vertices);
    m_node->setMaterial(m_material);
}

void FixedMaterialNode::setPositions(const ko::vector<float>& positions) {
    // Appends rather than replaces: two calls with 3 floats each leave 8 floats, two widened
    // vertices.
    widenPositions(positions, attribute(model::POSITION0).data.edit());
}

void FixedMaterialNode::setNormals(ko::vector<float> normals) {
    // Replaces NORMAL0 outright, moving the script's list in without a copy.
    attribute(model::NORMAL0).data = std::move(normals);
}

void FixedMaterialNode::setControlNode(Node* node) {
    m_node->setParent(0, node->getModelNode());
}

RenderNodeList FixedMaterialNode::getNodes() {
    RenderNodeList nodes;
    nodes.emplace_back(m_node);
    return nodes;
}

// Runs only the presence checks; it says nothing about lengths or values, which checkGeometry
// covers.
std::string FixedMaterialNode::checkInput(std::span<const VertexFormatEntry> checked, const char* emptyIndices) const {
    return checkFormatTable(checked, m_vertices, m_indices.values, emptyIndices);
}

std::string FixedMaterialNode::checkGeometry(std::span<const VertexFormatEntry> checked) const {
    GeometryValidator check;
    for (const VertexFormatEntry& row : checked) {
        // Rows are walked in table order, so POSITION0 must come before per-vertex rows for the
        // vertex count to be set when they are checked.
        const auto semantic = static_cast<std::uint32_t>(row.semantic);
        const model::VertexAttribute* attribute = m_vertices.find(semantic);
        if (!attribute) continue;  // checkInput has refused a builder without it
        const char* name = model::getVertexSemanticName(semantic);
        if (semantic == model::POSITION0)
            check.widenedPositions(name, attribute->data);
        else
            check.perVertex(name, attribute->data, row.components);
    }
    // Runs after the attributes, using the vertex count the positions set; an earlier problem
    // makes this do nothing.
    check.triangles(m_indices.values);
    if (!check.ok()) return check.problem();
    // The control-node check comes only after every geometry check holds, so a geometry problem is
    // reported first.
    if (!m_node->getParent(0)) {
        return fmt::format(model::texts::kControlNodeNotSet, m_node->getName().str());
    }
    return {};
}

void FixedMaterialNode::handOverGeometry() {
    // A save may have given the node a material of its own; the geometry
    // fits the builder's.
    m_node->setMaterial(m_material);
    // The node gets the vertices and indices as they stand in the builder at this moment.
    m_node->addGeometry(m_vertices, m_indices);
}

}  // namespace pykov
