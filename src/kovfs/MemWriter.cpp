/*
 * Creates the buffer at once and keeps a copy of the name in m_name; each write appends to the
 * buffer, and after close has dropped the buffer a write returns 0.
 */
#include "kovfs/MemWriter.h"

#include <cstring>

#include "kovfs/Utf8Cut.h"

namespace kovfs {

MemWriter::MemWriter(const char* name) : m_buffer(MemBuffer::create()) {
    if (!name) name = "";
    const std::string_view kept = utf8_prefix(name, kNameCapacity);
    m_nameLength = kept.size();
    std::memcpy(m_name, kept.data(), m_nameLength);
    m_name[m_nameLength] = '\0';
}

std::uint64_t MemWriter::write(const void* src, std::uint64_t n) {
    if (!m_buffer || n == 0) return 0;
    m_buffer->append(src, n);
    return n;
}

}  // namespace kovfs
