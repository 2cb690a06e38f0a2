#include "model/io/kov20/DataBlob20.h"

#include <algorithm>
#include <cstring>

#include "ko/Exception.h"

namespace model {

namespace {
// Buckets of a new window index, and the most positions per bucket on
// average: past it, the buckets grow to four times the number that load
// needs, so that the positions are chained again only now and then.
constexpr unsigned kFirstBucketBits = 16;
constexpr std::size_t kMaxLoad = 16;
// How far ahead chain() fetches buckets: those of a large block are not in
// the cache, and the next windows' buckets are known in advance.
constexpr std::size_t kPrefetchAhead = 16;
}  // namespace

std::uint32_t DataBlob20::append(const void* bytes, std::size_t n) {
    const std::size_t offset = m_bytes.size();
    if (n == 0) return static_cast<std::uint32_t>(offset);
    if (n > std::size_t(kNone) - offset) KO_THROW("The model's data block exceeds 4 GiB.");
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    m_bytes.insert(m_bytes.end(), p, p + n);
    return static_cast<std::uint32_t>(offset);
}

std::size_t DataBlob20::bucket(const std::uint8_t* p, std::size_t width, unsigned bits) noexcept {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v = v << 8 | p[i];
    if (bits == 8 * width) return v;
    return (v * 2654435761u) >> (32 - bits);
}

void DataBlob20::chain(WindowIndex& w, std::size_t width, std::size_t from, std::size_t to) const {
    const std::uint8_t* data = m_bytes.data();
    for (std::size_t i = from; i < to; ++i) {
        if (i + kPrefetchAhead < to) __builtin_prefetch(&w.buckets[bucket(data + i + kPrefetchAhead, width, w.bits)], 1);
        Bucket& b = w.buckets[bucket(data + i, width, w.bits)];
        const auto pos = static_cast<std::uint32_t>(i);
        if (b.last == kNone)
            b.first = pos;
        else
            w.next[b.last] = pos;
        b.last = pos;
        ++b.count;
    }
}

DataBlob20::WindowIndex& DataBlob20::index(std::size_t width) {
    WindowIndex& w = m_windows[width];
    const std::size_t size = m_bytes.size();
    if (size < width) return w;
    const std::size_t positions = size - width + 1;
    const auto maxBits = static_cast<unsigned>(8 * width);
    unsigned bits = w.bits == 0 ? std::min(kFirstBucketBits, maxBits) : w.bits;
    if ((std::size_t(1) << bits) * kMaxLoad < positions) {
        while (bits < maxBits && (std::size_t(1) << bits) * kMaxLoad < positions) ++bits;
        bits = std::min(bits + 2, maxBits);
    }
    w.next.resize(positions, kNone);
    if (bits != w.bits) {
        // Every position chained so far moves to the new buckets, in ascending order.
        w.bits = bits;
        w.buckets.assign(std::size_t(1) << bits, Bucket{});
        std::fill(w.next.begin(), w.next.begin() + static_cast<std::ptrdiff_t>(w.indexed), kNone);
        chain(w, width, 0, w.indexed);
    }
    chain(w, width, w.indexed, positions);
    w.indexed = positions;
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
        if (w.buckets[bucket(run + j, width, w.bits)].count < w.buckets[bucket(run + at, width, w.bits)].count) at = j;
    }
    for (std::uint32_t pos = w.buckets[bucket(run + at, width, w.bits)].first; pos != kNone; pos = w.next[pos]) {
        if (pos < at) continue;
        const std::size_t start = pos - at;
        if (start + n > size) break;
        if (std::memcmp(m_bytes.data() + start, run, n) == 0) return static_cast<std::uint32_t>(start);
    }
    return append(bytes, n);
}

}  // namespace model
