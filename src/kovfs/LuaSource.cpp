/*
 * Serves script files as one chunk: LuaSource opens a real file and wraps its whole buffer in a
 * LuaBufferReader, which hands it out once.
 */
#include "kovfs/LuaSource.h"

#include "kovfs/FileCloser.h"
#include "kovfs/IFile.h"
#include "kovfs/RealPathFS.h"

namespace kovfs {

const char* LuaBufferReader::read(std::uint64_t* size) {
    // Gives null on the second and later calls, and when the reader has no content.
    if (m_delivered || !m_content) return nullptr;
    m_delivered = true;
    if (size) *size = m_content->size();
    const char* data = reinterpret_cast<const char*>(m_content->data());
    // An empty script is still one (empty) chunk.
    return data ? data : "";
}

ko::ILuaReader* LuaSource::open(const char* path) {
    if (!path || !VFS_exists(path)) return nullptr;
    IFile* file = open_real_file(path, OPEN_READ, false);
    // Closes the file when open returns; the reader keeps its own reference to the buffer.
    FileCloser closer(file);
    return new LuaBufferReader(file ? file->get_buffer() : BufferPtr<>());
}

namespace {
LuaSource g_lua_source;
}  // namespace

LuaSource& lua_source() { return g_lua_source; }

}  // namespace kovfs
