// The generation-10 memory file: inserting writes, seeking and string pooling.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "ko/Exception.h"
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

TEST(MemBinaryFileW, FilledWritesGoInWhereWritesWould) {
    model::MemBinaryFileW f;
    f.write("ab", 2);
    // At the end the filler writes into the file's own storage.
    const void* given = nullptr;
    EXPECT_EQ(f.write_filled(3, [&given](void* dst) {
        given = dst;
        std::memcpy(dst, "cde", 3);
    }), 3u);
    EXPECT_EQ(contents(f), "abcde");
    EXPECT_EQ(f.tell(), 5u);
    const auto& block = f.bytes().blocks().back();
    EXPECT_EQ(given, block.data + block.size - 3);

    // After a seek the bytes are inserted.
    f.seek(1);
    EXPECT_EQ(f.write_filled(2, [](void* dst) { std::memcpy(dst, "XY", 2); }), 2u);
    EXPECT_EQ(contents(f), "aXYbcde");
    EXPECT_EQ(f.tell(), 3u);

    // A filler that throws writes nothing, wherever the position is.
    for (std::uint64_t position : {3u, 7u}) {
        f.seek(position);
        EXPECT_THROW(f.write_filled(4, [](void*) { throw std::runtime_error("no"); }), std::runtime_error);
        EXPECT_EQ(contents(f), "aXYbcde");
        EXPECT_EQ(f.tell(), position);
    }
    EXPECT_EQ(f.write_filled(0, [](void*) { ADD_FAILURE(); }), 0u);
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
