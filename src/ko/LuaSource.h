#pragma once
// Where an embedded script interpreter gets its script text from: a source
// opens a script by path and hands back a reader that gives the bytes in
// chunks. The file library provides the implementation (kovfs::LuaSource).

#include <cstdint>

namespace ko {

// Gives a script's bytes in chunks.
class ILuaReader {
public:
    virtual ~ILuaReader() = default;
    // The next chunk and its size in *size; null when there is none left
    // (*size is then left alone).
    virtual const char* read(std::uint64_t* size) = 0;
    // True when the reader has nothing to give.
    virtual bool at_end() const = 0;
};

class ILuaSource {};

class ILuaSourceImpl : public ILuaSource {
public:
    // A new reader owned by the caller (end it with delete), or null when
    // there is no such script.
    virtual ILuaReader* open(const char* path) = 0;
    virtual ~ILuaSourceImpl() = default;
};

}  // namespace ko
