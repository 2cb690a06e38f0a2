/*
 * Reduces the texture-coordinate sets of mesh vertices to those the material's channel table uses.
 * optimizeVertexChannels gives each mesh its own copy of the material, then works in order: sets
 * whose values match an earlier set within tolerance are merged into it, sets no channel refers to
 * are dropped, and the channel table's compaction map moves sets and format entries together. The
 * vertex stride is checked against the format's after the removal, after the move and at the end
 * of each mesh, and each of the first eight channel entries that names a set must find it in the
 * format.
 */
#include "model/utils/VertexChannels.h"

#include <cmath>
#include <utility>

#include "ko/Exception.h"
#include "model/RenderNode.h"
#include "model/Texts.h"

namespace model::utils {

namespace {

constexpr std::uint32_t NUM_TEXCOORD_SETS = TEXCOORD15 - TEXCOORD0 + 1;
// Channel entries past these are not checked against the vertices.
constexpr std::uint32_t NUM_VERIFIED_CHANNELS = 8;

bool isTexCoord(std::uint32_t semantic) noexcept { return semantic >= TEXCOORD0 && semantic <= TEXCOORD15; }

// Two sets match only with equal components and value counts and every value within
// TEXCOORD_MATCH_TOLERANCE; a NaN on either side fails the comparison and counts as a difference.
bool sameSet(const VertexAttribute& a, const VertexAttribute& b) noexcept {
    if (a.components != b.components || a.data.size() != b.data.size()) return false;
    for (std::size_t i = 0; i < a.data.size(); ++i) {
        if (!(std::fabs(a.data[i] - b.data[i]) <= TEXCOORD_MATCH_TOLERANCE)) return false;
    }
    return true;
}

void checkStride(const Vertices& vertices, const VertexFormat& format) {
    if (vertices.getStride() != format.getStride()) KO_THROW("Wrong vertex size.");
}

}  // namespace

std::uint32_t removeDuplicateTexCoords(Vertices& vertices, TexCoordChannels& channels) {
    TexCoordMap duplicates;
    ko::vector<Vertices::const_iterator> kept;
    for (auto it = vertices.begin(); it != vertices.end();) {
        if (!isTexCoord(it->first)) {
            ++it;
            continue;
        }
        // Compared with each kept set in iteration order; the first match wins. The later set is
        // then erased, and its semantic is mapped to the kept one for the channel remap.
        bool repeated = false;
        for (const Vertices::const_iterator& earlier : kept) {
            if (sameSet(it->second, earlier->second)) {
                duplicates[it->first] = earlier->first;
                repeated = true;
                break;
            }
        }
        if (repeated) {
            it = vertices.erase(it);
        } else {
            kept.push_back(it);
            ++it;
        }
    }
    channels.remap(duplicates);
    return static_cast<std::uint32_t>(duplicates.size());
}

void removeUnreferencedTexCoords(Vertices& vertices, VertexFormat& format, const TexCoordChannels& channels) {
    for (std::uint32_t n = 0; n < NUM_TEXCOORD_SETS; ++n) {
        const std::uint32_t semantic = TEXCOORD0 + n;
        // A set is removed only when the format holds it (a nonzero entry) and no channel entry
        // refers to its number.
        if (format[semantic] == 0 || channels.indexOf(n) != NO_TEXCOORD) continue;
        vertices.attributes().erase(static_cast<VertexSemantic>(semantic));
        format[semantic] = 0;
    }
    checkStride(vertices, format);
}

void applyTexCoordMap(const TexCoordMap& map, Vertices& vertices, VertexFormat& format) {
    // The format first, on a copy: every semantic is checked before the
    // vertices change.
    VertexFormat moved(format);
    // Example, a swap of TEXCOORD0 and TEXCOORD1: both entries are cleared, then TEXCOORD1 takes
    // the old entry of TEXCOORD0 and TEXCOORD0 the old entry of TEXCOORD1, each read from the
    // unchanged format.
    for (const auto& [from, to] : map) {
        moved[from] = 0;
        moved[to] = 0;
    }
    for (const auto& [from, to] : map) moved[to] = format[from];

    // The attributes move as map nodes, which allocates nothing: all sources
    // are taken out before any target is replaced, so sets can trade places.
    using Handle = Vertices::Map::node_type;
    ko::vector<std::pair<VertexSemantic, Handle>> sources;
    sources.reserve(map.size());
    Vertices::Map& attributes = vertices.attributes();
    for (const auto& [from, to] : map) {
        Handle source = attributes.extract(static_cast<VertexSemantic>(from));
        // A source the vertices lack yields an empty handle and is skipped; its target is still
        // erased below.
        if (source) sources.emplace_back(static_cast<VertexSemantic>(to), std::move(source));
    }
    for (const auto& entry : map) attributes.erase(static_cast<VertexSemantic>(entry.second));
    for (auto& [to, source] : sources) {
        source.key() = to;
        auto placed = attributes.insert(std::move(source));
        // Two sources mapped to one target: the later one holds it, as in the format.
        if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
    }
    format = moved;
    checkStride(vertices, format);
}

bool optimizeVertexChannels(RootNode& root, std::uint32_t& counter) {
    counter = 0;
    bool changed = false;
    for (const ObjectPtr<BaseMeshRenderNode>& mesh : root.getMeshRenderNodes()) {
        if (!mesh->getMaterial()) KO_THROW(texts::kMaterialNotSet);
        // The channel and format edits below change this copy, not the material object the mesh
        // held before.
        MaterialPtr material(new PropertiesSet(*mesh->getMaterial()));
        mesh->setMaterial(material);
        Vertices& vertices = mesh->getVertices();
        TexCoordChannels& channels = material->texCoordChannels;
        VertexFormat& format = material->vertexFormat;

        counter += removeDuplicateTexCoords(vertices, channels);
        vertices.getFormat(format);
        removeUnreferencedTexCoords(vertices, format, channels);
        changed = counter != 0;
        const TexCoordMap compaction = channels.makeCompactMap();
        if (!compaction.empty()) {
            applyTexCoordMap(compaction, vertices, format);
            changed = true;
        }

        // Only the first eight channel entries are checked: each one that names a set must find it
        // in the format, or the mesh throws.
        for (std::uint32_t i = 0; i < NUM_VERIFIED_CHANNELS; ++i) {
            const std::uint32_t n = channels[i];
            if (n != NO_TEXCOORD && format[TEXCOORD0 + n] == 0) KO_THROW("Empty texture channel");
        }
        checkStride(vertices, format);
    }
    return changed;
}

}  // namespace model::utils
