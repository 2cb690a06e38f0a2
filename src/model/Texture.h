#pragma once
// A texture slot of a material or light, and the table that says which set
// of texture coordinates (TEXCOORDn) each of the first 13 slots samples.

#include <array>
#include <cstdint>

#include "ko/Allocator.h"

namespace io {
class IBinaryFileW;
}

namespace model {

class Texture {
public:
    // Empty name, identity matrix, settings 2, 2, 10, 6, index -1.
    Texture() noexcept;
    explicit Texture(const char* name);
    // Copies the name (up to its first NUL), the settings and the index;
    // the matrix of the copy is the identity.
    Texture(const Texture& other);
    // Copies the settings, the index and the name; the matrix stays.
    Texture& operator=(const Texture& other);

    // Same name bytes, settings and index; matrix elements within 1e-5.
    bool operator==(const Texture& other) const noexcept;
    bool isSet() const noexcept { return !name.empty(); }

    // u32 index, the lower-cased name, four u32 settings, 16 f32.
    void write(io::IBinaryFileW& file) const;

    ko::string name;
    std::array<float, 16> matrix;  // row after row
    std::array<std::uint32_t, 4> settings{2, 2, 10, 6};
    std::int32_t index = -1;
};

// Semantic id to semantic id (TEXCOORDn is n + 4).
using TexCoordMap = ko::unordered_map<std::uint32_t, std::uint32_t>;

constexpr std::uint32_t NUM_TEXCOORD_CHANNELS = 13;
constexpr std::uint32_t NO_TEXCOORD = 0xFFFFFFFFu;

struct TexCoordChannels : ko::array<std::uint32_t, NUM_TEXCOORD_CHANNELS> {
    TexCoordChannels() noexcept { this->fill(NO_TEXCOORD); }

    bool operator==(const TexCoordChannels& other) const noexcept;
    // The first entry holding n, or 0xFFFFFFFF.
    std::uint32_t indexOf(std::uint32_t n) const noexcept;
    // True when no other entry holds entry i's value.
    bool isUnique(std::uint32_t i) const;
    // Rewrites every used entry whose TEXCOORD is a key of the map.
    void remap(const TexCoordMap& map);
    // Renumbers the used entries from 0 in order of first appearance and
    // returns the renumbering of their semantics.
    TexCoordMap makeCompactMap();
    // Clears the entries named by three TEXCOORD semantics and lists the
    // semantics that no entry uses any more.
    ko::vector<std::uint32_t> extractChannels(std::uint32_t key0, std::uint32_t key1, std::uint32_t key2);
    // u32 13, then the 13 entries.
    void write(io::IBinaryFileW& file) const;
};

}  // namespace model
