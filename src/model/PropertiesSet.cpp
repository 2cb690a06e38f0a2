/*
 * Compares and writes materials. operator== checks the written fields, only the texture slots that
 * are set, and the uniforms in any order. write emits a field count, then each field as a tag
 * string followed by its value, adding BILLBOARD and DECAL only when they are nonzero. write also
 * changes the material (slot 2 is emptied when slot 13 is set), so a material can compare
 * differently after it has been written.
 */
#include "model/PropertiesSet.h"

#include <cstring>

#include "kovfs/IBinaryFile.h"

namespace model {

namespace {

// Size first, then bytes; with size 0, memcmp compares nothing and the strings are equal.
bool sameBytes(const ko::string& a, const ko::string& b) noexcept {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

void writeTag(io::IBinaryFileW& file, const char* tag) { file.write_string(ko::string(tag)); }

}  // namespace

void PropertiesSet::setMaterialName(const ko::string& kind) {
    // The address check skips assigning the string onto itself.
    if (&kind != &materialName) materialName = kind;
}

void PropertiesSet::setTexture(std::uint32_t slot, const Texture& texture) { textures[slot] = texture; }

void PropertiesSet::getArguments(std::function<void(std::uint32_t)> callback) const {
    uniforms.getArguments(std::move(callback));
}

bool PropertiesSet::operator==(const PropertiesSet& other) const {
    if (!sameBytes(name, other.name)) return false;
    if (blending != other.blending) return false;
    if (!(vertexFormat == other.vertexFormat)) return false;
    if (!(texCoordChannels == other.texCoordChannels)) return false;
    if (!sameBytes(materialName, other.materialName)) return false;
    if (depthBias != other.depthBias || shadowFlag0 != other.shadowFlag0 || shadowFlag2 != other.shadowFlag2)
        return false;
    if (decal != other.decal || billboard != other.billboard || billboardParam1 != other.billboardParam1 ||
        billboardParam2 != other.billboardParam2)
        return false;
    // Only set slots are compared: the contents of a slot unset on both sides never matter, and a
    // slot set on one side only makes the materials unequal.
    for (std::uint32_t slot = 0; slot < NUM_TEXTURE_SLOTS; ++slot) {
        const Texture& a = textures[slot];
        const Texture& b = other.textures[slot];
        if (a.isSet() != b.isSet()) return false;
        if (a.isSet() && !(a == b)) return false;
    }
    return PropertyList::equalProperties(uniforms, other.uniforms);
}

// Ten fields are always written; with billboard and decal both nonzero the count is 12.
void PropertiesSet::write(io::IBinaryFileW& file) {
    // The field count is known before anything is written.
    file.write_u32(10 + (billboard != 0 ? 1 : 0) + (decal != 0 ? 1 : 0));

    writeTag(file, "BLENDING");
    file.write_u8(static_cast<std::uint32_t>(blending));
    writeTag(file, "DEPTH_BIAS");
    // Any nonzero depthBias is written as 1.
    file.write_u32(depthBias != 0 ? 1 : 0);
    writeTag(file, "VERTEX_FORMAT");
    vertexFormat.write(file);
    writeTag(file, "TEXTURE_COORDINATES_CHANNELS");
    texCoordChannels.write(file);
    writeTag(file, "MATERIAL_NAME");
    file.write_string(materialName);
    writeTag(file, "NAME");
    file.write_string(name);
    writeTag(file, "SHADOWS");
    // shadowFlag0 = 1 and shadowFlag2 = 3 give 1 | 4 = 5.
    file.write_u8((shadowFlag0 != 0 ? 1 : 0) | (shadowFlag2 != 0 ? 4 : 0));

    // Slot 13 takes the place of slot 2; the material keeps the change.
    if (textures[2].isSet() && textures[13].isSet()) textures[2].name.clear();

    // The set slots are counted first because their number precedes them; with slots 0 and 13 set
    // this writes 2, then 0 and its texture, then 13 and its texture.
    std::uint32_t setSlots = 0;
    for (std::uint32_t slot = 0; slot < NUM_TEXTURE_SLOTS; ++slot) setSlots += textures[slot].isSet() ? 1 : 0;
    writeTag(file, "TEXTURES");
    file.write_u32(setSlots);
    for (std::uint32_t slot = 0; slot < NUM_TEXTURE_SLOTS; ++slot) {
        if (!textures[slot].isSet()) continue;
        file.write_u32(slot);
        textures[slot].write(file);
    }

    writeTag(file, "UNIFORMS");
    uniforms.writeStatic(file);
    writeTag(file, "ANIMATED_UNIFORMS");
    uniforms.writeAnimated(file);

    // Written only when nonzero, so the record matches the count written at the top.
    if (billboard != 0) {
        writeTag(file, "BILLBOARD");
        file.write_u8(billboardParam1);
        file.write_u8(billboardParam2);
    }
    if (decal != 0) {
        writeTag(file, "DECAL");
        file.write_u8(decal);
    }
}

}  // namespace model
