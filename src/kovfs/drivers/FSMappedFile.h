#pragma once
// A read-only file served from a memory mapping of the whole file (larger
// files).

#include <cstdint>

#include "ko/Allocator.h"
#include "kovfs/FileMeta.h"
#include "kovfs/IFile.h"
#include "kovfs/drivers/FilePool.h"
#include "kovfs/drivers/OpenCounter.h"

namespace kovfs {

class FSMappedFile : public IFile {
public:
    // Takes over the mapping; the counter, when given, is decremented at close.
    FSMappedFile(BufferPtr<> mapping, OpenCounter* counter, const char* name, const char* source,
                 const FileMeta* meta);
    ~FSMappedFile() override;

    const char* name() const override { return m_path.c_str(); }
    const char* source() const override { return m_source.c_str(); }
    std::uint64_t read(void* dst, std::uint64_t n) override;
    std::uint64_t write(const void*, std::uint64_t) override { return 0; }
    std::uint64_t tell() const override { return m_position; }
    bool seek(std::uint64_t position) override;
    std::uint64_t size() const override { return m_mapping ? m_mapping->size() : 0; }
    BufferPtr<> get_buffer() override { return m_mapping; }
    void close() override;
    bool get_meta_string(const char* key, const char** out) const override;
    bool get_meta_float(const char* key, double* out) const override;
    bool get_meta_int(const char* key, std::int64_t* out) const override;

private:
    BufferPtr<> m_mapping;
    OpenCounter* m_counter;
    ko::string m_path;
    ko::string m_source;
    std::uint64_t m_position = 0;
    const FileMeta* m_meta;
};

}  // namespace kovfs
