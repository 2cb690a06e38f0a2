/*
 * Tests ko/String.h. It covers StackStringBuf's inline storage and heap growth, tables for UTF-8
 * decoding and encoding, UTF-8 to UTF-16 conversion with its counts, split, and lower-casing by
 * table with a fallback. The pinned growth rules are that assign sizes the heap block as
 * floor(length * 1.8 + 1), while append past the inline space allocates exactly length + 1.
 * Invalid UTF-8 becomes '?' or U+FFFD, depending on the function.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ko/String.h"

namespace {

// ---- StackString ----

TEST(StackString, InlineUntilFullThenHeapForGood) {
    ko::StackStringBuf<256> s;
    // One byte of the 256 is kept for the NUL.
    EXPECT_EQ(s.inlineCapacity(), 255u);
    s.assign(std::string(254, 'a'));
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(s.size(), 254u);

    // assign stays inline only while the length is below the inline capacity, so 255 characters go
    // to the heap: 255 * 1.8 + 1 = 460.
    s.assign(std::string(255, 'b'));
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.heapCapacity(), 460u);  // floor(255 * 1.8 + 1)
    EXPECT_EQ(s.view(), std::string(255, 'b'));

    // Short texts stay on the heap once it is used.
    s.assign("xy");
    EXPECT_FALSE(s.isInline());
    EXPECT_STREQ(s.c_str(), "xy");
    EXPECT_EQ(s.heapCapacity(), 460u);
}

TEST(StackString, EmptyPiecesMayComeWithoutText) {
    ko::StackStringBuf<16> s;
    // A null pointer with length zero is accepted and leaves an empty, NUL-terminated text.
    s.assign(nullptr, 0);
    EXPECT_STREQ(s.c_str(), "");
    s.append(nullptr, 0);
    s.append("ab", 2);
    s.append(nullptr, 0);
    EXPECT_STREQ(s.c_str(), "ab");
    s.assign(nullptr, 0);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(StackString, AppendPastInlineMovesToExactSize) {
    ko::StackStringBuf<256> s;
    s.assign(std::string(255, 'a'));  // 255 is not below the capacity: heap
    ko::StackStringBuf<256> t;
    t.assign(std::string(200, 'a'));
    t.append(std::string(55, 'b'));
    EXPECT_TRUE(t.isInline());  // 255 characters fit by append
    // Append allows exactly the inline capacity, while assign needs less than it; one more
    // character moves to a heap block of exactly 257 rather than 1.8 times the length.
    t.append("c", 1);
    EXPECT_FALSE(t.isInline());
    EXPECT_EQ(t.heapCapacity(), 257u);  // new length + 1
    EXPECT_EQ(t.size(), 256u);
    EXPECT_EQ(t.view().substr(198), std::string(2, 'a') + std::string(55, 'b') + "c");
    EXPECT_EQ(t.c_str()[256], '\0');
}

TEST(StackString, AppendToEmptyActsAsAssignAndSelfAppendIsSafe) {
    ko::StackStringBuf<8> s;
    s.append("abc", 3);
    EXPECT_EQ(s.view(), "abc");
    s.append(s.view());  // grows to the heap while reading itself
    s.append(s.view());
    EXPECT_EQ(s.view(), "abcabcabcabc");
    // Assigning from a view of the string itself keeps the right text.
    s.assign(s.view().substr(3));
    EXPECT_EQ(s.view(), "abcabcabc");
}

TEST(StackString, EraseTruncatesAndIgnoresOutOfRange) {
    ko::StackStringBuf<16> s("hello/world");
    // A start past the end is ignored.
    s.erase(20, 30);
    EXPECT_EQ(s.view(), "hello/world");
    // With no count given, erase cuts everything from position 5 on.
    s.erase(5);
    EXPECT_EQ(s.view(), "hello");
    EXPECT_EQ(s.c_str()[5], '\0');
    // This removes 3 characters from index 1: "hello" becomes "h" + "lo".
    s.erase(1, 3);
    EXPECT_EQ(s.view(), "hlo");
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.c_str(), "");
}

TEST(StackString, CopyOwnsItsBuffer) {
    ko::StackStringBuf<4> a("longer than four");
    // The copy gets its own heap block, so changing a afterwards leaves b as it was.
    ko::StackStringBuf<4> b(a);
    a.assign("x");
    EXPECT_EQ(b.view(), "longer than four");
    ko::StackStringBuf<4> c;
    c = b;
    EXPECT_EQ(c.view(), "longer than four");
}

// ---- UTF-8 ----

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::uint32_t cp;
    std::size_t consumed;
};

TEST(Utf8, DecodeTable) {
    // Malformed sequences give '?' but still consume every byte their lead byte claims, even an
    // ASCII byte after it. A NUL cut-off returns 0 and consumes the NUL too.
    const DecodeCase cases[] = {
        {"ascii", "A", 'A', 1},
        {"nul", std::string(1, '\0'), 0, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes carried whole", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"largest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"lone continuation", "\x80", '?', 1},
        {"cut by ascii consumes it", "\xC3" "A", '?', 2},
        {"cut by nul ends", std::string("\xC3\0", 2), 0, 2},
        {"overlong two bytes", "\xC0\xAF", '?', 2},
        {"overlong C1", "\xC1\xBF", '?', 2},
        {"overlong three bytes", "\xE0\x80\xAF", '?', 3},
        {"overlong four bytes", "\xF0\x80\x80\xAF", '?', 4},
        {"surrogate", "\xED\xA0\x80", '?', 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", '?', 4},
        {"five-byte form", "\xF8\x88\x80\x80\x80", '?', 5},
        {"FE is no end marker", "\xFE\x80\x80\x80\x80\x80", '?', 6},
        {"FF cut early", "\xFF" "a", '?', 2},
    };
    for (const auto& c : cases) {
        // Eight trailing NULs keep the decoder inside the buffer when a sequence claims more bytes
        // than it has.
        std::string buf = c.bytes + std::string(8, '\0');
        const char* p = buf.data();
        EXPECT_EQ(ko::decodeUtf8(p), c.cp) << c.name;
        EXPECT_EQ(static_cast<std::size_t>(p - buf.data()), c.consumed) << c.name;
    }
}

TEST(Utf8, DecodeStopsAtViewEnd) {
    const char text[] = "\xE2\x82\xAC";
    const char* p = text;
    // The end pointer sits two bytes in, so the three-byte sequence counts as cut off and gives
    // '?'. At the end, the decoder returns 0 and does not advance.
    EXPECT_EQ(ko::decodeUtf8(p, text + 2), static_cast<std::uint32_t>('?'));
    EXPECT_EQ(p, text + 2);
    EXPECT_EQ(ko::decodeUtf8(p, text + 2), 0u);
    EXPECT_EQ(p, text + 2);
}

TEST(Utf8, EncodeTableAndRoundTrip) {
    struct Case {
        std::uint32_t cp;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x200000, "?"},
    };
    for (const auto& c : cases) {
        char buf[8] = {};
        char* p = buf;
        // encodeUtf8 returns the number of bytes written and advances p; values above U+10FFFF
        // come out as a single '?'.
        EXPECT_EQ(ko::encodeUtf8(p, c.cp), c.bytes.size()) << std::hex << c.cp;
        EXPECT_EQ(std::string(buf, p), c.bytes) << std::hex << c.cp;
        if (c.cp <= 0x10FFFF) {
            const char* q = buf;
            EXPECT_EQ(ko::decodeUtf8(q), c.cp);
        }
    }
}

// ---- UTF-16 ----

TEST(Utf16, ConvertsPairsAndReplacesInvalid) {
    std::string text = "a\xC3\xA9\xF0\x9F\x98\x80" "\x80" "\xC3" "b" "\xEF\xBF\xBD";
    auto counts = ko::utf16LengthOfUtf8(text, false);
    EXPECT_EQ(counts.units, 8u);  // a, é, pair, FFFD, FFFD, b, FFFD
    EXPECT_EQ(counts.bytes, text.size());
    EXPECT_EQ(counts.invalid, 3u);
    std::u16string wide = ko::toWide(text.c_str());
    EXPECT_EQ(wide, std::u16string(u"a\u00E9\U0001F600\uFFFD\uFFFDb\uFFFD"));
    EXPECT_EQ(ko::toUtf8(wide), ko::string("a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD"));
}

TEST(Utf16, TruncatedSequenceAtEnd) {
    std::string text = "ab\xE2\x82";
    EXPECT_EQ(ko::utf16LengthOfUtf8(text, true).bytes, 2u);
    auto all = ko::utf16LengthOfUtf8(text, false);
    EXPECT_EQ(all.units, 4u);
    EXPECT_EQ(all.invalid, 2u);
}

TEST(Utf16, OutputFullNeverSplitsAPair) {
    char16_t out[2];
    // After 'a' only one unit is left, so the surrogate pair is not started and only 1 byte counts
    // as read.
    auto c = ko::utf8ToUtf16(out, 2, "a\xF0\x9F\x98\x80", false);
    EXPECT_EQ(c.units, 1u);
    EXPECT_EQ(c.bytes, 1u);
}

TEST(Utf16, LongTextCountsAcrossChunksAndUnpairedSurrogates) {
    std::string text;
    // 50 * (1 + 2) gives 150 units.
    for (int i = 0; i < 50; ++i) text += "x\xF0\x9F\x98\x80";  // pairs straddle 32-unit chunks
    EXPECT_EQ(ko::utf16LengthOfUtf8(text, true).units, 150u);
    EXPECT_EQ(ko::toWide(text).size(), 150u);
    EXPECT_EQ(ko::toUtf8(ko::toWide(text)), ko::string(text));
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    // Unpaired surrogates of either half become U+FFFD in UTF-8.
    EXPECT_EQ(ko::toUtf8(lone), ko::string("a\xEF\xBF\xBD" "b\xEF\xBF\xBD"));
    EXPECT_TRUE(ko::toWide("").empty());
    EXPECT_TRUE(ko::toUtf8(u"").empty());
}

// ---- split ----

TEST(Split, Table) {
    struct Case {
        const char* text;
        bool skipEmpty;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a//b", false, {"a", "", "b"}},
        {"a//b", true, {"a", "b"}},
        {"a/b/", false, {"a", "b"}},
        {"a/b/", true, {"a", "b"}},
        {"/a", false, {"", "a"}},
        {"/a", true, {"a"}},
        {"", false, {}},
        {"/", false, {""}},
        {"abc", false, {"abc"}},
    };
    for (const auto& c : cases) {
        auto got = ko::split(c.text, "/", c.skipEmpty);
        std::vector<std::string> pieces(got.begin(), got.end());
        EXPECT_EQ(pieces, c.pieces) << c.text << " skip=" << c.skipEmpty;
    }
    auto multi = ko::split("a::b:c::", "::", false);
    ASSERT_EQ(multi.size(), 2u);
    // The separator is matched as a whole, so a single ':' stays inside the piece and the trailing
    // "::" adds nothing.
    EXPECT_EQ(multi[1], "b:c");
    // An empty separator returns the whole text as one piece.
    EXPECT_EQ(ko::split("a/b", "", false).size(), 1u);
}

// ---- lower-casing ----

TEST(Lower, TableRunBoundaries) {
    struct Case {
        std::uint32_t cp, lower;
    } cases[] = {
        {0x40, 0x40},     {0x41, 0x61},     {0x5A, 0x7A},     {0x5B, 0x5B},     {0xC0, 0xE0},
        {0xD6, 0xF6},     {0xD7, 0xD7},     {0xD8, 0xF8},     {0xDE, 0xFE},     {0xDF, 0xDF},
        {0x0100, 0x0101}, {0x0101, 0x0101}, {0x012E, 0x012F}, {0x0130, 0x0130}, {0x0178, 0x00FF},
        {0x0179, 0x017A}, {0x017D, 0x017E}, {0x0181, 0x0253}, {0x018E, 0x0258}, {0x018F, 0x0259},
        {0x01C4, 0x01C6}, {0x01C5, 0x01C5}, {0x0216, 0x0217}, {0x0218, 0x0218}, {0x0386, 0x03AC},
        {0x0390, 0x0390}, {0x0391, 0x03B1}, {0x03A2, 0x03A2}, {0x03AB, 0x03CB}, {0x0400, 0x0400},
        {0x0401, 0x0451}, {0x040D, 0x040D}, {0x042F, 0x044F}, {0x0480, 0x0481}, {0x0482, 0x0482},
        {0x0531, 0x0561}, {0x10C5, 0x10F5}, {0x1E94, 0x1E95}, {0x1E96, 0x1E96}, {0x1F08, 0x1F00},
        {0x1F59, 0x1F51}, {0x1F5A, 0x1F5A}, {0x24B6, 0x24D0}, {0x24CF, 0x24E9}, {0xFF21, 0xFF41},
        {0xFF3A, 0xFF5A}, {0xFF3B, 0xFF3B}, {0x1F600, 0x1F600},
    };
    // Each run is checked at its first and last code points and at the one right after it.
    for (const auto& c : cases) EXPECT_EQ(ko::lowerCodePoint(c.cp), c.lower) << std::hex << c.cp;
}

TEST(Lower, TableHas665Entries) {
    int changed = 0;
    // Counting every BMP code point that lowerCodePoint changes pins the table size, so adding or
    // dropping a row breaks this test.
    for (std::uint32_t cp = 0; cp <= 0xFFFF; ++cp) changed += ko::lowerCodePoint(cp) != cp;
    EXPECT_EQ(changed, 665);
}

TEST(Lower, TextUsesTableThenFixedFallback) {
    EXPECT_EQ(ko::toLowerUtf8("\xC3\x80" "B"), ko::string("\xC3\xA0" "b"));
    // U+0130 is not in the table: the fallback gives 'i' whatever the locale.
    EXPECT_EQ(ko::toLowerUtf8("\xC4\xB0X"), ko::string("ix"));
    // Beyond the BMP: Deseret capital long I (U+10400) lower-cases to U+10428.
    EXPECT_EQ(ko::toLowerUtf8("\xF0\x90\x90\x80"), ko::string("\xF0\x90\x90\xA8"));
    // Emoji and malformed input.
    EXPECT_EQ(ko::toLowerUtf8("A\xF0\x9F\x98\x80\xC0\xAF" "Z"), ko::string("a\xF0\x9F\x98\x80?z"));
    // Stops at a NUL and at the end of the view.
    EXPECT_EQ(ko::toLowerUtf8(std::string_view("AB\0CD", 5)), ko::string("ab"));
    EXPECT_EQ(ko::toLowerUtf8(std::string_view("ABCD", 2)), ko::string("ab"));
}

TEST(Lower, IntoStackString) {
    ko::StackStringBuf<8> out("old text");
    // The old content is replaced, and the 18-character result spills past the 7 inline
    // characters.
    ko::toLowerUtf8("DATA/TEXTURES/\xD0\x90\xD0\x91.DDS", out);
    EXPECT_EQ(out.view(), "data/textures/\xD0\xB0\xD0\xB1.dds");
}

}  // namespace
