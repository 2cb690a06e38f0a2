#pragma once
// The steps the material blocks share when they apply: claiming a
// texture-coordinate set, writing a vertex attribute, filling a texture slot.

#include <cstdint>

#include "ko/Allocator.h"
#include "ko/CowVector.h"
#include "model/Indices.h"
#include "model/PropertiesSet.h"
#include "model/Vertices.h"

namespace pykov {

// Claims TEXCOORDc, c being counter, for coordinates (two floats per
// vertex): the material's format gets 2 for it, the store's attribute
// shares the coordinates, channel entry `channel` becomes c, and
// counter advances. Sets past TEXCOORD15 (the semantics after it carry
// colours and bone data) throw std::out_of_range "ko::array: index out of
// range", and so does a channel past the table; nothing is written then.
void claimTexCoordSet(model::PropertiesSet& material, int& counter, model::Vertices& vertices,
                      std::uint32_t channel, const ko::CowVector<float>& coordinates);

// The material's format count of semantic := components, and the store's
// attribute of that semantic := values with that many components (a block's
// list is shared with the store, not copied).
void setVertexAttribute(model::PropertiesSet& material, model::Vertices& vertices, model::VertexSemantic semantic,
                        std::uint32_t components, ko::CowVector<float> values);

// The tangent and binormal attributes (three components each, in the
// material's format too) of the store's vertices, computed from their
// POSITION0 and NORMAL0, the given texture coordinates (two per vertex) and
// the triangles of indices. The coordinates and indices must fit the vertex
// count (std::invalid_argument otherwise, nothing written).
void applyTangentFrame(model::PropertiesSet& material, model::Vertices& vertices, const model::Indices& indices,
                       const ko::vector<float>& coordinates, model::VertexSemantic tangent,
                       model::VertexSemantic binormal);

// Texture slot := a texture of that name; an empty name leaves the slot unset.
void setTextureSlot(model::PropertiesSet& material, std::uint32_t slot, const ko::string& name);

// A text argument as a block stores it; null gives the empty text.
inline ko::string toText(const char* text) {
    return text ? ko::string(text) : ko::string();
}

// A texture of a block and the coordinates (u, v per vertex) it is sampled with.
struct TextureMap {
    ko::string name;
    ko::CowVector<float> coordinates;  // shared with the stores it is applied to

    // Claims the next texture-coordinate set for the coordinates under
    // channel entry `channel` (claimTexCoordSet), then fills the slot.
    void apply(model::PropertiesSet& material, int& counter, model::Vertices& vertices, std::uint32_t channel,
               std::uint32_t slot) const;
};

}  // namespace pykov
