#pragma once
// A textured mirror surface: positions, normals and texture coordinates, a
// triangle list and one texture, in a material of the kind
// "mirror_material".

#include <cstdint>
#include <string>

#include "ko/Allocator.h"
#include "pykov/FixedMaterialNode.h"

namespace pykov {

class MirrorNode : public FixedMaterialNode {
public:
    // The material gets the uniform "color" (1, 0, 0); texture channel 0
    // samples TEXCOORD0.
    MirrorNode(const char* name, const char* materialName);
    ~MirrorNode() override = default;

    // TEXCOORD0 becomes coordinates (u, v per vertex).
    void setTextureCoordinates(ko::vector<float> coordinates);
    // The triangle list becomes indices.
    void setIndices(const std::vector<std::uint32_t>& indices);
    // The texture's file name (a null name gives "").
    void setTexture(const char* name);

    // The shared checks ("Indices are empty." without indices), then
    // "Texture aren't set." without a texture name; on success hands the
    // geometry to the model node and puts the texture in slot 0.
    std::string build() override;

    const std::string& getTexture() const noexcept { return m_texture; }

private:
    std::string m_texture;
};

}  // namespace pykov
