#pragma once
// A block whose data is one texture sampled with its own texture coordinates
// (the ambient-occlusion, decal, aorms and normal-map blocks), with an
// optional shift filed as a uniform. Each such block is one kind: its type,
// its channel entry and texture slot, and the texts of its check.

#include <cstdint>

#include "pykov/BlockSteps.h"
#include "pykov/IBlock.h"
#include "pykov/PropertyFloat.h"

namespace pykov {

class TextureMapBlock : public IBlock {
public:
    BlockType getType() const override { return m_kind.type; }
    // The kind's noCoordinates text without coordinates, its noTexture text
    // without a texture name.
    std::string check() const override;
    // The coordinates as a TEXCOORD set under the kind's channel entry, the
    // texture in its slot, the shift under its uniform name.
    std::string apply(model::PropertiesSet& material, int& counter, const model::Indices& indices,
                      model::Vertices& vertices) override;
    void checkGeometry(GeometryValidator& check) const override;
    bool claimsTexCoordSet() const override { return true; }

protected:
    struct Kind {
        BlockType type;
        std::uint32_t channel;
        std::uint32_t slot;
        const char* noCoordinates;
        const char* noTexture;
        const char* coordinatesName;  // the coordinates as the geometry checks name them
        const char* shiftUniform;     // null for a kind without a shift
    };

    explicit TextureMapBlock(const Kind& kind) : m_kind(kind) {}

    void setMap(const char* name) { m_map.name = toText(name); }
    void setCoordinates(ko::vector<float> coordinates) { m_map.coordinates = std::move(coordinates); }
    // Shares the property that shift holds now; a later set on shift does not
    // change what the block holds.
    void setShift(PropertyFloat2* shift) { m_shift = shift->getProperty(); }
    const TextureMap& map() const noexcept { return m_map; }

private:
    Kind m_kind;
    TextureMap m_map;
    PropertyPtr m_shift;
};

}  // namespace pykov
