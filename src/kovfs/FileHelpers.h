#pragma once
// Typed little-endian writers and readers mixed into file classes.
//
// The mix-ins hold no state: each typed operation turns one value into bytes
// (or bytes into one value) and makes exactly one call of the file's raw
// write(const void*, u64) -> u64 or read(void*, u64) -> u64.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace kovfs {

// Floats, doubles and raw blocks are passed as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the file formats need a little-endian host");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "the file formats need IEEE 754 floating point");

template <class File>
class FileHelpersW {
public:
    std::uint64_t write_u8(std::uint64_t v) {
        const std::uint8_t b[1] = {static_cast<std::uint8_t>(v)};
        return file().write(b, 1);
    }
    std::uint64_t write_u16(std::uint64_t v) { return writeLE<2>(v); }
    std::uint64_t write_u32(std::uint64_t v) { return writeLE<4>(v); }
    std::uint64_t write_u64(std::uint64_t v) { return writeLE<8>(v); }
    std::uint64_t write_float(float v) { return file().write(&v, sizeof v); }
    std::uint64_t write_double(double v) { return file().write(&v, sizeof v); }

    template <class T>
    std::uint64_t write_raw8(const T& v) { return writeRaw<8>(v); }
    template <class T>
    std::uint64_t write_raw12(const T& v) { return writeRaw<12>(v); }
    template <class T>
    std::uint64_t write_raw16(const T& v) { return writeRaw<16>(v); }
    template <class T>
    std::uint64_t write_raw24(const T& v) { return writeRaw<24>(v); }
    template <class T>
    std::uint64_t write_raw32(const T& v) { return writeRaw<32>(v); }
    template <class T>
    std::uint64_t write_raw64(const T& v) { return writeRaw<64>(v); }
    template <class T>
    std::uint64_t write_raw128(const T& v) { return writeRaw<128>(v); }

private:
    File& file() { return static_cast<File&>(*this); }

    template <int N>
    std::uint64_t writeLE(std::uint64_t v) {
        std::uint8_t b[N];
        for (int i = 0; i < N; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        return file().write(b, N);
    }
    template <std::size_t N, class T>
    std::uint64_t writeRaw(const T& v) {
        static_assert(sizeof(T) == N, "raw block of the wrong size");
        return file().write(&v, N);
    }
};

// Each reader zeroes its staging bytes first, so a short read yields zeros in
// the bytes the input did not deliver.
template <class File>
class FileHelpersR {
public:
    std::uint8_t read_u8() { return static_cast<std::uint8_t>(readLE<1>()); }
    std::uint16_t read_u16() { return static_cast<std::uint16_t>(readLE<2>()); }
    std::uint32_t read_u32() { return static_cast<std::uint32_t>(readLE<4>()); }
    float read_float() {
        float v = 0.0f;
        file().read(&v, sizeof v);
        return v;
    }
    double read_double() {
        double v = 0.0;
        file().read(&v, sizeof v);
        return v;
    }

    template <class T>
    T& read_raw8(T& v) { return readRaw<8>(v); }
    template <class T>
    T& read_raw12(T& v) { return readRaw<12>(v); }
    template <class T>
    T& read_raw16(T& v) { return readRaw<16>(v); }

private:
    File& file() { return static_cast<File&>(*this); }

    template <int N>
    std::uint64_t readLE() {
        std::uint8_t b[N] = {};
        file().read(b, N);
        std::uint64_t v = 0;
        for (int i = 0; i < N; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
        return v;
    }
    template <std::size_t N, class T>
    T& readRaw(T& v) {
        static_assert(sizeof(T) == N, "raw block of the wrong size");
        std::memset(static_cast<void*>(&v), 0, N);
        file().read(&v, N);
        return v;
    }
};

}  // namespace kovfs
