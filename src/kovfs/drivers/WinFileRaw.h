#pragma once
// A file of the operating system's file system read and written through
// its descriptor: what files opened for rewriting or appending are.

#include <cstdint>

#include "ko/Allocator.h"
#include "kovfs/FileMeta.h"
#include "kovfs/IFile.h"
#include "kovfs/drivers/FilePool.h"
#include "kovfs/drivers/OpenCounter.h"

namespace kovfs {

class WinFileRaw : public IFile {
public:
    // Creates or truncates the file; null (logged) on failure.
    static WinFileRaw* create_rewrite(const char* path);
    // Opens or creates the file, positioned at its end; null (logged) on failure.
    static WinFileRaw* create_append(const char* path);

    const char* name() const override { return m_path.c_str(); }
    const char* source() const override { return m_source.c_str(); }
    // Reads and writes move every byte they can and return the count; a
    // failure is logged with the file's name.
    std::uint64_t read(void* dst, std::uint64_t n) override;
    std::uint64_t write(const void* src, std::uint64_t n) override;
    std::uint64_t tell() const override;
    bool seek(std::uint64_t position) override;
    std::uint64_t size() const override;
    BufferPtr<> get_buffer() override { return nullptr; }
    void close() override;
    bool get_meta_string(const char* key, const char** out) const override;
    bool get_meta_float(const char* key, double* out) const override;
    bool get_meta_int(const char* key, std::int64_t* out) const override;

    int descriptor() const noexcept { return m_fd; }

    // Takes over fd; the counter, when given, is decremented at close but not
    // incremented here.
    WinFileRaw(int fd, OpenCounter* counter, const char* path, const char* source, const FileMeta* meta);
    ~WinFileRaw() override;

protected:
    // Reads n bytes at offset (the descriptor's position when negative);
    // what the file does not deliver is zeros, never stale memory. A failure
    // is logged. Returns the count read.
    std::uint64_t read_logged(void* dst, std::uint64_t n, std::int64_t offset);

    int m_fd;
    OpenCounter* m_counter;
    ko::string m_path;
    ko::string m_source;
    const FileMeta* m_meta;
};

}  // namespace kovfs
