#pragma once
// The bone block: skins the mesh to bones. Each vertex has four bone weights
// (COLOR1) and four bone indices, packed one byte each into the fourth
// component of its position; the PBR node makes a skin node whose links
// after the control node's are the block's bones, in list order.

#include <cstdint>
#include <string>
#include <vector>

#include "pykov/Bone.h"
#include "ko/CowVector.h"
#include "pykov/IBlock.h"

namespace pykov {

class BoneBlock : public IBlock {
public:
    BoneBlock() = default;

    void setBoneWeights(ko::vector<float> weights) { m_weights = std::move(weights); }
    void setBoneIndices(ko::vector<std::uint32_t> indices) { m_indices = std::move(indices); }
    // The names are kept for getBoneNames and the block's text only.
    void setBoneNames(const std::vector<std::string>& names);
    std::vector<std::string> getBoneNames() const;

    // The bones are held by plain pointer: whoever adds them keeps them alive
    // as long as the block.
    void clearBones() { m_bones.clear(); }
    void addBone(Bone& bone) { m_bones.push_back(&bone); }
    const ko::vector<Bone*>& getBones() const noexcept { return m_bones; }

    BlockType getType() const override { return BT_Bone; }
    // Weights and indices set, four indices per vertex, and every index
    // naming one of the block's bones (below their count, and at most 255,
    // the most one byte of the packing holds).
    std::string check() const override;
    // COLOR1 := the weights (four components); each vertex's fourth position
    // component := its four indices packed as b0 + 256 b1 + 65536 b2 +
    // 16777216 b3 (each taken mod 256), converted to float by value. A
    // vertex without a group of four indices throws std::out_of_range
    // "invalid vector subscript"; groups past the vertices are ignored.
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;
    void checkGeometry(GeometryValidator& check) const override;

private:
    ko::CowVector<float> m_weights;
    ko::vector<std::uint32_t> m_indices;
    ko::vector<std::string> m_names;
    ko::vector<Bone*> m_bones;
};

}  // namespace pykov
