// The generation-10 memory file: inserting writes, seeking and string pooling.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ko/Exception.h"
#include "kovfs/IBinaryFile.h"
#include "model/io/kov10/MemBinaryFileW.h"

namespace {

std::string contents(const model::MemBinaryFileW& f) {
    ko::vector<char> all;
    f.bytes().copyTo(all);
    return std::string(all.begin(), all.end());
}

std::string table(const model::MemBinaryFileW& f) {
    auto t = f.strings().flatten();
    return std::string(t.begin(), t.end());
}

TEST(MemBinaryFileW, WritesAppendAtTheEndAndInsertAfterASeek) {
    model::MemBinaryFileW f;
    EXPECT_TRUE(f.is_open());
    EXPECT_STREQ(f.name(), "buffer");
    EXPECT_EQ(f.write("ab", 2), 2u);
    f.seek(1);
    EXPECT_EQ(f.write("X", 1), 1u);
    EXPECT_EQ(contents(f), "aXb");
    EXPECT_EQ(f.tell(), 2u);

    // Writes after the seek go in one after the other, ahead of the old bytes.
    EXPECT_EQ(f.write("YZ", 2), 2u);
    EXPECT_EQ(contents(f), "aXYZb");
    EXPECT_EQ(f.tell(), 4u);

    // Nothing written changes nothing.
    EXPECT_EQ(f.write("Q", 0), 0u);
    EXPECT_EQ(contents(f), "aXYZb");
    EXPECT_EQ(f.tell(), 4u);

    f.seek(5);
    f.write_u16(0x0A0B);
    EXPECT_EQ(contents(f), std::string("aXYZb\x0B\x0A", 7));
}

// A producer of `units` bytes, each the letter of its position ("abc..."),
// that counts the units it is asked for.
struct Letters {
    std::uint64_t made = 0;
    io::ByteProducer producer(std::uint64_t units) {
        return {units, 1, [this](void* dst, std::uint64_t first, std::uint64_t count) {
                    made += count;
                    for (std::uint64_t i = 0; i < count; ++i) static_cast<char*>(dst)[i] = char('a' + (first + i) % 26);
                }};
    }
};

std::string letters(std::uint64_t n) {
    std::string s;
    for (std::uint64_t i = 0; i < n; ++i) s += char('a' + i % 26);
    return s;
}

TEST(MemBinaryFileW, ProducedWritesGoInWhereWritesWould) {
    model::MemBinaryFileW f;
    Letters small;
    f.write("12", 2);
    // A small payload at the end is made at once, into the file's storage.
    EXPECT_EQ(f.write_produced(small.producer(3)), 3u);
    EXPECT_EQ(small.made, 3u);
    EXPECT_EQ(f.tell(), 5u);
    EXPECT_EQ(f.bytes().blocks().size(), 1u);
    EXPECT_EQ(contents(f), "12abc");

    // A large one is made only when the bytes are put out, as often as they are.
    Letters large;
    const std::uint64_t n = 300000;
    EXPECT_EQ(f.write_produced(large.producer(n)), n);
    EXPECT_EQ(large.made, 0u);
    EXPECT_EQ(f.tell(), 5 + n);
    EXPECT_EQ(f.bytes().size(), 5 + n);
    EXPECT_EQ(contents(f), "12abc" + letters(n));
    EXPECT_EQ(large.made, n);
    f.write("Z", 1);
    EXPECT_EQ(contents(f), "12abc" + letters(n) + "Z");
    EXPECT_EQ(large.made, 2 * n);

    // Before the end the payload is made at once and inserted; an insertion
    // into a kept payload makes it.
    f.seek(1);
    EXPECT_EQ(f.write_produced(small.producer(2)), 2u);
    EXPECT_EQ(f.tell(), 3u);
    f.seek(10);
    f.write("-", 1);
    large.made = 0;
    EXPECT_EQ(contents(f), "1ab2abc" + letters(3) + "-" + letters(n).substr(3) + "Z");
    EXPECT_EQ(large.made, 0u);

    Letters none;
    EXPECT_EQ(f.write_produced(none.producer(0)), 0u);
    EXPECT_EQ(none.made, 0u);
}

TEST(MemBinaryFileW, TakingTheBytesLeavesItEmpty) {
    model::MemBinaryFileW f;
    f.write_string("name");
    f.write("abc", 3);
    const model::FileBytes taken = f.takeBytes();
    EXPECT_EQ(taken.size(), 7u);
    EXPECT_TRUE(f.bytes().empty());
    EXPECT_EQ(f.tell(), 0u);
    // The pool stays: the same text keeps its index.
    f.write_string("other");
    f.write_string("name");
    EXPECT_EQ(contents(f), std::string("\1\0\0\0\0\0\0\0", 8));
}

TEST(MemBinaryFileW, SeekPastTheEndThrowsAndKeepsThePosition) {
    model::MemBinaryFileW f;
    f.write("abc", 3);
    EXPECT_THROW(f.seek(4), ko::ExtException);
    EXPECT_EQ(f.tell(), 3u);
    f.seek(0);
    EXPECT_EQ(f.tell(), 0u);
}

TEST(MemBinaryFileW, StringsBecomeIndicesInOrderOfFirstUse) {
    model::MemBinaryFileW f;
    f.write_string("model::RootNode");
    f.write_string("");
    f.write_string("model::Node");
    f.write_string("model::RootNode");
    f.write_string(ko::string("model::Node\0tail", 16));  // only the text before the NUL counts
    EXPECT_EQ(contents(f), std::string("\0\0\0\0"
                                       "\1\0\0\0"
                                       "\2\0\0\0"
                                       "\0\0\0\0"
                                       "\2\0\0\0",
                                       20));
    EXPECT_EQ(table(f), std::string("model::RootNode\0\0model::Node\0", 29));
}

TEST(MemBinaryFileW, LongStringIsPooledWhole) {
    model::MemBinaryFileW f;
    const ko::string small = "x";
    const ko::string big(10000, 'q');
    f.write_string(small);
    f.write_string(big);
    f.write_string(small);
    EXPECT_EQ(contents(f), std::string("\0\0\0\0\1\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(table(f), std::string("x\0", 2) + std::string(big.c_str()) + std::string(1, '\0'));
}

}  // namespace
