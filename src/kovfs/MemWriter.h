#pragma once
// A file that collects everything written to it in memory, appending at
// the end. Its owner constructs it in place; it is not pooled.

#include <cstdint>

#include "kovfs/IFile.h"
#include "kovfs/MemBuffer.h"

namespace kovfs {

class MemWriter : public IFile {
public:
    explicit MemWriter(const char* name = "kovfs::MemWriter");
    ~MemWriter() override = default;
    MemWriter(const MemWriter&) = delete;
    MemWriter& operator=(const MemWriter&) = delete;

    const char* name() const override { return m_name; }
    const char* source() const override { return ""; }
    std::uint64_t read(void*, std::uint64_t) override { return 0; }
    // Appends, whatever was asked of seek; returns n. A growth that cannot
    // be had is reported and ends in std::bad_alloc.
    std::uint64_t write(const void* src, std::uint64_t n) override;
    std::uint64_t tell() const override { return size(); }
    // There is no position: always false.
    bool seek(std::uint64_t) override { return false; }
    std::uint64_t size() const override { return m_buffer ? m_buffer->size() : 0; }
    BufferPtr<> get_buffer() override { return m_buffer; }
    // Lets go of the buffer; the object itself stays with its owner.
    void close() override { m_buffer.reset(); }
    bool get_meta_string(const char*, const char**) const override { return false; }
    bool get_meta_float(const char*, double*) const override { return false; }
    bool get_meta_int(const char*, std::int64_t*) const override { return false; }

private:
    static constexpr std::uint64_t kNameCapacity = 63;

    BufferPtr<MemBuffer> m_buffer;
    std::uint64_t m_nameLength;
    char m_name[kNameCapacity + 1];
};

}  // namespace kovfs
