#pragma once
// Small builders of expected record bytes and geometry data for the tests.

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "ko/Allocator.h"
#include "kovfs/support/MemoryFiles.h"

namespace test {

inline Bytes u32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The IEEE 754 bytes of floats, as the raw writes put them out.
template <class Floats>
Bytes floatBytes(const Floats& f) {
    Bytes b(f.size() * sizeof(float));
    if (!b.empty()) std::memcpy(b.data(), f.data(), b.size());
    return b;
}

inline ko::vector<float> floats(std::initializer_list<float> v) { return ko::vector<float>(v.begin(), v.end()); }

}  // namespace test
