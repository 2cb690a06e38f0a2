/*
 * Texture slots and the per-slot TEXCOORD table: construction, comparison, binary writing and
 * renumbering of coordinate sets. Table entries hold coordinate-set numbers n, while TexCoordMap
 * keys and values are semantic ids n + 4. So remap, makeCompactMap and extractChannels add or
 * subtract 4 at each crossing, and each of them skips the NO_TEXCOORD entries that mark an unused
 * slot.
 */
#include "model/Texture.h"

#include <cmath>
#include <cstring>

#include "ko/String.h"
#include "kovfs/IBinaryFile.h"

namespace model {

namespace {

constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

Texture::Texture() noexcept : matrix(kIdentity) {}

// A null name gives the empty name, so isSet is false.
Texture::Texture(const char* n) : name(n ? n : ""), matrix(kIdentity) {}

Texture::Texture(const Texture& other)
    : name(other.name.c_str()), matrix(kIdentity), settings(other.settings), index(other.index) {}

Texture& Texture::operator=(const Texture& other) {
    settings = other.settings;
    index = other.index;
    if (this != &other) name = other.name;
    return *this;
}

bool Texture::operator==(const Texture& other) const noexcept {
    // Sizes are compared first, so memcmp never reads past the end of the shorter name.
    if (name.size() != other.name.size() || std::memcmp(name.data(), other.name.data(), name.size()) != 0)
        return false;
    if (settings != other.settings || index != other.index) return false;
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        // A NaN makes the comparison false.
        if (!(std::fabs(matrix[i] - other.matrix[i]) <= 1e-5f)) return false;
    }
    return true;
}

void Texture::write(io::IBinaryFileW& file) const {
    file.write_u32(static_cast<std::uint32_t>(index));
    // Stored as given; the record carries the lower-cased name.
    file.write_string(ko::toLowerUtf8(std::string_view(name.c_str())));
    for (std::uint32_t s : settings) file.write_u32(s);
    file.write_raw64(matrix);
}

bool TexCoordChannels::operator==(const TexCoordChannels& other) const noexcept {
    return std::memcmp(this->data(), other.data(), sizeof(std::uint32_t) * NUM_TEXCOORD_CHANNELS) == 0;
}

std::uint32_t TexCoordChannels::indexOf(std::uint32_t n) const noexcept {
    for (std::uint32_t i = 0; i < NUM_TEXCOORD_CHANNELS; ++i) {
        if (this->data()[i] == n) return i;
    }
    return NO_TEXCOORD;
}

bool TexCoordChannels::isUnique(std::uint32_t i) const {
    const std::uint32_t value = (*this)[i];
    for (std::uint32_t k = 0; k < NUM_TEXCOORD_CHANNELS; ++k) {
        if (k != i && this->data()[k] == value) return false;
    }
    return true;
}

void TexCoordChannels::remap(const TexCoordMap& map) {
    for (std::uint32_t& v : *this) {
        if (v == NO_TEXCOORD) continue;
        // Entries are numbers n, but map keys are semantics n + 4: entry 2 looks up key 6, and if
        // 6 maps to 4 the entry becomes 0.
        auto it = map.find(v + 4);
        if (it != map.end()) v = it->second - 4;
    }
}

TexCoordMap TexCoordChannels::makeCompactMap() {
    TexCoordMap map;
    std::uint32_t next = 0;
    for (std::uint32_t v : *this) {
        if (v == NO_TEXCOORD) continue;
        // Only the first sighting of a value takes the next number. Entries 3, unused, 1, 3 give
        // the map 7 to 4 and 5 to 5, and remap then rewrites the entries to 0, unused, 1, 0.
        if (map.emplace(v + 4, next + 4).second) ++next;
    }
    remap(map);
    return map;
}

ko::vector<std::uint32_t> TexCoordChannels::extractChannels(std::uint32_t key0, std::uint32_t key1,
                                                            std::uint32_t key2) {
    ko::vector<std::uint32_t> freed;
    for (std::uint32_t key : {key0, key1, key2}) {
        // Keys below 4 wrap to a negative index and are skipped, so they name no channel.
        const std::int32_t i = static_cast<std::int32_t>(key - 4);
        if (i < 0) continue;
        std::uint32_t& entry = (*this)[static_cast<std::uint32_t>(i)];
        if (entry == NO_TEXCOORD) continue;
        // Uniqueness is tested before the entry is cleared, and entries cleared by earlier keys no
        // longer count. If two keys name entries that both hold 2, the first entry is cleared
        // without being reported, and the second then reports semantic 6.
        if (isUnique(static_cast<std::uint32_t>(i))) freed.push_back(entry + 4);
        entry = NO_TEXCOORD;
    }
    return freed;
}

void TexCoordChannels::write(io::IBinaryFileW& file) const {
    file.write_u32(NUM_TEXCOORD_CHANNELS);
    for (std::uint32_t v : *this) file.write_u32(v);
}

}  // namespace model
