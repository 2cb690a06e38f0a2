// The block list of a file being written: appends, in-place payloads and
// insertions give the bytes a plain string gets from the same edits, and
// bytes once appended stay where they are.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ko/Exception.h"
#include "kovfs/IBinaryFile.h"
#include "model/io/FileBytes.h"
#include "model/io/FileBytesWriter.h"

namespace {

std::string contents(const model::FileBytes& f) {
    ko::vector<char> all;
    f.copyTo(all);
    return std::string(all.begin(), all.end());
}

// The blocks account for every byte and none holds more than it has room for.
void expectConsistent(const model::FileBytes& f) {
    std::uint64_t total = 0;
    for (const auto& b : f.blocks()) {
        EXPECT_LE(b.size, b.capacity);
        total += b.size;
    }
    EXPECT_EQ(total, f.size());
}

std::string pattern(std::uint64_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    for (std::uint64_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (seed + i * 7) % 26);
    return s;
}

// A producer of the bytes of text in units of unitSize bytes (the text's
// length a multiple of it).
io::ByteProducer producerOf(const std::string& text, std::uint64_t unitSize) {
    return {text.size() / unitSize, unitSize, [text, unitSize](void* dst, std::uint64_t first, std::uint64_t count) {
                text.copy(static_cast<char*>(dst), count * unitSize, first * unitSize);
            }};
}

TEST(FileBytes, EditsMatchAPlainString) {
    // Sizes from one byte to several blocks, positions at the ends, inside
    // blocks and on their edges.
    const std::uint64_t sizes[] = {1, 3, 8, 100, 4095, 4096, 4097, 20000, 70000};
    std::uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };

    model::FileBytes f;
    std::string expected;
    for (int op = 0; op < 400; ++op) {
        const std::uint64_t n = sizes[(next() >> 8) % std::size(sizes)] / (expected.size() > 400000 ? 16 : 1);
        const std::string bytes = pattern(n, op);
        switch ((next() >> 12) % 5) {
            case 0:
                f.append(bytes.data(), n);
                expected += bytes;
                break;
            case 1: {
                char* dst = f.prepare(n);
                bytes.copy(dst, n);
                f.commit(n);
                expected += bytes;
                break;
            }
            case 2: {
                // Somewhere, often on a block edge.
                std::uint64_t position = expected.empty() ? 0 : (next() >> 4) % (expected.size() + 1);
                if (op % 3 == 0 && !f.blocks().empty()) {
                    position = 0;
                    for (std::size_t k = 0; k <= (next() >> 5) % f.blocks().size(); ++k) position += f.blocks()[k].size;
                }
                f.insert(position, bytes.data(), n);
                expected.insert(position, bytes);
                break;
            }
            case 3: {
                // Kept as its producer, in units of 1, 3 or 36 bytes.
                const std::uint64_t unit = op % 3 == 0 ? 1 : op % 3 == 1 ? 3 : 36;
                const std::string whole = bytes.substr(0, n / unit * unit);
                f.appendProduced(producerOf(whole, unit));
                expected += whole;
                break;
            }
            default:
                f.insert(op % 2 ? 0 : expected.size(), bytes.data(), n);
                expected.insert(op % 2 ? 0 : expected.size(), bytes);
        }
        ASSERT_EQ(f.size(), expected.size()) << "operation " << op;
        ASSERT_EQ(contents(f), expected) << "operation " << op;
    }
    expectConsistent(f);
}

TEST(FileBytes, ProducedBlocksAreMadeInPiecesWhenPutOut) {
    const std::string head = "head", tail = "tail";
    const std::string big = pattern(3 * 1000003, 5);  // about 3 MB in units of 3 bytes
    model::FileBytes f;
    f.append(head.data(), head.size());
    io::ByteProducer p = producerOf(big, 3);
    std::uint64_t nextUnit = 0, calls = 0;
    const auto make = p.make;
    p.make = [&](void* dst, std::uint64_t first, std::uint64_t count) {
        // In order, each unit once, in pieces of at most about a megabyte.
        EXPECT_EQ(first, nextUnit);
        EXPECT_LE(count * 3, std::uint64_t{1} << 20);
        nextUnit = first + count;
        ++calls;
        make(dst, first, count);
    };
    f.appendProduced(p);
    f.append(tail.data(), tail.size());
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(f.size(), head.size() + big.size() + tail.size());

    std::string out;
    std::uint64_t pieces = 0;
    EXPECT_TRUE(f.writeTo([&](const void* data, std::uint64_t n) {
        out.append(static_cast<const char*>(data), n);
        ++pieces;
        return true;
    }));
    EXPECT_EQ(out, head + big + tail);
    EXPECT_EQ(nextUnit, 1000003u);
    EXPECT_GE(calls, 3u);
    EXPECT_EQ(pieces, calls + 2);

    // A sink that refuses ends the output at once.
    nextUnit = 0;
    std::uint64_t taken = 0;
    EXPECT_FALSE(f.writeTo([&](const void*, std::uint64_t) { return ++taken < 2; }));
    EXPECT_EQ(taken, 2u);
    EXPECT_EQ(calls, pieces - 2 + 1);
}

TEST(FileBytes, AppendedBytesStayWhereTheyAre) {
    model::FileBytes f;
    const std::string first = pattern(3000, 1);
    f.append(first.data(), first.size());
    const char* where = f.blocks().front().data;
    for (int i = 0; i < 200; ++i) {
        const std::string more = pattern(1000 + 997 * i, i);
        f.append(more.data(), more.size());
    }
    const std::string big = pattern(5u << 20, 9);
    std::memcpy(f.prepare(big.size()), big.data(), big.size());
    f.commit(big.size());

    EXPECT_EQ(f.blocks().front().data, where);
    EXPECT_EQ(std::string(where, first.size()), first);
    // A payload prepared in place is one block's contiguous bytes.
    const auto& last = f.blocks().back();
    EXPECT_EQ(std::string(last.data + last.size - big.size(), big.size()), big);
    // Blocks grow with the file instead of one per append.
    EXPECT_LT(f.blocks().size(), 20u);
    expectConsistent(f);
}

TEST(FileBytes, RefusalsAndEmptyWrites) {
    model::FileBytes f;
    f.append("abc", 3);
    EXPECT_THROW(f.insert(4, "x", 1), std::out_of_range);
    f.insert(1, "x", 0);
    f.append("y", 0);
    EXPECT_EQ(contents(f), "abc");
    // Room prepared but not committed adds nothing.
    f.prepare(10000)[0] = 'z';
    EXPECT_EQ(contents(f), "abc");
    f.append("d", 1);
    EXPECT_EQ(contents(f), "abcd");
    expectConsistent(f);
}

TEST(FileBytes, AdoptedVectorIsABlockOfItsOwn) {
    ko::vector<char> v{'1', '2', '3', '4'};
    const char* data = v.data();
    model::FileBytes f;
    f.append("ab", 2);
    f.adopt(std::move(v));
    ASSERT_EQ(f.blocks().size(), 2u);
    EXPECT_EQ(f.blocks().back().data, data);
    // Edits around and inside the adopted bytes.
    f.append("cd", 2);
    f.insert(4, "x", 1);
    f.insert(2, "y", 1);
    EXPECT_EQ(contents(f), "aby12x34cd");
    f.adopt(ko::vector<char>());
    EXPECT_EQ(f.size(), 10u);
    expectConsistent(f);
}

TEST(FileBytes, MovingHandsTheBlocksOver) {
    model::FileBytes f;
    f.append("hello", 5);
    const char* data = f.blocks().front().data;
    model::FileBytes g(std::move(f));
    EXPECT_TRUE(f.empty());
    EXPECT_TRUE(f.blocks().empty());
    EXPECT_EQ(g.blocks().front().data, data);
    model::FileBytes h;
    h.append("old", 3);
    h = std::move(g);
    EXPECT_EQ(contents(h), "hello");
    EXPECT_TRUE(g.empty());
    h.clear();
    EXPECT_TRUE(h.empty());
    EXPECT_TRUE(h.blocks().empty());
}

TEST(FileBytes, AdoptedFileHandsItsBlocksOver) {
    // Blocks of every kind: written here, an adopted vector, a producer.
    model::FileBytes other;
    other.append("head", 4);
    ko::vector<char> v{'v', 'e', 'c'};
    const char* vectorData = v.data();
    other.adopt(std::move(v));
    other.appendProduced(producerOf(pattern(70000, 5), 7));
    other.append("tail", 4);
    const std::string expected = contents(other);
    ko::vector<const char*> data;
    for (const auto& b : other.blocks()) data.push_back(b.data);

    model::FileBytes f;
    f.append("first", 5);
    f.adopt(std::move(other));
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(other.blocks().empty());
    EXPECT_EQ(contents(f), "first" + expected);
    ASSERT_EQ(f.blocks().size(), data.size() + 1);
    for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(f.blocks()[i + 1].data, data[i]);
    EXPECT_EQ(f.blocks()[2].data, vectorData);
    // Writing goes on after the adopted bytes; an empty file or the file
    // itself adds nothing.
    f.append("!", 1);
    f.adopt(model::FileBytes());
    f.adopt(std::move(f));
    EXPECT_EQ(contents(f), "first" + expected + "!");
    expectConsistent(f);
    other.append("again", 5);
    EXPECT_EQ(contents(other), "again");
}

TEST(FileBytes, WriterAppendsAtTheEndOnly) {
    model::FileBytesWriter w;
    EXPECT_TRUE(w.is_open());
    EXPECT_EQ(w.write_u32(0x64636261), 4u);
    EXPECT_EQ(w.write("ef", 2), 2u);
    EXPECT_EQ(w.tell(), 6u);
    w.seek(6);
    try {
        w.seek(2);
        ADD_FAILURE() << "a position before the end";
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "This output is written at its end only.");
    }
    EXPECT_THROW(w.seek(7), ko::ExtException);
    EXPECT_EQ(w.write_produced(producerOf("ghij", 2)), 4u);
    EXPECT_EQ(contents(w.bytes()), "abcdefghij");
    const model::FileBytes taken = w.takeBytes();
    EXPECT_EQ(contents(taken), "abcdefghij");
    EXPECT_EQ(w.tell(), 0u);
    w.write("k", 1);
    EXPECT_EQ(contents(w.bytes()), "k");
}

}  // namespace
