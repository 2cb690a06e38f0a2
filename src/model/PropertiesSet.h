#pragma once
// The material: names, blending, shadow and depth-bias flags, 19 texture
// slots, the vertex format and texture-coordinate channels of its meshes,
// uniforms (static and animated properties), and decal and billboard
// settings. Materials are counted but are not model objects: they are made
// with new and held through ko::Ptr<PropertiesSet> with the default deleter.

#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "ko/Shared.h"
#include "model/PropertyList.h"
#include "model/Texture.h"
#include "model/Vertices.h"

namespace io {
class IBinaryFileW;
}

namespace model {

class BaseMaterial : public ko::Shared {
public:
    BaseMaterial() = default;
    BaseMaterial(const BaseMaterial&) = default;
    BaseMaterial& operator=(const BaseMaterial&) = delete;
    ~BaseMaterial() override = default;

    ko::string name;            // written as "NAME"
    std::int32_t blending = 0;  // written as one byte
    PropertyList uniforms;      // filled with setProperty: names are unique
};

constexpr std::uint32_t NUM_TEXTURE_SLOTS = 19;

class PropertiesSet : public BaseMaterial {
public:
    PropertiesSet() = default;
    // Copies every field; the uniform list shares its property objects with
    // the source, and every texture slot gets the identity matrix.
    PropertiesSet(const PropertiesSet&) = default;
    PropertiesSet& operator=(const PropertiesSet&) = delete;
    ~PropertiesSet() override = default;

    PropertyList& getUniforms() noexcept { return uniforms; }
    const PropertyList& getUniforms() const noexcept { return uniforms; }
    void setCulling(std::uint8_t oneSidedFlag) noexcept { oneSided = oneSidedFlag; }
    void setMaterialName(const ko::string& kind);
    // Assigns the texture to the slot (name, settings and index; the slot's
    // matrix stays). A slot of 19 or more throws std::out_of_range.
    void setTexture(std::uint32_t slot, const Texture& texture);
    // The argument of every animated uniform that has one, in list order.
    void getArguments(std::function<void(std::uint32_t)> callback) const;

    // All written fields, the set texture slots and the uniforms (in any
    // order) are equal; oneSided takes no part.
    bool operator==(const PropertiesSet& other) const;

    // The material record. When slots 2 and 13 are both set, slot 2 is
    // emptied in the material itself before the textures are written.
    void write(io::IBinaryFileW& file);

    std::uint8_t depthBias = 0;    // written as u32 0 or 1
    std::uint8_t shadowFlag0 = 1;  // bit 0 of "SHADOWS"
    std::uint8_t shadowFlag2 = 0;  // bit 2 of "SHADOWS"
    std::uint8_t oneSided = 1;     // 0: the meshes get back faces on save
    ko::array<Texture, NUM_TEXTURE_SLOTS> textures;
    VertexFormat vertexFormat;
    TexCoordChannels texCoordChannels;
    ko::string materialName;  // the material kind, written as "MATERIAL_NAME"
    std::uint8_t decal = 0;
    std::uint8_t billboard = 0;
    std::uint32_t billboardParam1 = 0;
    std::uint32_t billboardParam2 = 6;
};

using MaterialPtr = ko::Ptr<PropertiesSet>;

}  // namespace model
