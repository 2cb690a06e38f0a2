/*
 * Tests MemWriter, an in-memory IFile, against a real file. Each case in kTyped is written to both
 * a file from VFS_open_rewrite and a MemWriter, and both must agree on counts, positions and final
 * bytes. Later tests check that MemWriter only appends and cannot be read. They also check that
 * close drops its buffer while buffers taken earlier survive, that growth keeps every byte, that a
 * failed allocation throws with old bytes kept, and that long names are cut between characters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "ko/Allocator.h"
#include "kovfs/MemWriter.h"
#include "kovfs/RealPathFS.h"
#include "kovfs/support/TempDir.h"

namespace {

using kovfs_test::LogCapture;
using kovfs_test::TempDir;

// A null or empty buffer gives an empty string, so data() is never read when the size is zero.
std::string bytes_of(const kovfs::BufferPtr<>& b) {
    return b && b->size() ? std::string(reinterpret_cast<const char*>(b->data()), b->size()) : std::string();
}

struct TypedCase {
    const char* what;
    std::function<std::uint64_t(kovfs::IFile&)> write;
    std::string bytes;
};

// The first case passes a value wider than a byte to write_u8 and expects exactly one byte.
const TypedCase kTyped[] = {
    {"u8 of 0x1FF", [](kovfs::IFile& f) { return f.write_u8(0x1FF); }, std::string("\xFF", 1)},
    {"u16", [](kovfs::IFile& f) { return f.write_u16(0x1234); }, std::string("\x34\x12", 2)},
    {"u32 of 1", [](kovfs::IFile& f) { return f.write_u32(1); }, std::string("\x01\x00\x00\x00", 4)},
    {"u64", [](kovfs::IFile& f) { return f.write_u64(0x0102030405060708ull); },
     std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
    {"float", [](kovfs::IFile& f) { return f.write_float(1.0f); }, std::string("\x00\x00\x80\x3F", 4)},
    {"double", [](kovfs::IFile& f) { return f.write_double(1.0); },
     std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)},
    {"raw12", [](kovfs::IFile& f) {
         const float v[3] = {1.0f, 0.0f, -2.0f};
         return f.write_raw12(v);
     },
     std::string("\x00\x00\x80\x3F\x00\x00\x00\x00\x00\x00\x00\xC0", 12)},
};

// The same typed writes land as the same bytes in a real file and in memory.
TEST(TypedWrites, RealFileAndMemoryWriterAgree) {
    TempDir t;
    const std::string path = t / "typed.bin";
    kovfs::IFile* real = VFS_open_rewrite(path.c_str());
    ASSERT_NE(real, nullptr);
    kovfs::MemWriter mem;
    std::string expected;
    for (const TypedCase& c : kTyped) {
        EXPECT_EQ(c.write(*real), c.bytes.size()) << c.what;
        EXPECT_EQ(c.write(mem), c.bytes.size()) << c.what;
        expected += c.bytes;
        EXPECT_EQ(mem.tell(), expected.size()) << c.what;
        EXPECT_EQ(real->tell(), expected.size()) << c.what;
    }
    VFS_close(real);
    EXPECT_EQ(kovfs_test::read_file(path), expected);
    EXPECT_EQ(bytes_of(mem.get_buffer()), expected);
}

TEST(MemWriter, AppendsWhateverSeekSays) {
    kovfs::MemWriter w;
    EXPECT_STREQ(w.name(), "kovfs::MemWriter");
    EXPECT_STREQ(w.source(), "");
    EXPECT_EQ(w.write("abc", 3), 3u);
    // The refused seek does not move the write point, so the next write still appends and gives
    // abcde.
    EXPECT_FALSE(w.seek(0));
    EXPECT_EQ(w.write("de", 2), 2u);
    EXPECT_EQ(w.write("ignored", 0), 0u);
    EXPECT_EQ(w.tell(), 5u);
    EXPECT_EQ(w.size(), 5u);
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(w.read(buf, sizeof buf), 0u);
    EXPECT_EQ(buf[0], 'x');
    double d = 0;
    EXPECT_FALSE(w.get_meta_float("k", &d));

    kovfs::BufferPtr<> kept = w.get_buffer();
    EXPECT_EQ(bytes_of(kept), "abcde");
    w.close();
    EXPECT_FALSE(w.get_buffer());
    EXPECT_EQ(w.size(), 0u);
    EXPECT_EQ(w.write("z", 1), 0u);  // nothing to write into after close
    EXPECT_EQ(bytes_of(kept), "abcde");  // a buffer taken before close stays valid
}

TEST(MemWriter, GrowsByHalfAndKeepsEveryByte) {
    kovfs::MemWriter w;
    std::string expected;
    // Piece lengths cycle through 1 to 37, so 5000 writes total 94,920 bytes and force many
    // reallocations.
    for (int i = 0; i < 5000; ++i) {
        const std::string piece(static_cast<std::size_t>(i % 37 + 1), static_cast<char>('a' + i % 26));
        w.write(piece.data(), piece.size());
        expected += piece;
    }
    EXPECT_EQ(bytes_of(w.get_buffer()), expected);
}

std::size_t g_failAbove = 0;
// Malloc hook that fails any request over g_failAbove bytes.
void* fail_large(std::size_t n) { return n > g_failAbove ? nullptr : std::malloc(n); }

TEST(MemWriter, FailedGrowthIsReportedAndThrowsWithBytesKept) {
    kovfs::MemWriter w("short");
    EXPECT_STREQ(w.name(), "short");
    ASSERT_EQ(w.write("0123456789", 10), 10u);
    // With 10 bytes held, growing by 1000 needs more than 100 bytes, so the allocation fails.
    g_failAbove = 100;
    std::string log;
    {
        LogCapture cap;
        ko::setMallocHook(fail_large);
        EXPECT_THROW(w.write(std::string(1000, 'x').data(), 1000), std::bad_alloc);
        // The hook is cleared right after the throw, so the later writes allocate normally.
        ko::setMallocHook(nullptr);
        log = cap.text();
    }
    EXPECT_THAT(log, testing::HasSubstr("ko_malloc"));
    EXPECT_EQ(bytes_of(w.get_buffer()), "0123456789");
    EXPECT_EQ(w.write("ab", 2), 2u);
    EXPECT_EQ(bytes_of(w.get_buffer()), "0123456789ab");
}

TEST(MemWriter, LongNamesAreCutOnACharacterBoundary) {
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\xC3\xA9";  // 80 bytes of é
    kovfs::MemWriter w(name.c_str());
    // Each é is two bytes, so an even kept length that is a prefix shows the cut fell between
    // characters.
    const std::string kept = w.name();
    EXPECT_LT(kept.size(), name.size());
    EXPECT_EQ(kept.size() % 2, 0u);
    EXPECT_EQ(kept, name.substr(0, kept.size()));
}

}  // namespace
