#pragma once
// Script text from the real file system: the whole file as one chunk.

#include <cstdint>
#include <utility>

#include "ko/LuaSource.h"
#include "kovfs/IBuffer.h"

namespace kovfs {

// Serves one buffer as a single chunk.
class LuaBufferReader final : public ko::ILuaReader {
public:
    explicit LuaBufferReader(BufferPtr<> content) : m_content(std::move(content)) {}

    // The first call gives the whole content (its size in *size); later calls
    // give null.
    const char* read(std::uint64_t* size) override;
    // True when there is no content (the file could not be read).
    bool at_end() const override { return !m_content; }

private:
    BufferPtr<> m_content;
    bool m_delivered = false;
};

class LuaSource final : public ko::ILuaSourceImpl {
public:
    // Null when the path does not exist (nothing is logged). A path that
    // exists but cannot be read gives a reader without content, and the
    // failure is logged.
    ko::ILuaReader* open(const char* path) override;
};

// The process-wide script source.
LuaSource& lua_source();

}  // namespace kovfs
