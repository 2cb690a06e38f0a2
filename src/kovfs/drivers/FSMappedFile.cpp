/*
 * Implements the mapped file: reads and seeks move a position over the whole mapping. Closing
 * destroys the object and returns its memory to the FSMappedFile pool, so each instance must have
 * been made with make_pooled.
 */
#include "kovfs/drivers/FSMappedFile.h"

#include <algorithm>
#include <cstring>

namespace kovfs {

FSMappedFile::FSMappedFile(BufferPtr<> mapping, OpenCounter* counter, const char* name, const char* source,
                           const FileMeta* meta)
    : m_mapping(std::move(mapping)),
      m_counter(counter),
      m_path(name ? name : ""),
      m_source(source ? source : ""),
      m_meta(meta) {}

FSMappedFile::~FSMappedFile() {
    // Lowers the counter the opener passed in; the constructor does not raise it.
    if (m_counter) m_counter->closed();
}

std::uint64_t FSMappedFile::read(void* dst, std::uint64_t n) {
    const std::uint64_t total = size();
    if (!m_mapping || !m_mapping->data() || m_position >= total) return 0;
    const std::uint64_t count = std::min(n, total - m_position);
    std::memcpy(dst, m_mapping->data() + m_position, count);
    m_position += count;
    return count;
}

// The position may equal the size, where reads return 0.
bool FSMappedFile::seek(std::uint64_t position) {
    if (position > size()) return false;
    m_position = position;
    return true;
}

void FSMappedFile::close() { end_pooled(this); }

bool FSMappedFile::get_meta_string(const char* key, const char** out) const {
    return kovfs::get_meta_string(m_meta, key, out);
}
bool FSMappedFile::get_meta_float(const char* key, double* out) const {
    return kovfs::get_meta_float(m_meta, key, out);
}
bool FSMappedFile::get_meta_int(const char* key, std::int64_t* out) const {
    return kovfs::get_meta_int(m_meta, key, out);
}

}  // namespace kovfs
