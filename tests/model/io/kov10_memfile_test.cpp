// The generation-10 memory file: inserting writes, seeking and string pooling.

#include <gtest/gtest.h>

#include <string>

#include "ko/Exception.h"
#include "model/io/kov10/MemBinaryFileW.h"

namespace {

std::string contents(const model::MemBinaryFileW& f) { return std::string(f.buffer().begin(), f.buffer().end()); }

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
