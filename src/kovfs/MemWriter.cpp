#include "kovfs/MemWriter.h"

#include <cstring>

namespace kovfs {

MemWriter::MemWriter(const char* name) : m_buffer(MemBuffer::create()) {
    if (!name) name = "";
    const std::size_t length = std::strlen(name);
    std::size_t n = length < kNameCapacity ? length : kNameCapacity;
    // A cut name ends on a whole UTF-8 character.
    if (n < length) {
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    m_nameLength = n;
    std::memcpy(m_name, name, m_nameLength);
    m_name[m_nameLength] = '\0';
}

std::uint64_t MemWriter::write(const void* src, std::uint64_t n) {
    if (!m_buffer || n == 0) return 0;
    m_buffer->append(src, n);
    return n;
}

}  // namespace kovfs
