/*
 * Checks the typed read and write helpers against in-memory files: a writer records every byte and
 * the size of each write call, and a reader serves a fixed byte vector. Values are little-endian
 * and vectors and matrices are copied as stored. Strings are a 32-bit length followed by their
 * characters, and reads that run past the end fill the missing bytes with zeros.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <osg/Vec2f>
#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include "kovfs/support/MemoryFiles.h"

namespace {

using test::Bytes;

// One write to make, a name for the trace, and the bytes it must produce.
struct WriteCase {
    const char* what;
    std::function<std::uint64_t(io::IBinaryFileW&)> write;
    Bytes expected;
};

TEST(FileHelpersW, TypedWritesProduceLittleEndianBytesInOneWrite) {
    // Byte order: 0x1234 as u16 becomes 34 12, float 1.0 is 0x3F800000 and so 00 00 80 3F, and
    // values wider than the target keep only their low bytes, as 0x1FF becomes FF.
    const WriteCase cases[] = {
        {"u8 keeps the low byte", [](io::IBinaryFileW& f) { return f.write_u8(0x1FF); }, {0xFF}},
        {"u16", [](io::IBinaryFileW& f) { return f.write_u16(0x1234); }, {0x34, 0x12}},
        {"u32 one", [](io::IBinaryFileW& f) { return f.write_u32(1); }, {1, 0, 0, 0}},
        {"u32 keeps the low bits", [](io::IBinaryFileW& f) { return f.write_u32(0x1'2233'4455ull); },
         {0x55, 0x44, 0x33, 0x22}},
        {"u64", [](io::IBinaryFileW& f) { return f.write_u64(0x0102030405060708ull); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"float", [](io::IBinaryFileW& f) { return f.write_float(1.0f); }, {0, 0, 0x80, 0x3F}},
        {"double", [](io::IBinaryFileW& f) { return f.write_double(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"vec2", [](io::IBinaryFileW& f) { return f.write_raw8(osg::Vec2f(1, -2)); },
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}},
        {"vec3", [](io::IBinaryFileW& f) { return f.write_raw12(osg::Vec3f(0, 1, 2)); },
         {0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}},
        {"vec4", [](io::IBinaryFileW& f) { return f.write_raw16(osg::Vec4f(0, 0, 0, 1)); },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}},
        {"string abc", [](io::IBinaryFileW& f) { return f.write_string("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::MemoryFileW file;
        const std::uint64_t written = c.write(file);
        EXPECT_EQ(file.bytes, c.expected);
        // A prefix test on the case name picks out the string cases.
        if (std::string(c.what).rfind("string", 0) == 0) {
            // Length and characters are two writes; the count is the characters'.
            ASSERT_EQ(file.writeSizes.size(), 2u);
            // The returned count excludes the 4 length bytes.
            EXPECT_EQ(written, c.expected.size() - 4);
        } else {
            ASSERT_EQ(file.writeSizes.size(), 1u);
            EXPECT_EQ(written, c.expected.size());
        }
    }
}

TEST(FileHelpersW, EmptyStringIsAZeroLengthThenAnEmptyWrite) {
    test::MemoryFileW file;
    EXPECT_EQ(file.write_string(""), 0u);
    EXPECT_EQ(file.bytes, (Bytes{0, 0, 0, 0}));
    // Even an empty string makes a second write, of zero bytes.
    EXPECT_EQ(file.writeSizes, (std::vector<std::uint64_t>{4, 0}));
}

TEST(FileHelpersW, WideBlocksAreWrittenAsStored) {
    test::MemoryFileW file;
    std::array<double, 16> md{};
    std::array<float, 16> mf{};
    for (int i = 0; i < 16; ++i) md[i] = mf[i] = float(i);
    EXPECT_EQ(file.write_raw24(osg::Vec3d(1, 2, 3)), 24u);
    EXPECT_EQ(file.write_raw64(mf), 64u);
    EXPECT_EQ(file.write_raw128(md), 128u);
    ASSERT_EQ(file.bytes.size(), 24u + 64u + 128u);
    double d[3];
    std::memcpy(d, file.bytes.data(), 24);
    EXPECT_EQ(d[2], 3.0);
    double m[16];
    // Blocks follow each other with no padding, so the doubles start at 24 + 64 = 88.
    std::memcpy(m, file.bytes.data() + 88, 128);
    EXPECT_EQ(m[0], 0.0);
    EXPECT_EQ(m[15], 15.0);
    float f[16];
    std::memcpy(f, file.bytes.data() + 24, 64);
    EXPECT_EQ(f[15], 15.0f);
}

TEST(FileHelpersR, ReadersAssembleLittleEndianValues) {
    // Bytes lie back to back: u16, u32, u8, float, double, then two floats for the vector.
    test::MemoryFileR file(Bytes{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB, 0, 0, 0x80, 0x3F,  //
                                 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40});
    EXPECT_EQ(file.read_u16(), 0x1234);
    EXPECT_EQ(file.read_u32(), 0x12345678u);
    EXPECT_EQ(file.read_u8(), 0xAB);
    EXPECT_EQ(file.read_float(), 1.0f);
    EXPECT_EQ(file.read_double(), 1.0);
    osg::Vec2f v(9, 9);
    // The read fills v and returns it, replacing the 9s with 1 and 2 from the bytes 00 00 80 3F
    // and 00 00 00 40.
    EXPECT_EQ(file.read_raw8(v), osg::Vec2f(1, 2));
}

TEST(FileHelpersR, ShortReadsYieldZeros) {
    test::MemoryFileR file(Bytes{0x01, 0x02, 0, 0, 0x80, 0x3F});
    // A full 4-byte read of 01 02 00 00.
    EXPECT_EQ(file.read_u32(), 0x00000201u);
    test::MemoryFileR shortFile(Bytes{0x01, 0x02});
    // Only two bytes remain, so the high bytes are zero and the result is 0x0201; the next read
    // starts at the end and returns 0.0.
    EXPECT_EQ(shortFile.read_u32(), 0x0201u);
    EXPECT_EQ(shortFile.read_double(), 0.0);
    test::MemoryFileR vecFile(Bytes{0, 0, 0x80, 0x3F});
    osg::Vec3f v(7, 7, 7);
    // Four bytes fill x with 1.0, and y and z become zero instead of keeping 7; nothing is left
    // for read_raw16, so all four are zero.
    EXPECT_EQ(vecFile.read_raw12(v), osg::Vec3f(1, 0, 0));
    osg::Vec4f w(7, 7, 7, 7);
    EXPECT_EQ(vecFile.read_raw16(w), osg::Vec4f(0, 0, 0, 0));
}

}  // namespace
