#pragma once
// A node with a fixed local matrix ("model::TransformNode").

#include "model/TransformNode.h"
#include "pykov/Node.h"
#include "pykov/ScriptMatrix.h"

namespace pykov {

class Transform : public Node {
public:
    explicit Transform(const char* name);
    // As Transform(name), then setMatrix(matrix).
    Transform(const char* name, const MatrixRows& matrix);
    ~Transform() override = default;

    // The script matrix (toModelMatrix) becomes the local matrix; a matrix
    // that toModelMatrix refuses leaves the node unchanged.
    void setMatrix(const MatrixRows& matrix);

private:
    model::ObjectPtr<model::TransformNode> m_transform;
};

}  // namespace pykov
