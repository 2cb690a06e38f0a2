#include "model/io/kov20/DataBlob20.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "ko/Exception.h"

namespace model {

namespace {

// Chains of each kind at the first text of 4 bytes or more; past two texts
// per chain on average, the chains double.
constexpr unsigned kFirstChainBits = 10;
constexpr std::size_t kMaxTextsPerChain = 2;
constexpr std::size_t kFirstShortSlots = 1024;

std::uint64_t lowBytes(std::uint64_t v, std::size_t count) noexcept {
    return count >= 8 ? v : v & ((std::uint64_t{1} << (8 * count)) - 1);
}

}  // namespace

std::uint32_t DataBlob20::append(const void* bytes, std::size_t n) {
    const std::size_t offset = m_bytes.size();
    if (n == 0) return static_cast<std::uint32_t>(offset);
    if (n > std::size_t(kNone) - offset) KO_THROW("The model's data block exceeds 4 GiB.");
    const auto* p = static_cast<const char*>(bytes);
    m_bytes.insert(m_bytes.end(), p, p + n);
    return static_cast<std::uint32_t>(offset);
}

ko::vector<char> DataBlob20::take() noexcept {
    ko::vector<char> bytes = std::move(m_bytes);
    *this = DataBlob20();
    return bytes;
}

bool DataBlob20::isText(const std::uint8_t* run, std::size_t n) noexcept {
    return run[n - 1] == 0 && std::memchr(run, 0, n - 1) == nullptr;
}

std::uint64_t DataBlob20::tailOf(const std::uint8_t* run, std::size_t m) noexcept {
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < m && i < 8; ++i) tail |= std::uint64_t{run[m - 1 - i]} << (8 * i);
    return tail;
}

std::uint32_t DataBlob20::shortKey(std::uint64_t tail, std::size_t m) noexcept {
    return static_cast<std::uint32_t>(m) << 24 | static_cast<std::uint32_t>(lowBytes(tail, m));
}

std::size_t DataBlob20::chain4(std::uint64_t tail) const noexcept {
    return (static_cast<std::uint32_t>(tail) * 2654435761u) >> (32 - m_chainBits);
}

std::size_t DataBlob20::chain8(std::uint64_t tail) const noexcept {
    return (tail * 0x9E3779B97F4A7C15u) >> (64 - m_chainBits);
}

std::uint32_t DataBlob20::findShort(std::uint32_t key) const noexcept {
    if (m_short.empty()) return kNone;
    const std::size_t mask = m_short.size() - 1;
    for (std::size_t i = (key * 2654435761u) & mask;; i = (i + 1) & mask) {
        if (m_short[i].key == key) return m_short[i].end;
        if (m_short[i].key == 0) return kNone;
    }
}

void DataBlob20::recordShort(std::uint32_t key, std::uint32_t end) {
    if (2 * (m_shortUsed + 1) > m_short.size()) {
        ko::vector<ShortSlot> old = std::move(m_short);
        m_short.assign(std::max(kFirstShortSlots, 2 * old.size()), ShortSlot{});
        m_shortUsed = 0;
        for (const ShortSlot& s : old)
            if (s.key != 0) recordShort(s.key, s.end);
    }
    const std::size_t mask = m_short.size() - 1;
    for (std::size_t i = (key * 2654435761u) & mask;; i = (i + 1) & mask) {
        if (m_short[i].key == key) return;
        if (m_short[i].key == 0) {
            m_short[i] = {key, end};
            ++m_shortUsed;
            return;
        }
    }
}

void DataBlob20::link(std::uint32_t e) noexcept {
    const auto append = [e](Chain& chain, ko::vector<std::uint32_t>& next) {
        if (chain.last == kNone)
            chain.first = e;
        else
            next[chain.last] = e;
        chain.last = e;
    };
    m_next4[e] = kNone;
    m_next8[e] = kNone;
    append(m_chains4[chain4(m_tails[e])], m_next4);
    if (m_lengths[e] >= 8) append(m_chains8[chain8(m_tails[e])], m_next8);
}

void DataBlob20::growChains() {
    m_chainBits = m_chainBits == 0 ? kFirstChainBits : m_chainBits + 1;
    m_chains4.assign(std::size_t{1} << m_chainBits, Chain{});
    m_chains8.assign(std::size_t{1} << m_chainBits, Chain{});
    // Relinked in block order, the chains stay in block order.
    for (std::uint32_t e = 0; e < m_tails.size(); ++e) link(e);
}

void DataBlob20::addText(std::size_t start, std::size_t end) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(m_bytes.data());
    const auto at = static_cast<std::uint32_t>(end);
    if (m_firstNul == kNone) m_firstNul = at;
    const std::size_t length = end - start;
    if (length == 0) return;
    const std::uint64_t tail = tailOf(data + start, length);
    if (length >= 4 && m_chainBits != 0) {
        // An equal text would be the last one of its chain so far, unless a
        // text of another ending came between them.
        const std::uint32_t last = m_chains4[chain4(tail)].last;
        if (last != kNone && m_tails[last] == tail && m_lengths[last] == length &&
            std::memcmp(data + m_ends[last] - length, data + start, length) == 0)
            return;
    }
    for (std::size_t m = 1; m <= 3 && m <= length; ++m) recordShort(shortKey(tail, m), at);
    if (length < 4) return;

    const auto e = static_cast<std::uint32_t>(m_tails.size());
    m_tails.push_back(tail);
    m_ends.push_back(at);
    m_lengths.push_back(static_cast<std::uint32_t>(length));
    m_next4.push_back(kNone);
    m_next8.push_back(kNone);
    if (m_chainBits == 0 || m_tails.size() > kMaxTextsPerChain << m_chainBits)
        growChains();  // links every text, the new one included
    else
        link(e);
}

void DataBlob20::indexTexts() {
    const char* data = m_bytes.data();
    const std::size_t size = m_bytes.size();
    while (m_indexed < size) {
        const void* nul = std::memchr(data + m_indexed, 0, size - m_indexed);
        if (!nul) {
            m_indexed = size;
            break;
        }
        const auto end = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
        addText(m_textStart, end);
        m_textStart = end + 1;
        m_indexed = end + 1;
    }
}

std::uint32_t DataBlob20::findText(const std::uint8_t* run, std::size_t m) const {
    const std::uint64_t tail = tailOf(run, m);
    if (m <= 3) return findShort(shortKey(tail, m));
    if (m_chainBits == 0) return kNone;
    if (m < 8) {
        // The low m bytes of a tail are not 0 when its text is that long.
        for (std::uint32_t e = m_chains4[chain4(tail)].first; e != kNone; e = m_next4[e]) {
            if (lowBytes(m_tails[e], m) == tail) return m_ends[e];
        }
        return kNone;
    }
    const char* data = m_bytes.data();
    for (std::uint32_t e = m_chains8[chain8(tail)].first; e != kNone; e = m_next8[e]) {
        // The bytes before the last 8 agree only where the text is that long.
        if (m_tails[e] == tail && m_lengths[e] >= m && std::memcmp(data + m_ends[e] - m, run, m - 8) == 0)
            return m_ends[e];
    }
    return kNone;
}

std::uint32_t DataBlob20::scan(const std::uint8_t* run, std::size_t n) const {
    const auto* data = reinterpret_cast<const std::uint8_t*>(m_bytes.data());
    const auto* end = data + m_bytes.size();
    const auto* found = std::search(data, end, std::boyer_moore_horspool_searcher(run, run + n));
    return found == end ? kNone : static_cast<std::uint32_t>(found - data);
}

std::uint32_t DataBlob20::store(const void* bytes, std::size_t n) {
    if (n == 0) return 0;  // the empty run matches at the start
    if (m_bytes.size() < n) return append(bytes, n);
    const auto* run = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t found;
    if (isText(run, n)) {
        indexTexts();
        const std::size_t m = n - 1;
        const std::uint32_t end = m == 0 ? m_firstNul : findText(run, m);
        found = end == kNone ? kNone : static_cast<std::uint32_t>(end - m);
    } else {
        found = scan(run, n);
    }
    return found != kNone ? found : append(bytes, n);
}

}  // namespace model
