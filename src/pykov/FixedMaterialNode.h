#pragma once
// What the render-node builders with a fixed material kind and vertex layout
// share (the colour, mirror and deck nodes): one "model::RenderNode" named
// when the builder is made, its material, and the script's indices and
// vertices, laid out by the builder's vertex-format table. The material is
// the model node's from construction on, so material settings reach the
// node at once; the geometry reaches it only when a build hands it over.
//
// A build first runs the checks every such builder shares (each row's
// attribute set, indices set), then the builder's own, then the geometry
// checks (positions in whole vertices, per-vertex lists of the length the
// vertex count needs, finite values, whole triangles naming existing
// vertices) and the control-node check; only then does it write anything.

#include <cstdint>
#include <span>
#include <string>

#include "ko/Allocator.h"
#include "model/PropertiesSet.h"
#include "model/RenderNode.h"
#include "model/Vertices.h"
#include "pykov/GeometryInput.h"
#include "pykov/IRenderNode.h"
#include "pykov/Node.h"

namespace pykov {

class FixedMaterialNode : public IRenderNode {
public:
    ~FixedMaterialNode() override = default;

    // Appends positions (x, y, z per vertex) to POSITION0, widened to four
    // components (an empty list appends nothing).
    void setPositions(const ko::vector<float>& positions);
    // NORMAL0 becomes normals (x, y, z per vertex).
    void setNormals(ko::vector<float> normals);
    // The model node hangs from node's model node (parent link 0, at once).
    void setControlNode(Node* node);

    // A one-element list holding the model node.
    RenderNodeList getNodes() override;

    const model::RenderNodePtr& getModelNode() const noexcept { return m_node; }
    const model::MaterialPtr& getMaterial() const noexcept { return m_material; }
    const model::Vertices& getVertices() const noexcept { return m_vertices; }
    const model::Indices& getIndices() const noexcept { return m_indices; }

protected:
    // A "model::RenderNode" named name (a null name gives ""), with a new
    // material named materialName of the kind materialKind; both the
    // material's vertex format and the vertex store get the rows of format.
    FixedMaterialNode(const char* name, const char* materialName, const char* materialKind,
                      std::span<const VertexFormatEntry> format);

    // The checks shared by the builders, over the rows of checked (the rows
    // the script fills): "Vetex attribute {} isn't set." for the first row
    // whose attribute holds nothing, then emptyIndices without indices.
    std::string checkInput(std::span<const VertexFormatEntry> checked, const char* emptyIndices) const;
    // The geometry checks over the rows of checked and the indices, then
    // "Control node isn't set. Node: <name>." without a control node; ""
    // when all hold.
    std::string checkGeometry(std::span<const VertexFormatEntry> checked) const;
    // The model node's material becomes the builder's again, and copies of
    // the vertex store and the indices its geometry, on its single link 0.
    void handOverGeometry();

    model::VertexAttribute& attribute(model::VertexSemantic semantic) { return m_vertices.attributes()[semantic]; }

    model::RenderNodePtr m_node;
    model::MaterialPtr m_material;
    model::Indices m_indices;
    model::Vertices m_vertices;
};

}  // namespace pykov
