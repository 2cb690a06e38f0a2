#pragma once
// An output that appends every write to the bytes it holds (FileBytes): what
// is written is never copied again, and the bytes are handed over whole.

#include <cstdint>

#include "kovfs/IBinaryFile.h"
#include "model/io/FileBytes.h"

namespace model {

class FileBytesWriter final : public io::IBinaryFileW {
public:
    FileBytesWriter() = default;
    FileBytesWriter(const FileBytesWriter&) = delete;
    FileBytesWriter& operator=(const FileBytesWriter&) = delete;

    bool is_open() const override { return true; }
    // Appends the n bytes; returns n.
    std::uint64_t write(const void* src, std::uint64_t n) override;
    // Writing happens at the end only: any other position throws
    // ko::ExtException.
    void seek(std::uint64_t position) override;
    std::uint64_t tell() const override { return m_bytes.size(); }
    const char* name() const override { return "buffer"; }

    const FileBytes& bytes() const noexcept { return m_bytes; }
    // Hands the bytes over; the output is empty afterwards.
    FileBytes takeBytes() noexcept;

private:
    FileBytes m_bytes;
};

}  // namespace model
