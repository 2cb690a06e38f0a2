#pragma once
// A read-only file of the operating system's file system whose whole
// content is loaded into memory on first use (smaller files).

#include <cstdint>

#include "kovfs/drivers/WinFileRaw.h"

namespace kovfs {

class WinFileRO : public WinFileRaw {
public:
    // Takes over fd, a regular file of `size` bytes positioned at 0.
    WinFileRO(int fd, OpenCounter* counter, const char* name, const char* source, const FileMeta* meta,
              std::uint64_t size);
    ~WinFileRO() override;

    std::uint64_t read(void* dst, std::uint64_t n) override;
    // Refused with an ALERT.
    std::uint64_t write(const void* src, std::uint64_t n) override;
    std::uint64_t tell() const override { return m_position; }
    bool seek(std::uint64_t position) override;
    std::uint64_t size() const override { return m_size; }
    // Loads the content once; a content that cannot be allocated reads as empty.
    BufferPtr<> get_buffer() override;
    void close() override;

private:
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
    BufferPtr<> m_content;
};

}  // namespace kovfs
