#include "model/io/kov20/DataBlob20.h"

#include <algorithm>
#include <cstring>

#include "ko/Exception.h"

namespace model {

namespace {
constexpr std::size_t kBuckets = 65536;
}

std::uint32_t DataBlob20::append(const void* bytes, std::size_t n) {
    const std::size_t offset = m_bytes.size();
    if (n == 0) return static_cast<std::uint32_t>(offset);
    if (n > std::size_t(kNone) - offset) KO_THROW("The model's data block exceeds 4 GiB.");
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    m_bytes.insert(m_bytes.end(), p, p + n);
    return static_cast<std::uint32_t>(offset);
}

std::size_t DataBlob20::bucket(const std::uint8_t* p, std::size_t width) noexcept {
    if (width == 2) return std::size_t(p[0]) | std::size_t(p[1]) << 8;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v = v << 8 | p[i];
    return (v * 2654435761u) >> 16;
}

DataBlob20::WindowIndex& DataBlob20::index(std::size_t width) {
    WindowIndex& w = m_windows[width];
    const std::size_t size = m_bytes.size();
    if (size < width) return w;
    if (w.first.empty()) {
        w.first.assign(kBuckets, kNone);
        w.last.assign(kBuckets, kNone);
        w.count.assign(kBuckets, 0);
    }
    const std::size_t positions = size - width + 1;
    w.next.resize(positions, kNone);
    const std::uint8_t* data = m_bytes.data();
    for (; w.indexed < positions; ++w.indexed) {
        const std::size_t b = bucket(data + w.indexed, width);
        const auto pos = static_cast<std::uint32_t>(w.indexed);
        if (w.last[b] == kNone)
            w.first[b] = pos;
        else
            w.next[w.last[b]] = pos;
        w.last[b] = pos;
        ++w.count[b];
    }
    return w;
}

std::uint32_t DataBlob20::store(const void* bytes, std::size_t n) {
    const std::size_t size = m_bytes.size();
    if (n == 0) return 0;  // the empty run matches at the start
    if (size < n) return append(bytes, n);
    const auto* run = static_cast<const std::uint8_t*>(bytes);
    if (n == 1) {
        if (m_firstByte.empty()) m_firstByte.assign(256, kNone);
        for (; m_indexedBytes < size; ++m_indexedBytes) {
            std::uint32_t& first = m_firstByte[m_bytes[m_indexedBytes]];
            if (first == kNone) first = static_cast<std::uint32_t>(m_indexedBytes);
        }
        const std::uint32_t first = m_firstByte[run[0]];
        return first != kNone ? first : append(bytes, n);
    }
    // Candidates come from the rarest window of the run; every match holds
    // that window at the same place, so testing them in ascending order
    // finds the first match.
    const std::size_t width = std::min(n, kMaxWindow);
    const WindowIndex& w = index(width);
    std::size_t at = 0;
    for (std::size_t j = 1; j + width <= n; ++j) {
        if (w.count[bucket(run + j, width)] < w.count[bucket(run + at, width)]) at = j;
    }
    for (std::uint32_t pos = w.first[bucket(run + at, width)]; pos != kNone; pos = w.next[pos]) {
        if (pos < at) continue;
        const std::size_t start = pos - at;
        if (start + n > size) break;
        if (std::memcmp(m_bytes.data() + start, run, n) == 0) return static_cast<std::uint32_t>(start);
    }
    return append(bytes, n);
}

}  // namespace model
