#pragma once
// Text functions of the core: a string over an owner-supplied inline buffer,
// UTF-8 decoding and encoding, UTF-8 <-> UTF-16 conversion (for the operating
// system boundary), splitting and lower-casing.
//
// Text is UTF-8 everywhere inside; UTF-16 only at calls of the system.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ko/Allocator.h"

namespace ko {

// A string that keeps its text in a buffer supplied by its owner until the text
// no longer fits; from then on it lives on the heap for the rest of the object's
// life. data()[size()] is always NUL. Allocation failures are reported
// ("ko_malloc" / "ko_realloc") and end the operation with std::bad_alloc.
class StackString {
public:
    // inlineBuffer holds inlineBytes bytes, the terminating NUL included.
    StackString(char* inlineBuffer, std::size_t inlineBytes) noexcept;
    ~StackString();
    StackString(const StackString&) = delete;
    StackString& operator=(const StackString&) = delete;

    void assign(const char* src, std::size_t n);
    void assign(std::string_view text) { assign(text.data(), text.size()); }
    void append(const char* src, std::size_t n);
    void append(std::string_view text) { append(text.data(), text.size()); }
    void push_back(char c) { append(&c, 1); }
    // Makes room for m characters (the NUL comes on top).
    void reserve(std::size_t m);
    // Removes [first, last); truncates when last is at or past the end.
    void erase(std::size_t first, std::size_t last);
    void erase(std::size_t first) { erase(first, m_length); }
    void clear() noexcept;
    // Removes the run of '/' and '\\' at the end, unless the text is nothing else (Path.cpp).
    void trimTrailingSeparators();

    const char* data() const noexcept { return m_data; }
    char* data() noexcept { return m_data; }
    const char* c_str() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_length; }
    std::size_t length() const noexcept { return m_length; }
    bool empty() const noexcept { return m_length == 0; }
    std::string_view view() const noexcept { return {m_data, m_length}; }
    operator std::string_view() const noexcept { return view(); }
    char operator[](std::size_t i) const noexcept { return m_data[i]; }

    bool isInline() const noexcept { return m_data == m_inline; }
    // Characters the inline buffer holds besides the NUL.
    std::size_t inlineCapacity() const noexcept { return m_inlineCapacity; }
    // Bytes of the heap allocation (NUL included), 0 before the first one.
    std::size_t heapCapacity() const noexcept { return m_heapCapacity; }

private:
    char* m_inline;
    std::size_t m_inlineCapacity;
    char* m_heap = nullptr;
    std::size_t m_heapCapacity = 0;
    char* m_data;
    std::size_t m_length = 0;
};

// A StackString that carries its own inline buffer of N bytes (NUL included).
template <std::size_t N>
class StackStringBuf : public StackString {
    static_assert(N >= 1);

public:
    StackStringBuf() noexcept : StackString(m_buffer, N) {}
    explicit StackStringBuf(std::string_view text) : StackStringBuf() { assign(text); }
    StackStringBuf(const StackStringBuf& other) : StackStringBuf() { assign(other.view()); }
    StackStringBuf& operator=(const StackStringBuf& other) {
        if (this != &other) assign(other.view());
        return *this;
    }

private:
    char m_buffer[N] = {};
};

// ---- UTF-8 ----

// The code point that stands for undecodable input.
constexpr std::uint32_t kReplacementChar = 0xFFFD;

// Decodes one UTF-8 sequence at cursor and advances past the bytes consumed.
// NUL gives 0. Malformed input (stray continuation byte, a sequence cut by a
// non-continuation byte, overlong forms, surrogates, values above U+10FFFF,
// the bytes FE/FF) gives '?'; the byte that cut a sequence is consumed with
// it, unless it is NUL, which gives 0. When end is given the sequence never
// reads at or past it (reaching end gives 0).
std::uint32_t decodeUtf8(const char*& cursor, const char* end = nullptr) noexcept;

// Writes the UTF-8 form of cp (1 to 4 bytes; '?' for values of 0x200000 or
// more) at cursor, advances it and returns the byte count.
std::size_t encodeUtf8(char*& cursor, std::uint32_t cp) noexcept;

// ---- UTF-16 ----

struct Utf16Counts {
    std::size_t units = 0;    // UTF-16 units written
    std::size_t bytes = 0;    // input bytes consumed
    std::size_t invalid = 0;  // sequences that became U+FFFD
};

// Decodes UTF-8 into out (capacity units) until out is full or the input is
// used up. Malformed sequences become U+FFFD and count as invalid. A sequence
// cut by the end of the input stops the conversion when stopAtTruncated is
// set, and otherwise becomes U+FFFD for its lead byte. Code points above
// U+FFFF become surrogate pairs (never split across the end of out).
Utf16Counts utf8ToUtf16(char16_t* out, std::size_t capacity, std::string_view input, bool stopAtTruncated);

// The counts of converting the whole text (out of space never stops it).
Utf16Counts utf16LengthOfUtf8(std::string_view text, bool stopAtTruncated);

// UTF-8 text (up to its end or a NUL) as UTF-16; malformed input as U+FFFD.
std::u16string toWide(std::string_view utf8);
std::u16string toWide(const char* utf8);
// UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
ko::string toUtf8(std::u16string_view wide);
ko::string toUtf8(const char16_t* wide);

// ---- Splitting ----

// Splits text at every occurrence of delimiter. Empty pieces are dropped when
// skipEmpty is set. A delimiter at the very end adds no trailing empty piece.
// An empty text gives no pieces; an empty delimiter gives the whole text.
ko::vector<ko::string> split(std::string_view text, std::string_view delimiter, bool skipEmpty);

// ---- Lower-casing ----

// The lower-case partner of cp from the core's fixed table, or cp itself.
std::uint32_t lowerCodePoint(std::uint32_t cp) noexcept;

// Lower-cases one code point the way the whole system does: the core table,
// then the fixed Unicode fallback for code points the table leaves alone.
std::uint32_t toLowerCodePoint(std::uint32_t cp) noexcept;

// Lower-cases UTF-8 text up to the end of the view or a NUL. Malformed
// sequences come out as '?'.
ko::string toLowerUtf8(std::string_view text);
// The same into a StackString (cleared first).
void toLowerUtf8(std::string_view text, StackString& out);

}  // namespace ko
