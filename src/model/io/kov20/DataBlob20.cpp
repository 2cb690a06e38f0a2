#include "model/io/kov20/DataBlob20.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "ko/Exception.h"

namespace model {

namespace {

// Chains of each kind at the first text of 4 bytes or more; past two texts
// per chain on average, the chains double.
constexpr unsigned kFirstChainBits = 10;
constexpr std::size_t kMaxTextsPerChain = 2;
constexpr std::size_t kFirstShortSlots = 1024;
// The bytes of the tail that each kind of chain goes by.
constexpr std::size_t kChainBytes[] = {4, 6, 8};

std::uint64_t lowBytes(std::uint64_t v, std::size_t count) noexcept {
    return count >= 8 ? v : v & ((std::uint64_t{1} << (8 * count)) - 1);
}

}  // namespace

std::uint32_t DataBlob20::append(const void* bytes, std::size_t n) {
    const std::size_t offset = m_size;
    if (n == 0) return static_cast<std::uint32_t>(offset);
    if (n > std::size_t(kNone) - offset) KO_THROW("The model's data block exceeds 4 GiB.");
    const auto* p = static_cast<const char*>(bytes);
    while (n > 0) {
        if (m_pieces.empty() || m_pieces.back().size() == kPiece) {
            m_pieces.emplace_back();
            // The first piece grows as it fills; the others are made whole.
            if (m_pieces.size() > 1) m_pieces.back().reserve(kPiece);
        }
        ko::vector<char>& piece = m_pieces.back();
        const std::size_t part = std::min(n, kPiece - piece.size());
        piece.insert(piece.end(), p, p + part);
        m_size += part;
        p += part;
        n -= part;
    }
    return static_cast<std::uint32_t>(offset);
}

ko::vector<char> DataBlob20::copyBytes() const {
    ko::vector<char> all;
    all.reserve(m_size);
    for (const ko::vector<char>& piece : m_pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

void DataBlob20::moveTo(FileBytes& out) {
    for (ko::vector<char>& piece : m_pieces) out.adopt(std::move(piece));
    *this = DataBlob20();
}

std::uint8_t DataBlob20::at(std::size_t offset) const noexcept {
    return static_cast<std::uint8_t>(m_pieces[offset >> kPieceBits][offset & (kPiece - 1)]);
}

bool DataBlob20::equalAt(std::size_t offset, const std::uint8_t* run, std::size_t n) const noexcept {
    while (n > 0) {
        const ko::vector<char>& piece = m_pieces[offset >> kPieceBits];
        const std::size_t from = offset & (kPiece - 1);
        const std::size_t part = std::min(n, piece.size() - from);
        if (std::memcmp(piece.data() + from, run, part) != 0) return false;
        offset += part;
        run += part;
        n -= part;
    }
    return true;
}

bool DataBlob20::equalWithin(std::size_t a, std::size_t b, std::size_t n) const noexcept {
    while (n > 0) {
        const ko::vector<char>& piece = m_pieces[a >> kPieceBits];
        const std::size_t from = a & (kPiece - 1);
        const std::size_t part = std::min(n, piece.size() - from);
        if (!equalAt(b, reinterpret_cast<const std::uint8_t*>(piece.data() + from), part)) return false;
        a += part;
        b += part;
        n -= part;
    }
    return true;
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

std::size_t DataBlob20::chainOf(std::size_t k, std::uint64_t tail) const noexcept {
    return (lowBytes(tail, kChainBytes[k]) * 0x9E3779B97F4A7C15u) >> (64 - m_chainBits);
}

std::size_t DataBlob20::shortSlot(std::uint32_t key) const noexcept {
    // The table's size is a power of 2; the product's top bits depend on every bit of the key.
    return (std::uint64_t{key} * 0x9E3779B97F4A7C15u) >> (64 - std::countr_zero(m_short.size()));
}

std::uint32_t DataBlob20::findShort(std::uint32_t key) const noexcept {
    if (m_short.empty()) return kNone;
    const std::size_t mask = m_short.size() - 1;
    for (std::size_t i = shortSlot(key);; i = (i + 1) & mask) {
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
    for (std::size_t i = shortSlot(key);; i = (i + 1) & mask) {
        if (m_short[i].key == key) return;
        if (m_short[i].key == 0) {
            m_short[i] = {key, end};
            ++m_shortUsed;
            return;
        }
    }
}

void DataBlob20::link(std::uint32_t e) noexcept {
    Text& text = m_texts[e];
    for (std::size_t k = 0; k < kChainKinds; ++k) {
        text.next[k] = kNone;
        if ((text.tail >> (8 * (kChainBytes[k] - 1))) == 0) continue;  // shorter than the chain's bytes
        Chain& chain = m_chains[k][chainOf(k, text.tail)];
        if (chain.last == kNone)
            chain.first = e;
        else
            m_texts[chain.last].next[k] = e;
        chain.last = e;
    }
}

void DataBlob20::growChains() {
    m_chainBits = m_chainBits == 0 ? kFirstChainBits : m_chainBits + 1;
    for (ko::vector<Chain>& chains : m_chains) chains.assign(std::size_t{1} << m_chainBits, Chain{});
    // Relinked in block order, the chains stay in block order.
    for (std::uint32_t e = 0; e < m_texts.size(); ++e) link(e);
}

void DataBlob20::addText(std::size_t start, std::size_t end) {
    const auto nul = static_cast<std::uint32_t>(end);
    if (m_firstNul == kNone) m_firstNul = nul;
    const std::size_t length = end - start;
    if (length == 0) return;
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < length && i < 8; ++i) tail |= std::uint64_t{at(end - 1 - i)} << (8 * i);
    if (length >= 4 && m_chainBits != 0) {
        // Only the last text of the chain by the last 4 bytes is compared:
        // an equal text is that one when it repeats with nothing of the same
        // ending between (as the texts of a repeated key array do). An equal
        // text that stays in costs room only.
        const std::uint32_t last = m_chains[0][chainOf(0, tail)].last;
        if (last != kNone && m_texts[last].tail == tail) {
            // Of the same length: a NUL (or the block's start) just before.
            const std::size_t lastEnd = m_texts[last].end;
            if (lastEnd >= length && (lastEnd == length || at(lastEnd - length - 1) == 0) &&
                equalWithin(lastEnd - length, start, length))
                return;
        }
    }
    for (std::size_t m = 1; m <= 3 && m <= length; ++m) recordShort(shortKey(tail, m), nul);
    if (length < 4) return;

    const auto e = static_cast<std::uint32_t>(m_texts.size());
    m_texts.push_back({tail, nul, {kNone, kNone, kNone}});
    if (m_chainBits == 0 || m_texts.size() > kMaxTextsPerChain << m_chainBits)
        growChains();  // links every text, the new one included
    else
        link(e);
}

void DataBlob20::indexTexts() {
    while (m_indexed < m_size) {
        const ko::vector<char>& piece = m_pieces[m_indexed >> kPieceBits];
        const std::size_t from = m_indexed & (kPiece - 1);
        const void* nul = std::memchr(piece.data() + from, 0, piece.size() - from);
        if (!nul) {
            m_indexed += piece.size() - from;
            continue;
        }
        const std::size_t end = m_indexed + static_cast<std::size_t>(static_cast<const char*>(nul) - (piece.data() + from));
        addText(m_textStart, end);
        m_textStart = end + 1;
        m_indexed = end + 1;
    }
}

std::uint32_t DataBlob20::findText(const std::uint8_t* run, std::size_t m) const noexcept {
    const std::uint64_t tail = tailOf(run, m);
    if (m <= 3) return findShort(shortKey(tail, m));
    if (m_chainBits == 0) return kNone;
    const std::size_t k = m < 6 ? 0 : m < 8 ? 1 : 2;
    const std::uint32_t first = m_chains[k][chainOf(k, tail)].first;
    if (m < 8) {
        // The low m bytes of a tail are not 0 when its text is that long.
        for (std::uint32_t e = first; e != kNone; e = m_texts[e].next[k]) {
            if (lowBytes(m_texts[e].tail, m) == tail) return m_texts[e].end;
        }
        return kNone;
    }
    for (std::uint32_t e = first; e != kNone; e = m_texts[e].next[k]) {
        // The bytes before the last 8 agree only where the text is that
        // long: the run has no NUL.
        const Text& text = m_texts[e];
        if (text.tail == tail && text.end >= m && equalAt(text.end - m, run, m - 8)) return text.end;
    }
    return kNone;
}

std::uint32_t DataBlob20::scan(const std::uint8_t* run, std::size_t n) const noexcept {
    // Every offset whose byte is the run's first, in ascending order.
    for (std::size_t offset = 0; offset + n <= m_size;) {
        const ko::vector<char>& piece = m_pieces[offset >> kPieceBits];
        const std::size_t from = offset & (kPiece - 1);
        const void* hit = std::memchr(piece.data() + from, run[0], piece.size() - from);
        if (!hit) {
            offset += piece.size() - from;
            continue;
        }
        offset += static_cast<std::size_t>(static_cast<const char*>(hit) - (piece.data() + from));
        if (offset + n > m_size) break;
        if (equalAt(offset, run, n)) return static_cast<std::uint32_t>(offset);
        ++offset;
    }
    return kNone;
}

std::uint32_t DataBlob20::store(const void* bytes, std::size_t n) {
    if (n == 0) return 0;  // the empty run matches at the start
    if (m_size < n) return append(bytes, n);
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
