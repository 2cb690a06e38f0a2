/*
 * Collects a position-only triangle mesh and writes it to a model shell node. The constructor
 * fixes a triangle-list primitive type and a vertex format taken from kShellFormat. setPositions
 * and setIndices replace the held data. build tests that both are present, runs them through
 * GeometryValidator, and only then passes the format, vertices and indices to setGeometry.
 */
#include "pykov/ShellNode.h"

#include <fmt/format.h>

#include "model/ClassRegistry.h"
#include "model/Texts.h"
#include "pykov/GeometryValidator.h"

namespace pykov {

namespace {

// The attributes of a shell vertex: {components, semantic}.
struct ShellAttribute {
    std::uint8_t components;
    model::VertexSemantic semantic;
};
// This one table drives both the format set up in the constructor and the presence check in build,
// so adding an entry would make build require that attribute too.
constexpr ShellAttribute kShellFormat[] = {{3, model::POSITION0}};

}  // namespace

ShellNode::ShellNode(const char* name) : m_node(model::createShellNode(model::ClassRegistry::instance())) {
    if (m_node) m_node->setName(name);
    m_indices.type = model::PRIMITIVE_TRIANGLE_LIST;
    // The format is rebuilt from the table, and the vertex store gets the same format that build
    // later hands to setGeometry.
    m_format.clear();
    for (const ShellAttribute& a : kShellFormat) m_format[a.semantic] = a.components;
    m_vertices.setFormat(m_format);
}

void ShellNode::setPositions(const std::vector<float>& positions) {
    // Positions replace the attribute's data wholesale; nothing is appended.
    m_vertices.attributes()[model::POSITION0].data.assign(positions.begin(), positions.end());
}

void ShellNode::setIndices(const std::vector<std::uint32_t>& indices) {
    m_indices.values.assign(indices.begin(), indices.end());
}

void ShellNode::setControlNode(Node* node) {
    m_node->setParent(0, node->getModelNode());
}

std::string ShellNode::build() {
    for (const ShellAttribute& a : kShellFormat) {
        model::VertexAttribute& attribute = m_vertices.attributes()[a.semantic];
        if (attribute.data.empty())
            return fmt::format(model::texts::kVertexAttributeNotSet, model::getVertexSemanticName(a.semantic));
    }
    if (m_indices.values.empty()) return model::texts::kIndicesNotSet;
    GeometryValidator check;
    // Attributes are checked before triangles, and these checks run only after both presence tests
    // have passed.
    check.attributes(m_vertices).triangles(m_indices.values);
    // Any problem returns before setGeometry, so the model node keeps its previous geometry.
    if (!check.ok()) return check.problem();
    m_node->setGeometry(m_format, m_vertices, m_indices);
    return {};
}

model::ObjectPtr<model::BaseShellNode> ShellNode::getNode() const {
    return m_node;
}

}  // namespace pykov
