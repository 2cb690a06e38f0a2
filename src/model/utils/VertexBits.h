#pragma once
// Whole-vertex operations on the bits of interleaved vertices (s floats
// each): equality, a hash and a copy, spelled out word by word for the usual
// vertex sizes (the count is a compile-time constant), so that no loop or
// library routine of a run-time length runs per vertex.
//
// withStride(s, body) calls body with a Stride: Stride<S> for an s of 1 to
// kFixedStrides, Stride<0> (s read at run time) for any other.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace model::utils {

inline constexpr std::uint32_t kFixedStrides = 24;

template <std::uint32_t S>
struct Stride {
    std::uint32_t runtime;  // used when S is 0
    constexpr std::uint32_t size() const noexcept {
        if constexpr (S != 0) return S;
        else return runtime;
    }
};

namespace detail {
template <class Body, std::uint32_t S = 1>
decltype(auto) strideSwitch(std::uint32_t s, Body&& body) {
    if constexpr (S > kFixedStrides) {
        return body(Stride<0>{s});
    } else {
        if (s == S) return body(Stride<S>{S});
        return strideSwitch<Body, S + 1>(s, static_cast<Body&&>(body));
    }
}
}  // namespace detail

template <class Body>
decltype(auto) withStride(std::uint32_t s, Body&& body) {
    return detail::strideSwitch(s, static_cast<Body&&>(body));
}

// Reads float i of p as its bits.
inline std::uint32_t floatBits(const float* p, std::uint32_t i) noexcept {
    std::uint32_t w;
    std::memcpy(&w, p + i, sizeof w);
    return w;
}

// Unrelated odd multipliers of the hash words, one per word, so that no
// small combination of them adds up to zero.
inline constexpr std::uint64_t hashMultiplier(std::uint32_t i) noexcept {
    std::uint64_t z = 0x9E3779B97F4A7C15ull * (i + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) | 1u;
}

// Scrambles every bit of h into every other.
inline std::uint64_t finishHash(std::uint64_t h) noexcept {
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

// Word w of the hash: floats 2w and 2w + 1 (the last alone when s is odd).
inline std::uint64_t hashWord(const float* p, std::uint32_t w, std::uint32_t s) noexcept {
    const std::uint64_t low = floatBits(p, 2 * w);
    return 2 * w + 1 < s ? low | std::uint64_t(floatBits(p, 2 * w + 1)) << 32 : low;
}

// Whether a and b hold the same bits.
template <std::uint32_t S>
inline bool sameBits(const float* a, const float* b, Stride<S> stride) noexcept {
    if constexpr (S != 0) {
        return [&]<std::uint32_t... I>(std::integer_sequence<std::uint32_t, I...>) {
            return ((floatBits(a, I) ^ floatBits(b, I)) | ...) == 0;
        }(std::make_integer_sequence<std::uint32_t, S>{});
    } else {
        std::uint32_t differ = 0;
        for (std::uint32_t i = 0; i < stride.size(); ++i) differ |= floatBits(a, i) ^ floatBits(b, i);
        return differ == 0;
    }
}

// A hash of the bits of p: the words' products with their multipliers are
// independent of each other, so they overlap in the processor.
template <std::uint32_t S>
inline std::uint64_t hashBits(const float* p, Stride<S> stride) noexcept {
    if constexpr (S != 0) {
        return [&]<std::uint32_t... W>(std::integer_sequence<std::uint32_t, W...>) {
            return finishHash((S + ... + (hashWord(p, W, S) * std::integral_constant<std::uint64_t, hashMultiplier(W)>::value)));
        }(std::make_integer_sequence<std::uint32_t, (S + 1) / 2>{});
    } else {
        const std::uint32_t s = stride.size();
        std::uint64_t h = s;
        for (std::uint32_t w = 0; 2 * w < s; ++w) h += hashWord(p, w, s) * hashMultiplier(w);
        return finishHash(h);
    }
}

// Copies the bits of src to dst (not overlapping).
template <std::uint32_t S>
inline void copyBits(float* dst, const float* src, Stride<S> stride) noexcept {
    if constexpr (S != 0) {
        std::memcpy(dst, src, S * sizeof(float));
    } else {
        for (std::uint32_t i = 0; i < stride.size(); ++i) std::memcpy(dst + i, src + i, sizeof(float));
    }
}

}  // namespace model::utils
