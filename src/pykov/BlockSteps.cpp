/*
 * Shared steps that blocks use while applying to a material. setVertexAttribute records an
 * attribute's width in the vertex format and stores its data. claimTexCoordSet takes the next
 * TEXCOORD set, counted by counter, and maps a channel entry to it. applyTangentFrame derives
 * tangents and binormals from positions, normals and coordinates. TextureMap::apply pairs a
 * coordinate set with a texture slot.
 */
#include "pykov/BlockSteps.h"

#include <stdexcept>

#include "model/Texture.h"
#include "model/utils/TangentFrames.h"

namespace pykov {

void claimTexCoordSet(model::PropertiesSet& material, int& counter, model::Vertices& vertices,
                      std::uint32_t channel, const ko::CowVector<float>& coordinates) {
    // Both bounds are checked before anything is written, so a failure changes neither the
    // material nor the vertices.
    if (counter < 0 || counter > static_cast<int>(model::TEXCOORD15 - model::TEXCOORD0) ||
        channel >= model::NUM_TEXCOORD_CHANNELS)
        throw std::out_of_range("ko::array: index out of range");
    const auto set = static_cast<std::uint32_t>(counter);
    setVertexAttribute(material, vertices, static_cast<model::VertexSemantic>(model::TEXCOORD0 + set), 2,
                       coordinates);
    material.texCoordChannels[channel] = set;
    // Advanced only after success, so blocks applied in order take sets 0, 1, 2, and so on.
    ++counter;
}

void setVertexAttribute(model::PropertiesSet& material, model::Vertices& vertices, model::VertexSemantic semantic,
                        std::uint32_t components, ko::CowVector<float> values) {
    material.vertexFormat[semantic] = static_cast<std::uint8_t>(components);
    model::VertexAttribute& attribute = vertices.attributes()[semantic];
    attribute.data = std::move(values);
    attribute.components = components;
}

void applyTangentFrame(model::PropertiesSet& material, model::Vertices& vertices, const model::Indices& indices,
                       const ko::vector<float>& coordinates, model::VertexSemantic tangent,
                       model::VertexSemantic binormal) {
    const auto count = static_cast<std::uint32_t>(vertices.getNumVertices());
    const model::VertexAttribute& positions = vertices.getAttribute(model::POSITION0);
    const model::VertexAttribute& normals = vertices.getAttribute(model::NORMAL0);
    // Zero-filled outputs of three floats per vertex, sized before calcTangentsAndBinormals fills
    // them.
    ko::vector<float> tangents(static_cast<std::size_t>(count) * 3, 0.0f);
    ko::vector<float> binormals(tangents.size(), 0.0f);
    // The indices are read as a triangle list: 9 values give 3 triangles, and a trailing 1 or 2
    // values are left out.
    model::utils::calcTangentsAndBinormals(count, positions.components,
                                           static_cast<std::uint32_t>(indices.values.size() / 3), positions.data,
                                           normals.data, coordinates, indices.values, tangents, binormals);
    setVertexAttribute(material, vertices, tangent, 3, std::move(tangents));
    setVertexAttribute(material, vertices, binormal, 3, std::move(binormals));
}

void setTextureSlot(model::PropertiesSet& material, std::uint32_t slot, const ko::string& name) {
    material.setTexture(slot, model::Texture(name.c_str()));
}

void TextureMap::apply(model::PropertiesSet& material, int& counter, model::Vertices& vertices,
                       std::uint32_t channel, std::uint32_t slot) const {
    claimTexCoordSet(material, counter, vertices, channel, coordinates);
    setTextureSlot(material, slot, name);
}

}  // namespace pykov
