/*
 * Appends every write to the held blocks and reports the full count; only a seek to the current
 * end is accepted, so nothing is overwritten.
 */
#include "model/io/FileBytesWriter.h"

#include <utility>

#include "ko/Exception.h"

namespace model {

std::uint64_t FileBytesWriter::write(const void* src, std::uint64_t n) {
    m_bytes.append(src, n);
    return n;
}

void FileBytesWriter::seek(std::uint64_t position) {
    if (position != m_bytes.size()) KO_THROW("This output is written at its end only.");
}

FileBytes FileBytesWriter::takeBytes() noexcept {
    return std::move(m_bytes);
}

}  // namespace model
