#pragma once
// A bone of a skinned mesh ("model::Bone"): a transform node that also holds
// its inverted base matrix.

#include "model/TransformNode.h"
#include "pykov/Node.h"
#include "pykov/ScriptMatrix.h"

namespace pykov {

class Bone : public Node {
public:
    explicit Bone(const char* name);
    // As Bone(name), then setMatrix(matrix).
    Bone(const char* name, const MatrixRows& matrix);
    ~Bone() override = default;

    // The script matrix becomes the local matrix, as Transform::setMatrix.
    void setMatrix(const MatrixRows& matrix);
    // The script matrix becomes the bone matrix of the bone interface.
    virtual void setInvertedBaseBoneMatrix(const MatrixRows& matrix);

    // A new reference to the model bone.
    model::ObjectPtr<model::Bone> getModelBone() const { return m_bone; }

private:
    model::ObjectPtr<model::Bone> m_bone;
};

}  // namespace pykov
