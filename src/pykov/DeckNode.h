#pragma once
// A deck surface: positions, normals, two sets of texture coordinates (the
// tiled maps' and the regular maps'), a triangle list and nine texture
// names, in a material of the kind "deck_material". The build computes a
// tangent and a binormal per vertex from the tiled coordinates.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pykov/FixedMaterialNode.h"

namespace pykov {

class DeckNode : public FixedMaterialNode {
public:
    // The material's texture channels 0, 1 and 2 sample TEXCOORD0 (the tiled
    // coordinates), 3, 4 and 7 TEXCOORD1 (the regular ones).
    DeckNode(const char* name, const char* materialName);
    ~DeckNode() override = default;

    // The triangle list becomes indices.
    void setIndices(const std::vector<std::uint32_t>& indices);
    // TEXCOORD0 (u, v per vertex) becomes coordinates.
    void setTiledUV(const std::vector<float>& coordinates);
    // TEXCOORD1 (u, v per vertex) becomes coordinates.
    void setRegularUV(const std::vector<float>& coordinates);

    // The texture names (a null name gives ""); the slot each goes to at build.
    void setBaseTiledMap(const char* name);     // slot 0, required
    void setNormalTiledMap(const char* name);   // slot 1, required
    void setAormsTiledMap(const char* name);    // slot 2, required
    void setBaseMap(const char* name);          // slot 3, required
    void setAormsMap(const char* name);         // slot 4, required
    void setRainMask(const char* name);         // slot 5
    void setDamageMask(const char* name);       // slot 6
    void setDamageMap(const char* name);        // slot 7
    void setDamageMaskRGBA(const char* name);   // slot 9

    // The blending of the material at build, when 0 to 3; another value
    // leaves the blending as it is.
    void setTransparentMode(std::int32_t mode) noexcept { m_transparentMode = mode; }
    // The decal number of the material at build.
    void setDecalId(std::uint8_t decal) noexcept { m_decal = decal; }
    // The link value (animation argument) of the model node at build; -1: none.
    void setArgument(std::int32_t argument) noexcept { m_argument = argument; }

    // The shared checks (TANGENT0 and BINORMAL0 are computed, not checked),
    // then "<texture> isn't set." for the first required texture missing,
    // an argument below -1, and the geometry and control-node checks. On
    // success computes the tangents and binormals, hands the geometry to
    // the model node and writes the textures, blending, decal number,
    // argument and material.
    std::string build() override;

    // The texture slot of each name, in the order the build writes them.
    enum Texture : std::uint8_t {
        BASE_TILED,
        NORMAL_TILED,
        AORMS_TILED,
        BASE,
        AORMS,
        DAMAGE_MASK,
        DAMAGE_MAP,
        DAMAGE_MASK_RGBA,
        RAIN_MASK,
        TEXTURE_COUNT
    };
    const std::string& getTextureName(Texture texture) const { return m_textures[texture]; }

private:
    std::array<std::string, TEXTURE_COUNT> m_textures;
    std::int32_t m_transparentMode = 0;
    std::uint8_t m_decal = 0;
    std::int32_t m_argument = -1;
};

}  // namespace pykov
