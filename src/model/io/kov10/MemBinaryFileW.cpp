#include "model/io/kov10/MemBinaryFileW.h"

#include "ko/Exception.h"

namespace model {

namespace {
constexpr std::uint64_t kInitialCapacity = 4096;
constexpr std::uint64_t kStringBlockSize = 4096;
}  // namespace

MemBinaryFileW::MemBinaryFileW() : m_strings(kStringBlockSize) { m_buffer.reserve(kInitialCapacity); }

std::uint64_t MemBinaryFileW::write(const void* src, std::uint64_t n) {
    if (n == 0) return 0;
    const char* bytes = static_cast<const char*>(src);
    if (m_position == m_buffer.size()) {
        m_buffer.insert(m_buffer.end(), bytes, bytes + n);
    } else {
        m_buffer.insert(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_position), bytes, bytes + n);
    }
    m_position += n;
    return n;
}

void MemBinaryFileW::seek(std::uint64_t position) {
    if (position > m_buffer.size()) KO_THROW("Seek past the end of the buffer.");
    m_position = position;
}

std::uint64_t MemBinaryFileW::write_string(const ko::string& s) {
    const auto index = static_cast<std::uint32_t>(m_strings.indexOf(s.c_str()));
    return write_u32(index);
}

}  // namespace model
