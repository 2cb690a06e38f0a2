/*
 * Tests an index list of a type code (5 by default) and 32-bit values. It covers the sorted set of
 * used values, compaction to ranks, appending with an offset and copying. Its record is one
 * width-code byte, a u32 count, a u32 type and the values at the narrowest of 1, 2 or 4 bytes that
 * holds the largest. A read either restores a list in full or throws and leaves the target as it
 * was.
 */
#include "model/Indices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>

#include "ko/Exception.h"
#include "kovfs/support/MemoryFiles.h"

namespace {

using model::Indices;
using ::testing::ElementsAre;

// Defaults to type 5 so most lists share a type and can be appended to one another.
Indices list(std::initializer_list<std::uint32_t> values, std::uint32_t type = 5) {
    Indices i;
    i.type = type;
    i.values.assign(values.begin(), values.end());
    return i;
}

TEST(Indices, NewListIsAnEmptyTriangleList) {
    const Indices i;
    EXPECT_EQ(i.type, 5u);
    EXPECT_TRUE(i.values.empty());
    EXPECT_TRUE(i.getUsedIndices().empty());
}

TEST(Indices, UsedIndicesAndCompact) {
    // getUsedIndices gives each distinct value once in ascending order, and compact replaces every
    // value by its rank in that set, so 7, 3, 7, 9 becomes 1, 0, 1, 2; the largest u32 is ranked
    // like any other value.
    Indices i = list({7, 3, 7, 9});
    EXPECT_THAT(i.getUsedIndices(), ElementsAre(3, 7, 9));
    i.compact();
    EXPECT_THAT(i.values, ElementsAre(1, 0, 1, 2));
    Indices big = list({0xFFFFFFFFu, 5, 0xFFFFFFFFu});
    big.compact();
    EXPECT_THAT(big.values, ElementsAre(1, 0, 1));
    Indices empty;
    empty.compact();
    EXPECT_TRUE(empty.values.empty());
}

TEST(Indices, AppendWithOffset) {
    Indices a = list({0, 1, 2});
    ASSERT_TRUE(a.append(4, list({0, 1, 2})));
    EXPECT_THAT(a.values, ElementsAre(0, 1, 2, 4, 5, 6));
    // 32-bit arithmetic wraps.
    ASSERT_TRUE(a.append(0xFFFFFFFFu, list({1})));
    EXPECT_EQ(a.values.back(), 0u);
    // Appending to itself reads the values as they were.
    Indices self = list({1, 2});
    // self is both target and source, and the result 11, 12 shows only the two original values are
    // offset.
    ASSERT_TRUE(self.append(10, self));
    EXPECT_THAT(self.values, ElementsAre(1, 2, 11, 12));

    // A type 4 list can't be appended to a type 5 one: append returns false and the values stay as
    // they were.
    EXPECT_FALSE(a.append(0, list({9}, 4)));
    EXPECT_THAT(a.values, ElementsAre(0, 1, 2, 4, 5, 6, 0));
}

TEST(Indices, CopiesTypeAndValues) {
    const Indices a = list({3, 4}, 4);
    Indices b;
    b = a;
    EXPECT_EQ(b.type, 4u);
    EXPECT_THAT(b.values, ElementsAre(3, 4));
}

TEST(IndicesRecord, WidthFollowsTheLargestValue) {
    using test::Bytes;
    struct Case {
        std::initializer_list<std::uint32_t> values;
        Bytes expected;
    };
    // Width code 0 holds values up to 255, code 1 up to 65535 and code 2 anything larger; count
    // and type follow as little-endian u32.
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0, 5, 0, 0, 0}},
        {{0, 1, 255}, {0, 3, 0, 0, 0, 5, 0, 0, 0, 0, 1, 255}},
        {{0, 256}, {1, 2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 1}},
        {{65535, 2}, {1, 2, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 2, 0}},
        {{0, 65536}, {2, 2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {{0xFFFFFFFFu}, {2, 1, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        test::MemoryFileW file;
        list(c.values).write(file);
        EXPECT_EQ(file.bytes, c.expected) << "first byte " << int(c.expected[0]) << ", " << c.values.size() << " values";
    }
    test::MemoryFileW typed;
    list({1}, 4).write(typed);
    EXPECT_EQ(typed.bytes, (Bytes{0, 1, 0, 0, 0, 4, 0, 0, 0, 1}));
}

TEST(IndicesRecord, ReadRestoresEveryWidth) {
    for (const Indices& src : {list({300, 2, 1}), list({7, 255, 0}, 4), list({70000, 0, 5}), list({})}) {
        test::MemoryFileW out;
        src.write(out);
        test::MemoryFileR in(out.bytes);
        // The target starts with other values and type 1, so the checks show read replaces both,
        // and a remaining() of 0 shows it consumes exactly the record.
        Indices back = list({9, 9}, 1);
        back.read(in);
        EXPECT_EQ(back.type, src.type);
        EXPECT_EQ(back.values, src.values);
        EXPECT_EQ(in.remaining(), 0u);
    }
    // An empty list with the widest code reads as empty.
    test::MemoryFileR wideEmpty(test::Bytes{2, 0, 0, 0, 0, 5, 0, 0, 0});
    Indices empty = list({1});
    empty.read(wideEmpty);
    EXPECT_TRUE(empty.values.empty());
}

TEST(IndicesRecord, ReadRefusesUnknownCodesAndShortInput) {
    struct Case {
        const char* what;
        test::Bytes bytes;
        const char* message;
    };
    // A count of 0xFFFFFFFF four-byte values is far beyond the input and reads as truncated, like
    // values cut short.
    const Case cases[] = {
        {"code 3", {3, 1, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "Unknown index width code."},
        {"two-byte values cut", {1, 2, 0, 0, 0, 5, 0, 0, 0, 1, 0, 2}, "Index data is truncated."},
        {"huge count", {2, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0}, "Index data is truncated."},
    };
    for (const Case& c : cases) {
        test::MemoryFileR in(c.bytes);
        Indices target = list({4, 5}, 4);
        try {
            target.read(in);
            ADD_FAILURE() << c.what;
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        // After a failed read, type and values are untouched.
        EXPECT_EQ(target.type, 4u) << c.what;
        EXPECT_THAT(target.values, ElementsAre(4, 5)) << c.what;
    }
}

}  // namespace
