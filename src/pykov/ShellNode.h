#pragma once
// A shell mesh: position-only triangles ("model::ShellNode"). The script's
// positions and indices stay here until build writes copies of them into the
// model node, so later changes reach the model only through another build.

#include <cstdint>
#include <string>
#include <vector>

#include "model/Indices.h"
#include "model/ShellNode.h"
#include "model/Vertices.h"
#include "pykov/IShellNode.h"
#include "pykov/Node.h"

namespace pykov {

class ShellNode : public IShellNode {
public:
    // A "model::ShellNode" named name; no positions (an empty three-component
    // POSITION0) and no indices.
    explicit ShellNode(const char* name);

    // The POSITION0 floats, three per vertex, in order.
    void setPositions(const std::vector<float>& positions);
    // The triangle list's index values, in order.
    void setIndices(const std::vector<std::uint32_t>& indices);
    // The shell hangs from node's model node (parent link 0).
    void setControlNode(Node* node);

    // "Vetex attribute POSITION0 isn't set." without positions, else
    // "Indices aren't set." without indices, else the first problem the
    // shared geometry checks find (positions in whole finite vertices, a
    // triangle list of whole triangles naming existing vertices), else ""
    // once the model node holds copies of the positions and indices. A failed
    // build leaves the model node as it was.
    std::string build() override;
    model::ObjectPtr<model::BaseShellNode> getNode() const override;

    // The model node itself.
    model::ObjectPtr<model::ShellNode> getShellNode() const { return m_node; }

private:
    model::ObjectPtr<model::ShellNode> m_node;
    model::Indices m_indices;
    model::VertexFormat m_format;
    model::Vertices m_vertices;
};

}  // namespace pykov
