#pragma once
// The abstract binary output and input files of the model formats.

#include <cstdint>
#include <functional>

#include "ko/Allocator.h"
#include "kovfs/FileHelpers.h"

namespace io {

// Bytes made on request, in units of a fixed size: make(dst, first, count)
// stores units first to first + count - 1 at dst (count x unitSize bytes,
// any alignment). make does not throw, and makes the same bytes every time
// it is asked for the same units.
struct ByteProducer {
    std::uint64_t units = 0;
    std::uint64_t unitSize = 1;
    std::function<void(void* dst, std::uint64_t first, std::uint64_t count)> make;

    std::uint64_t size() const noexcept { return units * unitSize; }
};

class IBinaryFileW : public kovfs::FileHelpersW<IBinaryFileW> {
public:
    virtual ~IBinaryFileW() = default;

    virtual bool is_open() const = 0;
    // Writes n bytes at the current position; returns the count written.
    virtual std::uint64_t write(const void* src, std::uint64_t n) = 0;
    // Writes the bytes of producer as one write at the current position;
    // returns their count. By default they are made into a buffer and
    // written at once. A file may instead keep a copy of the producer and
    // make the bytes only when it puts them out: the data that make reads
    // must then stay as it is for as long as that file's bytes are in use
    // (such a file says so).
    virtual std::uint64_t write_produced(const ByteProducer& producer);
    virtual void seek(std::uint64_t position) = 0;
    virtual std::uint64_t tell() const = 0;
    // A name for messages.
    virtual const char* name() const = 0;
    // By default a u32 length (one write) followed by the bytes (a second
    // write, whose count is returned); no terminator. A string that does not
    // fit a u32 length throws ko::ExtException and writes nothing.
    virtual std::uint64_t write_string(const ko::string& s);
};

class IBinaryFileR : public kovfs::FileHelpersR<IBinaryFileR> {
public:
    virtual ~IBinaryFileR() = default;

    virtual bool is_open() const = 0;
    // Reads up to n bytes at the current position; returns the count read.
    virtual std::uint64_t read(void* dst, std::uint64_t n) = 0;
    virtual void seek(std::uint64_t position) = 0;
    virtual std::uint64_t tell() const = 0;
    virtual std::uint64_t size() const = 0;
    virtual const char* name() const = 0;
    // The next string of the input; valid until the next read.
    virtual const char* read_string() = 0;

    // Bytes left between the position and the end.
    std::uint64_t remaining() const {
        const std::uint64_t s = size(), t = tell();
        return t < s ? s - t : 0;
    }
};

}  // namespace io
