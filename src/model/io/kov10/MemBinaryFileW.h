#pragma once
// The in-memory output of the generation-10 writer.
//
// Two things set it apart from an ordinary memory stream: a write inserts its
// bytes at the position (the bytes from the position on move back) instead
// of overwriting them, and a string write interns the string in a string
// pool and writes only its u32 index. The writer relies on both: the string
// table, complete only at the end, is inserted near the start of the file.
//
// The bytes are kept as blocks that never move (FileBytes): appending never
// copies what is already written, an insertion moves at most the tail of
// one block, and the finished bytes are handed over without a copy. A large
// produced payload (a vertex stream, an index list) written at the end is
// kept as its producer and made only when the bytes are put out: the data it
// reads (the model's geometry) must stay as it is until then.

#include <cstdint>

#include "ko/Allocator.h"
#include "ko/StringPool.h"
#include "kovfs/IBinaryFile.h"
#include "model/io/FileBytes.h"

namespace model {

class MemBinaryFileW : public io::IBinaryFileW {
public:
    MemBinaryFileW();
    MemBinaryFileW(const MemBinaryFileW&) = delete;
    MemBinaryFileW& operator=(const MemBinaryFileW&) = delete;
    ~MemBinaryFileW() override = default;

    bool is_open() const override { return true; }
    // Inserts the n bytes at the position and advances it by n; returns n.
    std::uint64_t write(const void* src, std::uint64_t n) override;
    // At the end, a payload of 64 KiB or more is kept as its producer and a
    // smaller one is made straight into the file's storage; elsewhere it is
    // made at once and inserted.
    std::uint64_t write_produced(const io::ByteProducer& producer) override;
    // A position beyond the end of the buffer throws ko::ExtException.
    void seek(std::uint64_t position) override;
    std::uint64_t tell() const override { return m_position; }
    const char* name() const override { return "buffer"; }
    // Writes the pool index of s (up to its first NUL) as a u32; equal texts
    // share one index, handed out from 0 in order of first use.
    std::uint64_t write_string(const ko::string& s) override;

    const FileBytes& bytes() const noexcept { return m_bytes; }
    // Hands the bytes over; the file is empty afterwards, at position 0
    // (its string pool stays).
    FileBytes takeBytes() noexcept;
    ko::StringPool& strings() noexcept { return m_strings; }
    const ko::StringPool& strings() const noexcept { return m_strings; }

private:
    FileBytes m_bytes;
    std::uint64_t m_position = 0;
    ko::StringPool m_strings;
};

}  // namespace model
