#pragma once
// The damage block: the textures shown where the surface is damaged (albedo
// and normal map, each with its own texture coordinates, and two masks), the
// tangent frame of the damage normal map (TANGENT1, BINORMAL1), and the
// damage argument: either one argument for the whole node, or a damage value
// per vertex by which the PBR node splits its mesh.

#include <cstdint>

#include "pykov/BlockSteps.h"
#include "pykov/IBlock.h"

namespace pykov {

class DamageBlock : public IBlock {
public:
    DamageBlock() = default;

    void setAlbedoMapUV(ko::vector<float> coordinates) { m_albedo.coordinates = std::move(coordinates); }
    void setNormalMapUV(ko::vector<float> coordinates) { m_normal.coordinates = std::move(coordinates); }
    void setPerVertexArguments(ko::vector<float> values) { m_perVertex = std::move(values); }
    void setAlbedoMap(const char* name) { m_albedo.name = toText(name); }
    void setNormalMap(const char* name) { m_normal.name = toText(name); }
    void setMask(const char* name) { m_mask = toText(name); }
    void setMaskRGBA(const char* name) { m_maskRGBA = toText(name); }
    void setArgument(std::int32_t argument) { m_argument = argument; }

    // -1 when not set; the PBR node gives it to its model node's first link.
    std::int32_t getArgument() const noexcept { return m_argument; }
    // The damage value of each vertex (its float truncated), empty when not set.
    const ko::vector<float>& getPerVertexArguments() const noexcept { return m_perVertex; }

    BlockType getType() const override { return BT_Damage; }
    std::string check() const override;
    // The albedo coordinates as a TEXCOORD set under channel entry 5, the
    // normal-map coordinates under entry 10; TANGENT1 and BINORMAL1 from the
    // normal-map coordinates (applyTangentFrame); COLOR2 := the per-vertex
    // values when there are any; texture slots 5, 10, 15 (mask) and 18
    // (RGBA mask).
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;
    // Also refuses an argument below -1.
    void checkGeometry(GeometryValidator& check) const override;
    bool claimsTexCoordSet() const override { return true; }

private:
    TextureMap m_albedo;
    TextureMap m_normal;
    ko::string m_mask;
    ko::string m_maskRGBA;
    ko::CowVector<float> m_perVertex;
    std::int32_t m_argument = -1;
};

}  // namespace pykov
