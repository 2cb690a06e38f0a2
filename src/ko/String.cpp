/*
 * Implements StackString, whose text lives in the owner's inline buffer until it no longer fits
 * and then moves to a heap block for good; m_data always points at one of the two, and m_heap
 * stays null while the text is inline. The UTF-8 decoder tolerates bad input, while the UTF-16
 * conversion decodes strictly and counts invalid sequences. toWide counts first with
 * utf16LengthOfUtf8, which runs utf8ToUtf16 in 32-unit chunks, and then converts once into an
 * exactly sized string. toUtf8 and lower-casing re-encode one code point at a time through
 * encodeUtf8 into a 4-byte buffer and append it.
 */
#include "ko/String.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ko/platform/WideLower.h"

namespace ko {

// ---- StackString ----

StackString::StackString(char* inlineBuffer, std::size_t inlineBytes) noexcept
    : m_inline(inlineBuffer), m_inlineCapacity(inlineBytes - 1), m_data(inlineBuffer) {
    // Writing the NUL here makes data() an empty C string before any assign; the capacity excludes
    // that byte.
    m_inline[0] = '\0';
}

// m_heap stays null until the first growth, and freeing null does nothing.
StackString::~StackString() { std::free(m_heap); }

namespace {
// Grows (or makes) the heap block to bytes; reports and throws on failure.
char* growHeap(char* heap, std::size_t bytes) {
    // Callers store the result only after this returns, so a throw leaves the old block and the
    // string as they were; realloc keeps the existing text.
    void* p = heap ? rawRealloc(heap, bytes) : rawMalloc(bytes);
    if (!p) {
        reportOutOfMemory(heap ? "ko_realloc" : "ko_malloc", bytes);
        throw std::bad_alloc();
    }
    return static_cast<char*>(p);
}

// Largest text the growth arithmetic handles without overflow.
constexpr std::size_t kMaxStackStringLength = std::size_t(1) << 60;

// Rejecting lengths from 2^60 up keeps n * 1.8 + 1 and m + 1 well inside size_t.
void checkLength(std::size_t n) {
    if (n >= kMaxStackStringLength) {
        reportOutOfMemory("ko_malloc", n);
        throw std::bad_alloc();
    }
}
}  // namespace

// With n == 0 the current storage is kept, so a string already on the heap stays there.
void StackString::assign(const char* src, std::size_t n) {
    if (n == 0) {  // src may be null then
        m_data[0] = '\0';
        m_length = 0;
        return;
    }
    // Stays inline only while the text has never left the buffer and n is below m_inlineCapacity.
    // For example, a 16-byte buffer gives capacity 15: n = 14 stays inline and n = 15 goes to the
    // heap. memmove allows src to point into the buffer itself.
    if (m_data == m_inline && n < m_inlineCapacity) {
        std::memmove(m_inline, src, n);
    } else {
        checkLength(n);
        // A block of m_heapCapacity bytes holds up to m_heapCapacity - 1 characters plus the NUL,
        // so it grows only when n reaches the capacity.
        if (n >= m_heapCapacity) {
            // Room for 80% more than asked, so repeated assigns rarely reallocate.
            std::size_t bytes = static_cast<std::size_t>(static_cast<float>(n) * 1.8f + 1.0f);
            // Float rounding can fall short of n + 1 for very large n; this clamp guarantees room
            // for the text and its NUL.
            if (bytes < n + 1) bytes = n + 1;
            // The source may live in the old heap block: keep it until copied.
            if (src >= m_heap && src < m_heap + m_heapCapacity) {
                std::size_t offset = static_cast<std::size_t>(src - m_heap);
                m_heap = growHeap(m_heap, bytes);
                src = m_heap + offset;
            } else {
                m_heap = growHeap(m_heap, bytes);
            }
            m_heapCapacity = bytes;
        }
        m_data = m_heap;
        std::memmove(m_data, src, n);
    }
    m_data[n] = '\0';
    m_length = n;
}

// An empty string delegates to assign, so the inline-or-heap choice is made in one place.
void StackString::append(const char* src, std::size_t n) {
    if (n == 0) return;  // src may be null then
    if (m_length == 0) {
        assign(src, n);
        return;
    }
    checkLength(m_length + n);
    const char* oldData = m_data;
    std::size_t oldLength = m_length;
    // The <= also counts a pointer at the NUL as inside the text.
    bool fromSelf = src >= oldData && src <= oldData + oldLength;
    std::size_t offset = fromSelf ? static_cast<std::size_t>(src - oldData) : 0;
    // reserve may move the text inline-to-heap or through realloc, which is why src is rebased
    // afterwards.
    reserve(m_length + n);
    if (fromSelf) src = m_data + offset;
    std::memmove(m_data + m_length, src, n);
    m_length += n;
    m_data[m_length] = '\0';
}

// Grows to exactly m + 1 bytes, without the headroom that assign adds.
void StackString::reserve(std::size_t m) {
    checkLength(m);
    if (m_data == m_inline) {
        if (m > m_inlineCapacity) {
            m_heap = growHeap(nullptr, m + 1);  // no heap block exists while the text is inline
            // Copies m_length + 1 bytes, so the NUL moves with the text.
            std::memcpy(m_heap, m_inline, m_length + 1);
            m_data = m_heap;
            m_heapCapacity = m + 1;
        }
    } else if (m + 1 > m_heapCapacity) {
        m_heap = growHeap(m_heap, m + 1);
        m_data = m_heap;
        m_heapCapacity = m + 1;
    }
}

// An out-of-range first does nothing, and last is clamped to the length. For "abcdef", erase(1, 3)
// moves the 4 bytes "def" plus NUL to index 1, giving "adef" with length 4.
void StackString::erase(std::size_t first, std::size_t last) {
    if (first >= m_length) return;
    if (last > m_length) last = m_length;
    if (last <= first) return;
    std::memmove(m_data + first, m_data + last, m_length - last + 1);
    m_length -= last - first;
}

// Keeps the storage, including a heap block.
void StackString::clear() noexcept {
    m_length = 0;
    m_data[0] = '\0';
}

// ---- UTF-8 ----

std::uint32_t decodeUtf8(const char*& cursor, const char* end) noexcept {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cursor);
    const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
    // Without end, a NUL stops decoding: as a lead byte it returns 0, and inside a sequence it
    // fails the continuation test and returns 0.
    if (e && p >= e) return 0;
    unsigned lead = *p++;
    // A continuation byte in lead position consumes one byte and gives '?'.
    if (lead < 0xC0) {  // ASCII, or a continuation byte in lead position
        cursor = reinterpret_cast<const char*>(p);
        return lead < 0x80 ? lead : '?';
    }
    int extra;
    std::uint32_t value;
    bool invalidLead = false;
    // Lead bytes up to FD accept 5- and 6-byte forms only structurally; their values are always
    // above 0x10FFFF and are rejected below. FE and FF still consume up to five continuation
    // bytes.
    if (lead < 0xE0) {
        extra = 1, value = lead & 0x1F;
    } else if (lead < 0xF0) {
        extra = 2, value = lead & 0x0F;
    } else if (lead < 0xF8) {
        extra = 3, value = lead & 0x07;
    } else if (lead < 0xFC) {
        extra = 4, value = lead & 0x03;
    } else if (lead < 0xFE) {
        extra = 5, value = lead & 0x01;
    } else {
        extra = 5, value = 0, invalidLead = true;
    }
    for (int i = 0; i < extra; ++i) {
        // Reaching end mid-sequence gives '?' with every byte up to end consumed.
        if (e && p >= e) {
            cursor = reinterpret_cast<const char*>(p);
            return '?';
        }
        unsigned b = *p++;
        if ((b & 0xC0) != 0x80) {
            cursor = reinterpret_cast<const char*>(p);
            return b == 0 ? 0 : '?';
        }
        value = (value << 6) | (b & 0x3F);
    }
    cursor = reinterpret_cast<const char*>(p);
    // kSmallest is indexed by extra and rejects overlong forms: C0 80 decodes to 0, which is below
    // 0x80, so it gives '?'. E2 82 AC builds 2, then 130, then 0x20AC, which is at least 0x800 and
    // is returned.
    static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (invalidLead || value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return '?';
    return value;
}

// The cursor needs room for 4 bytes. Surrogate values are written as 3 bytes, and 0x110000 to
// 0x1FFFFF as 4. For example, 0xE9 becomes C3 A9.
std::size_t encodeUtf8(char*& cursor, std::uint32_t cp) noexcept {
    unsigned char* p = reinterpret_cast<unsigned char*>(cursor);
    std::size_t n;
    if (cp < 0x80) {
        p[0] = static_cast<unsigned char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        p[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        p[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        p[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 3;
    } else if (cp < 0x200000) {
        p[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        p[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        p[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 4;
    } else {
        p[0] = '?';
        n = 1;
    }
    cursor += n;
    return n;
}

// ---- UTF-16 ----

namespace {
enum class Step { Ok, Invalid, Truncated };

// One strict UTF-8 sequence at p (at least one byte before end).
Step decodeStrict(const unsigned char* p, const unsigned char* end, std::uint32_t& cp, std::size_t& used) {
    // The caller guarantees p < end; used tells how many bytes to skip on every outcome.
    unsigned lead = p[0];
    used = 1;
    if (lead < 0x80) {
        cp = lead;
        return Step::Ok;
    }
    int extra;
    std::uint32_t value;
    // Stray continuation bytes and leads from F8 up are invalid and consume one byte.
    if (lead < 0xC0 || lead >= 0xF8) {
        return Step::Invalid;
    } else if (lead < 0xE0) {
        extra = 1, value = lead & 0x1F;
    } else if (lead < 0xF0) {
        extra = 2, value = lead & 0x0F;
    } else {
        extra = 3, value = lead & 0x07;
    }
    for (int i = 1; i <= extra; ++i) {
        // The sequence runs past end; used stays 1.
        if (p + i >= end) return Step::Truncated;
        unsigned b = p[i];
        if ((b & 0xC0) != 0x80) {
            // For E2 41, used is 1, so the 0x41 is decoded on the next step.
            used = static_cast<std::size_t>(i);  // the cutting byte starts the next sequence
            return Step::Invalid;
        }
        value = (value << 6) | (b & 0x3F);
    }
    used = static_cast<std::size_t>(extra) + 1;
    static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return Step::Invalid;
    cp = value;
    // A well-formed encoded U+FFFD counts as invalid too; the caller still emits U+FFFD and skips
    // its 3 bytes.
    return value == kReplacementChar ? Step::Invalid : Step::Ok;
}
}  // namespace

Utf16Counts utf8ToUtf16(char16_t* out, std::size_t capacity, std::string_view input, bool stopAtTruncated) {
    Utf16Counts counts;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(input.data());
    const unsigned char* end = p + input.size();
    while (p < end && counts.units < capacity) {
        std::uint32_t cp = kReplacementChar;
        std::size_t used = 1;
        Step step = decodeStrict(p, end, cp, used);
        // When the conversion continues, only the lead byte is consumed. For input ending E2 82,
        // the E2 and then the 82 each become U+FFFD, adding two to invalid.
        if (step == Step::Truncated) {
            if (stopAtTruncated) break;
            used = 1;
        }
        if (step != Step::Ok) {
            cp = kReplacementChar;
            ++counts.invalid;
        }
        if (cp > 0xFFFF) {
            // Breaking leaves the bytes unconsumed, so a later call can resume at counts.bytes.
            if (capacity - counts.units < 2) break;
            // 0x1F600 becomes 0xF600, which gives the units D83D and DE00.
            cp -= 0x10000;
            out[counts.units++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[counts.units++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[counts.units++] = static_cast<char16_t>(cp);
        }
        p += used;
        counts.bytes += used;
    }
    return counts;
}

Utf16Counts utf16LengthOfUtf8(std::string_view text, bool stopAtTruncated) {
    Utf16Counts total;
    // Only the counts are used; the scratch units are discarded.
    char16_t scratch[32];
    while (total.bytes < text.size()) {
        Utf16Counts c = utf8ToUtf16(scratch, 32, text.substr(total.bytes), stopAtTruncated);
        if (c.bytes == 0) break;  // stopped at a truncated sequence
        total.units += c.units;
        total.bytes += c.bytes;
        total.invalid += c.invalid;
    }
    return total;
}

std::u16string toWide(std::string_view utf8) {
    std::size_t nul = utf8.find('\0');
    if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    // stopAtTruncated is false so every byte is consumed, and the count matches what the second
    // pass writes into the exactly sized string.
    Utf16Counts counts = utf16LengthOfUtf8(utf8, false);
    std::u16string wide(counts.units, u'\0');
    if (counts.units) utf8ToUtf16(wide.data(), wide.size(), utf8, false);
    return wide;
}

std::u16string toWide(const char* utf8) { return utf8 ? toWide(std::string_view(utf8)) : std::u16string(); }

ko::string toUtf8(std::u16string_view wide) {
    ko::string out;
    // One unit yields at most 3 bytes and a surrogate pair yields 4, so this reserve is always
    // enough.
    out.reserve(wide.size() * 3);
    char buf[4];
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t u = wide[i];
        if (u == 0) break;
        std::uint32_t cp = u;
        // D83D DE00 combines to 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((u - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            cp = kReplacementChar;
        }
        char* p = buf;
        std::size_t n = encodeUtf8(p, cp);
        out.append(buf, n);
    }
    return out;
}

ko::string toUtf8(const char16_t* wide) {
    return wide ? toUtf8(std::u16string_view(wide)) : ko::string();
}

// ---- Splitting ----

ko::vector<ko::string> split(std::string_view text, std::string_view delimiter, bool skipEmpty) {
    ko::vector<ko::string> pieces;
    // For example, split("a,,b,", ",", false) gives "a", "", "b", and with skipEmpty set it gives
    // "a", "b".
    if (text.empty()) return pieces;
    if (delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t offset = 0;
    while (offset + delimiter.size() <= text.size()) {
        std::size_t p = text.find(delimiter, offset);
        if (p == std::string_view::npos) break;
        std::string_view piece = text.substr(offset, p - offset);
        if (!piece.empty() || !skipEmpty) pieces.emplace_back(piece);
        offset = p + delimiter.size();
        // A delimiter that ends the text returns here, before the trailing empty piece is added.
        if (offset >= text.size()) return pieces;
    }
    // The text after the last delimiter, such as "b" in "a,b", or the whole text when no delimiter
    // occurs.
    std::string_view rest = text.substr(offset);
    if (!rest.empty() || !skipEmpty) pieces.emplace_back(rest);
    return pieces;
}

// ---- Lower-casing ----

namespace {
// A run of the lower-case table: code points first..last (every one, or every
// second one when step is 2) map to code point + delta.
struct LowerRun {
    // With step 2, the run covers alternating pairs: 0x0100 maps to 0x0101, while 0x0101 is left
    // alone. delta is signed so that runs can map downwards.
    std::uint16_t first;
    std::uint16_t last;
    std::int16_t delta;
    std::uint8_t step;
};

// Sorted by first; runs do not overlap.
constexpr LowerRun kLowerRuns[] = {
    {0x0041, 0x005A, 32, 1},   {0x00C0, 0x00D6, 32, 1},   {0x00D8, 0x00DE, 32, 1},   {0x0100, 0x012E, 1, 2},
    {0x0132, 0x0136, 1, 2},    {0x0139, 0x0147, 1, 2},    {0x014A, 0x0176, 1, 2},    {0x0178, 0x0178, -121, 1},
    {0x0179, 0x017D, 1, 2},    {0x0181, 0x0181, 210, 1},  {0x0182, 0x0184, 1, 2},    {0x0186, 0x0186, 206, 1},
    {0x0187, 0x0187, 1, 1},    {0x018A, 0x018A, 205, 1},  {0x018B, 0x018B, 1, 1},    {0x018E, 0x018F, 202, 1},
    {0x0190, 0x0190, 203, 1},  {0x0191, 0x0191, 1, 1},    {0x0193, 0x0193, 205, 1},  {0x0194, 0x0194, 207, 1},
    {0x0196, 0x0196, 211, 1},  {0x0197, 0x0197, 209, 1},  {0x0198, 0x0198, 1, 1},    {0x019C, 0x019C, 211, 1},
    {0x019D, 0x019D, 213, 1},  {0x019F, 0x019F, 214, 1},  {0x01A0, 0x01A4, 1, 2},    {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 218, 1},  {0x01AC, 0x01AC, 1, 1},    {0x01AE, 0x01AE, 218, 1},  {0x01AF, 0x01AF, 1, 1},
    {0x01B1, 0x01B2, 217, 1},  {0x01B3, 0x01B5, 1, 2},    {0x01B7, 0x01B7, 219, 1},  {0x01B8, 0x01B8, 1, 1},
    {0x01BC, 0x01BC, 1, 1},    {0x01C4, 0x01C4, 2, 1},    {0x01C7, 0x01C7, 2, 1},    {0x01CA, 0x01CA, 2, 1},
    {0x01CD, 0x01DB, 1, 2},    {0x01DE, 0x01EE, 1, 2},    {0x01F1, 0x01F1, 2, 1},    {0x01F4, 0x01F4, 1, 1},
    {0x01FA, 0x0216, 1, 2},    {0x0386, 0x0386, 38, 1},   {0x0388, 0x038A, 37, 1},   {0x038C, 0x038C, 64, 1},
    {0x038E, 0x038F, 63, 1},   {0x0391, 0x03A1, 32, 1},   {0x03A3, 0x03AB, 32, 1},   {0x03E2, 0x03EE, 1, 2},
    {0x0401, 0x040C, 80, 1},   {0x040E, 0x040F, 80, 1},   {0x0410, 0x042F, 32, 1},   {0x0460, 0x0480, 1, 2},
    {0x0490, 0x04BE, 1, 2},    {0x04C1, 0x04C3, 1, 2},    {0x04C7, 0x04C7, 1, 1},    {0x04CB, 0x04CB, 1, 1},
    {0x04D0, 0x04EA, 1, 2},    {0x04EE, 0x04F4, 1, 2},    {0x04F8, 0x04F8, 1, 1},    {0x0531, 0x0556, 48, 1},
    {0x10A0, 0x10C5, 48, 1},   {0x1E00, 0x1E94, 1, 2},    {0x1EA0, 0x1EF8, 1, 2},    {0x1F08, 0x1F0F, -8, 1},
    {0x1F18, 0x1F1D, -8, 1},   {0x1F28, 0x1F2F, -8, 1},   {0x1F38, 0x1F3F, -8, 1},   {0x1F48, 0x1F4D, -8, 1},
    {0x1F59, 0x1F59, -8, 1},   {0x1F5B, 0x1F5B, -8, 1},   {0x1F5D, 0x1F5D, -8, 1},   {0x1F5F, 0x1F5F, -8, 1},
    {0x1F68, 0x1F6F, -8, 1},   {0x1F88, 0x1F8F, -8, 1},   {0x1F98, 0x1F9F, -8, 1},   {0x1FA8, 0x1FAF, -8, 1},
    {0x1FB8, 0x1FB9, -8, 1},   {0x1FD8, 0x1FD9, -8, 1},   {0x1FE8, 0x1FE9, -8, 1},   {0x24B6, 0x24CF, 26, 1},
    {0xFF21, 0xFF3A, 32, 1},
};
}  // namespace

std::uint32_t lowerCodePoint(std::uint32_t cp) noexcept {
    // The bounds are the first run's first and the last run's last.
    if (cp < 0x41 || cp > 0xFF3A) return cp;
    std::size_t lo = 0, hi = std::size(kLowerRuns);
    while (lo < hi) {  // first run whose last >= cp
        std::size_t mid = (lo + hi) / 2;
        if (kLowerRuns[mid].last < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    // cp lies past every run.
    if (lo == std::size(kLowerRuns)) return cp;
    const LowerRun& run = kLowerRuns[lo];
    // cp may fall in the gap before the run or off its step: 0x0102 maps to 0x0103, while 0x0103
    // is unchanged because (3 % 2) != 0.
    if (cp < run.first || (cp - run.first) % run.step != 0) return cp;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(cp) + run.delta);
}

std::uint32_t toLowerCodePoint(std::uint32_t cp) noexcept {
    std::uint32_t lower = lowerCodePoint(cp);
    // The platform fallback also sees every code point the table leaves unchanged, including ones
    // that are already lower-case.
    return lower != cp ? lower : platform::wideToLower(cp);
}

namespace {
template <class Sink>
void lowerInto(std::string_view text, Sink&& append) {
    const char* p = text.data();
    const char* end = p + text.size();
    char buf[4];
    // A NUL or the end of the view ends the loop, because decodeUtf8 then returns 0; a '?' from
    // malformed input passes through unchanged.
    while (std::uint32_t cp = decodeUtf8(p, end)) {
        char* q = buf;
        std::size_t n = encodeUtf8(q, toLowerCodePoint(cp));
        append(buf, n);
    }
}
}  // namespace

ko::string toLowerUtf8(std::string_view text) {
    ko::string out;
    // Lowering can change byte lengths, so this reserve is only a first guess; append grows as
    // needed.
    out.reserve(text.size());
    lowerInto(text, [&](const char* s, std::size_t n) { out.append(s, n); });
    return out;
}

void toLowerUtf8(std::string_view text, StackString& out) {
    // Clearing first makes the reserve count from empty, and a heap string keeps its block.
    out.clear();
    out.reserve(text.size());
    lowerInto(text, [&](const char* s, std::size_t n) { out.append(s, n); });
}

}  // namespace ko
