/*
 * Keeps a write position over a FileBytes. A write at the end appends, and a write before the end
 * inserts and pushes the later bytes back. A produced payload at the end is either kept as its
 * producer or made into room prepared at the end. Strings go into the pool, and only their u32
 * index is written. takeBytes hands off the blocks and resets the position.
 */
#include "model/io/kov10/MemBinaryFileW.h"

#include <utility>

#include "ko/Exception.h"

namespace model {

namespace {
constexpr std::uint64_t kInitialCapacity = 4096;
constexpr std::uint64_t kStringBlockSize = 4096;
constexpr std::uint64_t kKeepProducerFrom = std::uint64_t{64} << 10;
}  // namespace

MemBinaryFileW::MemBinaryFileW() : m_strings(kStringBlockSize) { m_bytes.reserve(kInitialCapacity); }

std::uint64_t MemBinaryFileW::write(const void* src, std::uint64_t n) {
    if (n == 0) return 0;
    // At the end the bytes are appended; an earlier position splits a block, so no byte already
    // written is overwritten.
    if (m_position == m_bytes.size())
        m_bytes.append(src, n);
    else
        m_bytes.insert(m_position, src, n);
    m_position += n;
    return n;
}

std::uint64_t MemBinaryFileW::write_produced(const io::ByteProducer& producer) {
    const std::uint64_t n = producer.size();
    if (n == 0) return 0;
    if (m_position != m_bytes.size()) return io::IBinaryFileW::write_produced(producer);
    if (n >= kKeepProducerFrom) {
        m_bytes.appendProduced(producer);
    } else {
        // The payload is made straight into the prepared room, and only commit adds it to the
        // size.
        producer.make(m_bytes.prepare(n), 0, producer.units);
        m_bytes.commit(n);
    }
    m_position += n;
    return n;
}

void MemBinaryFileW::seek(std::uint64_t position) {
    if (position > m_bytes.size()) KO_THROW("Seek past the end of the buffer.");
    m_position = position;
}

std::uint64_t MemBinaryFileW::write_string(const ko::string& s) {
    const auto index = static_cast<std::uint32_t>(m_strings.indexOf(s.c_str()));
    return write_u32(index);
}

FileBytes MemBinaryFileW::takeBytes() noexcept {
    // The moved-from bytes are empty, so 0 is the only position left that seek would accept.
    m_position = 0;
    return std::move(m_bytes);
}

}  // namespace model
