/*
 * Wraps a model::Bone node: each script matrix goes through toModelMatrix and is written either as
 * the local matrix or through setBoneMatrix.
 */
#include "pykov/Bone.h"

namespace pykov {

Bone::Bone(const char* name) : Node("model::Bone", name), m_bone(typed<model::Bone>()) {}

Bone::Bone(const char* name, const MatrixRows& matrix) : Bone(name) {
    setMatrix(matrix);
}

void Bone::setMatrix(const MatrixRows& matrix) {
    m_bone->matrix = toModelMatrix(matrix);
}

void Bone::setInvertedBaseBoneMatrix(const MatrixRows& matrix) {
    m_bone->setBoneMatrix(toModelMatrix(matrix));
}

}  // namespace pykov
