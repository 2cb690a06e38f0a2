/*
 * Tests ko::StringPool. intern returns one stable pointer for each distinct text, and indexOf
 * numbers texts in the order they were first interned. flatten lays the texts out NUL-terminated
 * in that same order. The constructor argument is the block size in bytes. The block tests show
 * that a text that doesn't fit opens a new block, that an oversized text gets a block of its own,
 * and that stored texts never move.
 */
#include <gtest/gtest.h>

#include <string>

#include "ko/StringPool.h"

namespace {

// flatten's bytes are copied into a std::string so that the embedded NULs take part in the
// comparison.
std::string table(const ko::StringPool& pool) {
    const auto bytes = pool.flatten();
    return std::string(bytes.begin(), bytes.end());
}

TEST(StringPool, InternsEachTextOnce) {
    ko::StringPool pool(4096);
    const char* a = pool.intern("alpha");
    std::string copy = "alpha";
    EXPECT_EQ(pool.intern(copy.c_str()), a);
    EXPECT_STREQ(a, "alpha");
    // intern stores its own copy of the text, not the caller's pointer.
    EXPECT_NE(a, copy.c_str());
    EXPECT_EQ(pool.size(), 1u);

    EXPECT_EQ(pool.indexOf("alpha"), 0);
    EXPECT_EQ(pool.indexOf("beta"), 1);  // a new text: the number of texts before it
    EXPECT_EQ(pool.indexOf("beta"), 1);
    EXPECT_EQ(pool.indexOf("alpha"), 0);
    EXPECT_EQ(pool.size(), 2u);
}

TEST(StringPool, EmptyAndNullTextsShareOneEntry) {
    ko::StringPool pool(4096);
    EXPECT_EQ(pool.indexOf("x"), 0);
    // The empty text and nullptr resolve to the same entry, here index 1.
    EXPECT_EQ(pool.indexOf(""), 1);
    EXPECT_EQ(pool.indexOf(nullptr), 1);
    EXPECT_EQ(pool.intern(nullptr), pool.intern(""));
    // The empty text is stored as a lone NUL right after "x\0".
    EXPECT_EQ(table(pool), std::string("x\0\0", 3));
}

TEST(StringPool, FlattenKeepsFirstInternOrder) {
    ko::StringPool empty(4096);
    EXPECT_TRUE(empty.flatten().empty());

    ko::StringPool pool(4096);
    for (const char* s : {"a", "b", "a", "c"}) pool.intern(s);
    // Repeated texts add nothing, so "a" appears once, in its first position.
    EXPECT_EQ(table(pool), std::string("a\0b\0c\0", 6));
}

TEST(StringPool, BlockBoundaries) {
    ko::StringPool pool(16);
    const char* first = pool.intern("0123456789");  // 11 bytes, 5 left in the block
    EXPECT_EQ(pool.blockCount(), 1u);
    const char* fits = pool.intern("abcd");  // exactly fills the block
    // Texts are packed back to back with their NULs: 11 + 5 fills the 16-byte block exactly.
    EXPECT_EQ(fits, first + 11);
    EXPECT_EQ(pool.blockCount(), 1u);
    pool.intern("xyz");  // opens a new block
    EXPECT_EQ(pool.blockCount(), 2u);
    pool.intern("0123456789ab");  // 13 bytes, 12 left: the tail stays unused
    EXPECT_EQ(pool.blockCount(), 3u);
    // flatten skips the unused tail of the block, so the total is 11 + 5 + 4 + 13 = 33 bytes.
    EXPECT_EQ(table(pool), std::string("0123456789\0abcd\0xyz\0" "0123456789ab\0", 33));
    EXPECT_EQ(pool.indexOf("0123456789ab"), 3);
}

TEST(StringPool, LongTextGetsABlockOfItsOwn) {
    ko::StringPool pool(4096);
    pool.intern("short");
    const std::string longText(5000, 'L');
    // 5001 bytes exceed the 4096-byte block, so the text gets a block sized to it.
    const char* stored = pool.intern(longText.c_str());
    EXPECT_EQ(pool.blockCount(), 2u);
    EXPECT_EQ(stored, longText);
    pool.intern("next");  // the long block is full: another block opens
    EXPECT_EQ(pool.blockCount(), 3u);
    EXPECT_EQ(table(pool), "short" + std::string(1, '\0') + longText + std::string(1, '\0') + "next" +
                               std::string(1, '\0'));
    EXPECT_EQ(pool.indexOf("next"), 2);
}

TEST(StringPool, StoredTextsNeverMove) {
    // With 32-byte blocks and texts of at most 9 bytes, 2000 texts open many blocks. Earlier
    // pointers must stay valid throughout.
    ko::StringPool pool(32);
    std::vector<std::pair<const char*, std::string>> handed;
    for (int i = 0; i < 2000; ++i) {
        std::string s = "name" + std::to_string(i);
        handed.emplace_back(pool.intern(s.c_str()), s);
    }
    EXPECT_GT(pool.blockCount(), 100u);
    for (std::size_t i = 0; i < handed.size(); ++i) {
        EXPECT_EQ(handed[i].first, handed[i].second) << i;
        // Every text is distinct, so its index equals the order in which it was interned.
        EXPECT_EQ(pool.indexOf(handed[i].second.c_str()), static_cast<std::int32_t>(i));
        EXPECT_EQ(pool.intern(handed[i].second.c_str()), handed[i].first);
    }
}

}  // namespace
