/*
 * Wraps a model transform node. The constructor creates it through Node by class name and keeps a
 * typed pointer to it; setMatrix writes the converted script matrix into that node.
 */
#include "pykov/Transform.h"

namespace pykov {

Transform::Transform(const char* name)
    : Node("model::TransformNode", name), m_transform(typed<model::TransformNode>()) {}

Transform::Transform(const char* name, const MatrixRows& matrix) : Transform(name) {
    setMatrix(matrix);
}

void Transform::setMatrix(const MatrixRows& matrix) {
    // toModelMatrix runs before the assignment, so when it throws the previous matrix stays in
    // place.
    m_transform->matrix = toModelMatrix(matrix);
}

}  // namespace pykov
