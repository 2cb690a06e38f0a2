#pragma once
// The file interface of the file system: every open file is an IFile.
// Paths and names are UTF-8.

#include <cstdint>

#include "kovfs/FileHelpers.h"
#include "kovfs/IBuffer.h"

namespace kovfs {

class IFile : public FileHelpersR<IFile>, public FileHelpersW<IFile> {
public:
    // Releases the file's members; files end only through close().
    virtual ~IFile() = default;

    // The path the file was opened under.
    virtual const char* name() const = 0;
    // Where the file came from; "" for files of the operating system and memory files.
    virtual const char* source() const = 0;
    // Copies up to n bytes from the position and advances it; 0 at or beyond the end.
    virtual std::uint64_t read(void* dst, std::uint64_t n) = 0;
    // Writes n bytes; read-only files return 0.
    virtual std::uint64_t write(const void* src, std::uint64_t n) = 0;
    virtual std::uint64_t tell() const = 0;
    // Absolute positioning; read-only files refuse a position beyond the size.
    virtual bool seek(std::uint64_t position) = 0;
    virtual std::uint64_t size() const = 0;
    // The whole content as one shared buffer (a new reference); null when the file has none.
    virtual BufferPtr<> get_buffer() = 0;
    // Ends the file and gives the object back; the pointer is invalid afterwards.
    virtual void close() = 0;
    // Metadata look-ups: false when the file has none, the key is absent or the value has another type.
    virtual bool get_meta_string(const char* key, const char** out) const = 0;
    virtual bool get_meta_float(const char* key, double* out) const = 0;
    virtual bool get_meta_int(const char* key, std::int64_t* out) const = 0;
};

}  // namespace kovfs
