/*
 * Builds a deck node: the script fills positions, normals, two coordinate sets, indices and nine
 * texture names, and build checks them, computes tangents and binormals from the tiled
 * coordinates, hands the geometry over, then writes textures, blending, decal number and argument
 * into the material and model node. A texture table pairs each Texture value with its slot and,
 * for required textures, the problem text.
 */
#include "pykov/DeckNode.h"

#include "model/Texts.h"
#include "model/utils/TangentFrames.h"
#include "pykov/GeometryValidator.h"

namespace pykov {

namespace {

// The material's full vertex format; TANGENT0 and BINORMAL0 are in it but filled by build, which
// is why the checks use kDeckInput.
constexpr VertexFormatEntry kDeckFormat[] = {{4, model::POSITION0}, {3, model::NORMAL0}, {3, model::TANGENT0},
                                             {3, model::BINORMAL0}, {2, model::TEXCOORD0}, {2, model::TEXCOORD1}};
// The rows the script fills: the tangents and binormals are the build's.
constexpr VertexFormatEntry kDeckInput[] = {
    {4, model::POSITION0}, {3, model::NORMAL0}, {2, model::TEXCOORD0}, {2, model::TEXCOORD1}};

// Rows of kDeckTextures follow the Texture enum, not slot order: RAIN_MASK is last yet goes to
// slot 5, and slots 6, 7 and 9 hold the damage textures.
struct DeckTexture {
    std::uint32_t slot;
    // The problem text when the texture is required and missing, else null.
    const char* missing;
};
// By DeckNode::Texture.
constexpr DeckTexture kDeckTextures[DeckNode::TEXTURE_COUNT] = {
    {0, "baseTiledMap isn't set."}, {1, "normalTiledMap isn't set."}, {2, "aormsTiledMap isn't set."},
    {3, "baseMap isn't set."},      {4, "aormsMap isn't set."},       {6, nullptr},
    {7, nullptr},                   {9, nullptr},                     {5, nullptr},
};

}  // namespace

DeckNode::DeckNode(const char* name, const char* materialName)
    : FixedMaterialNode(name, materialName, "deck_material", kDeckFormat) {
    model::TexCoordChannels& channels = m_material->texCoordChannels;
    // Entries 0 to 2 use coordinate set 0 and entries 3, 4 and 7 use set 1; the other entries are
    // not set here.
    channels[0] = channels[1] = channels[2] = 0;
    channels[3] = channels[4] = channels[7] = 1;
}

void DeckNode::setIndices(const std::vector<std::uint32_t>& indices) {
    m_indices.values.assign(indices.begin(), indices.end());
}

void DeckNode::setTiledUV(const std::vector<float>& coordinates) {
    attribute(model::TEXCOORD0).data.assign(coordinates.begin(), coordinates.end());
}

void DeckNode::setRegularUV(const std::vector<float>& coordinates) {
    attribute(model::TEXCOORD1).data.assign(coordinates.begin(), coordinates.end());
}

void DeckNode::setBaseTiledMap(const char* name) { m_textures[BASE_TILED] = name ? name : ""; }
void DeckNode::setNormalTiledMap(const char* name) { m_textures[NORMAL_TILED] = name ? name : ""; }
void DeckNode::setAormsTiledMap(const char* name) { m_textures[AORMS_TILED] = name ? name : ""; }
void DeckNode::setBaseMap(const char* name) { m_textures[BASE] = name ? name : ""; }
void DeckNode::setAormsMap(const char* name) { m_textures[AORMS] = name ? name : ""; }
void DeckNode::setRainMask(const char* name) { m_textures[RAIN_MASK] = name ? name : ""; }
void DeckNode::setDamageMask(const char* name) { m_textures[DAMAGE_MASK] = name ? name : ""; }
void DeckNode::setDamageMap(const char* name) { m_textures[DAMAGE_MAP] = name ? name : ""; }
void DeckNode::setDamageMaskRGBA(const char* name) { m_textures[DAMAGE_MASK_RGBA] = name ? name : ""; }

std::string DeckNode::build() {
    std::string problem = checkInput(kDeckInput, model::texts::kIndicesNotSet);
    // Stops at the first required texture left empty; rows with a null text are optional.
    for (std::uint32_t t = 0; problem.empty() && t < TEXTURE_COUNT; ++t) {
        if (kDeckTextures[t].missing && m_textures[t].empty()) problem = kDeckTextures[t].missing;
    }
    if (problem.empty()) problem = GeometryValidator().notBelowMinusOne("Argument", m_argument).problem();
    if (problem.empty()) problem = checkGeometry(kDeckInput);
    if (!problem.empty()) return problem;

    // Checked: whole vertices, normals and tiled coordinates for each, and
    // whole triangles of existing vertices.
    const ko::vector<float>& positions = attribute(model::POSITION0).data;
    const auto vertexCount = static_cast<std::uint32_t>(positions.size() / 4);
    const auto triangleCount = static_cast<std::uint32_t>(m_indices.values.size() / 3);
    // Three floats per vertex, matching the TANGENT0 and BINORMAL0 widths in kDeckFormat.
    ko::vector<float> tangents(std::size_t(vertexCount) * 3, 0.0f);
    ko::vector<float> binormals(std::size_t(vertexCount) * 3, 0.0f);
    model::utils::calcTangentsAndBinormals(vertexCount, 4, triangleCount, positions, attribute(model::NORMAL0).data,
                                           attribute(model::TEXCOORD0).data, m_indices.values, tangents, binormals);
    attribute(model::TANGENT0).data = std::move(tangents);
    attribute(model::BINORMAL0).data = std::move(binormals);
    // Comes after the tangent and binormal rows are filled, so the model node receives them.
    handOverGeometry();

    // Every slot in the table is written, including optional textures never set.
    for (std::uint32_t t = 0; t < TEXTURE_COUNT; ++t)
        m_material->setTexture(kDeckTextures[t].slot, model::Texture(m_textures[t].c_str()));
    if (m_transparentMode >= 0 && m_transparentMode <= 3) m_material->blending = m_transparentMode;
    m_material->decal = m_decal;
    // Writes the argument to link 0 even when it is -1.
    m_node->setLinkValue(0, m_argument);
    return {};
}

}  // namespace pykov
