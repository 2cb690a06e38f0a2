#pragma once
// Mixing of values into a 64-bit hash, for hash keys made of several fields.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace model::utils {

// h with v mixed in; different orders of the same values give different hashes.
inline std::uint64_t mixIn(std::uint64_t h, std::uint64_t v) noexcept {
    h = (std::rotl(h, 23) ^ v) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

// h with each byte of data, then the size, mixed in.
inline std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = mixIn(h, p[i]);
    return mixIn(h, size);
}

}  // namespace model::utils
