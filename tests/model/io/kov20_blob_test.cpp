// The data block of generation 20: shared runs at the first match.
//
// Every store is checked against the literal search: the first offset from 0
// upwards where the whole run is found, else an append. The blocks grow past
// every size at which the block's tables grow: its 1 MiB pieces, the chains
// of texts of 4 bytes or more (doubled at 2048, 4096, 8192 ... such texts)
// and the table of texts of 1 to 3 bytes (doubled at 512, 1024 ... tails).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "model/io/FileBytes.h"
#include "model/io/kov20/DataBlob20.h"
#include "model/support/RecordBytes.h"

namespace {

using namespace std::string_literals;

// The data block as the plain search sees it.
class Literal {
public:
    std::uint32_t append(const std::string& run) {
        const auto at = std::uint32_t(m_bytes.size());
        m_bytes += run;
        return at;
    }
    std::uint32_t store(const std::string& run) {
        if (run.empty()) return 0;
        const std::size_t found = std::string_view(m_bytes).find(run);
        return found != std::string_view::npos ? std::uint32_t(found) : append(run);
    }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// The block and the literal search side by side: every append and every
// store must give the same offset, and the bytes must stay the same.
class SideBySide {
public:
    void append(const std::string& run) {
        ASSERT_EQ(m_blob.append(run.data(), run.size()), m_literal.append(run));
    }
    void store(const std::string& run, const char* what) {
        ASSERT_EQ(m_blob.store(run.data(), run.size()), m_literal.store(run))
            << what << ", run of " << run.size() << " bytes, block of " << m_literal.bytes().size();
    }
    void expectSameBytes() const {
        const ko::vector<char> all = m_blob.copyBytes();
        EXPECT_TRUE(std::string(all.begin(), all.end()) == m_literal.bytes());
    }
    const std::string& bytes() const { return m_literal.bytes(); }
    std::size_t size() const { return m_literal.bytes().size(); }

private:
    model::DataBlob20 m_blob;
    Literal m_literal;
};

std::string text(std::string name) {
    name.push_back('\0');
    return name;
}

// A name of `length` letters from the alphabet (no NUL).
std::string letters(std::mt19937& rng, std::size_t length, const char* alphabet) {
    std::string s(length, 'a');
    const std::size_t n = std::strlen(alphabet);
    for (char& c : s) c = alphabet[rng() % n];
    return s;
}

// A text of `length` bytes (NUL included) that ends at a NUL of the block:
// the bytes before it, which may lie across earlier values; or, when the
// text before that NUL is shorter, those bytes with letters in front.
std::string textEndingAtANul(std::mt19937& rng, const std::string& block, std::size_t length) {
    std::size_t end = block.find('\0', rng() % block.size());
    if (end == std::string::npos) end = block.find('\0');
    if (end == std::string::npos) return text(letters(rng, length - 1, "xyz"));
    std::string run = block.substr(end >= length - 1 ? end - (length - 1) : 0, std::min(end, length - 1));
    const std::size_t nul = run.rfind('\0');
    if (nul != std::string::npos) run = letters(rng, nul + 1, "xyz") + run.substr(nul + 1);
    return text(run);
}

// Key-like data: floats of the kinds a model holds, many with zero bytes.
std::string keyBytes(std::mt19937& rng, std::size_t floats) {
    std::string bytes(floats * 4, '\0');
    for (std::size_t i = 0; i < floats; ++i) {
        float f;
        switch (rng() % 4) {
            case 0: f = float(rng() % 8) * 0.25f; break;    // 0, 0.25, 0.5 ... with zero bytes
            case 1: f = float(rng() % 100) * 0.05f; break;  // times
            default: f = float(rng()) * 1e-6f - 2000.0f; break;
        }
        std::memcpy(&bytes[i * 4], &f, 4);
    }
    return bytes;
}

// The data block agrees with the plain search: first match from offset 0.
TEST(Kov20Blob, StoreFindsTheFirstMatch) {
    std::mt19937 rng(7);
    SideBySide blob;
    for (int i = 0; i < 3000; ++i) {
        std::string run(1 + rng() % 6, 'a');
        for (char& b : run) b = "ab\0c"[rng() % 4];
        if (i % 5 == 0)
            blob.append(run);
        else
            blob.store(run, "letters and NULs");
    }
    blob.expectSameBytes();

    model::DataBlob20 names;
    EXPECT_EQ(names.store("Node", 5), 0u);
    EXPECT_EQ(names.store("ode", 4), 1u);
    EXPECT_EQ(names.store("", 1), 4u);
    EXPECT_EQ(names.append("", 0), 5u);
}

// The edges: an empty run is found at 0 and adds nothing, a run longer than
// the block is appended, the lone NUL is the block's first NUL, a text whose
// NUL the block lacks is appended, and a run with a NUL in front is searched
// for across values.
TEST(Kov20Blob, Edges) {
    model::DataBlob20 blob;
    EXPECT_EQ(blob.store("", 0), 0u);
    EXPECT_EQ(blob.size(), 0u);
    EXPECT_EQ(blob.store("ab", 3), 0u);
    EXPECT_EQ(blob.store("b", 2), 1u);
    EXPECT_EQ(blob.append("xyz", 3), 3u);
    EXPECT_EQ(blob.store("", 1), 2u);
    EXPECT_EQ(blob.store("yz", 2), 4u);
    EXPECT_EQ(blob.store("xyz", 4), 6u);
    EXPECT_EQ(blob.store("yz", 3), 7u);
    EXPECT_EQ(blob.store("\0xyz", 4), 2u);
    EXPECT_EQ(blob.size(), 10u);

    model::DataBlob20 first;
    first.append("\x01\x02", 2);
    EXPECT_EQ(first.store("", 1), 2u);
    first.append("\0\0", 2);
    EXPECT_EQ(first.store("", 1), 2u);
    EXPECT_EQ(first.size(), 5u);
}

// A block that grows far past the first buckets of its index, with runs of
// every window width: runs cut from anywhere in the block, runs of a few
// letters and names; each store agrees with the literal search.
TEST(Kov20Blob, StoreFindsTheFirstMatchAsTheBlockGrows) {
    std::mt19937 rng(11);
    SideBySide blob;
    for (int i = 0; i < 2500; ++i) {
        // Key-like data: bytes that are never asked for but are searched through.
        std::string keys(256 + rng() % 768, '\0');
        for (char& c : keys) c = char(rng() % 256);
        blob.append(keys);

        std::string run;
        switch (i % 3) {
            case 0: {
                const std::size_t length = 1 + rng() % 12;
                run = blob.bytes().substr(rng() % (blob.size() - length), length);
                break;
            }
            case 1:
                run.resize(1 + rng() % 5);
                for (char& c : run) c = "xyz\0"[rng() % 4];
                break;
            default:
                run = text("node" + std::to_string(rng() % 500));
                break;
        }
        blob.store(run, "cut, letters or node names");
    }
    EXPECT_GT(blob.size(), 1200000u);
    blob.expectSameBytes();
}

// Texts (names and their NUL) of every length from 1 to 12 bytes against
// blocks of several kinds, each past 2 MiB and past the growth sizes of
// every table: names that share their last bytes, texts cut at the NULs of
// the block (inside and across earlier values), texts of texts already in
// the block, and texts that are nowhere.
TEST(Kov20Blob, TextsAgreeWithTheLiteralSearch) {
    struct Case {
        const char* what;
        unsigned seed;
        std::size_t size;                                      // of the block at the end
        std::function<std::string(std::mt19937&, int)> data;  // appended before each group of stores
    };
    const Case cases[] = {
        {"random bytes", 21, std::size_t{5} << 19,
         [](std::mt19937& rng, int) {
             std::string s(200 + rng() % 800, '\0');
             for (char& c : s) c = char(rng() % 256);
             return s;
         }},
        {"key arrays", 22, std::size_t{5} << 19, [](std::mt19937& rng, int) { return keyBytes(rng, 100 + rng() % 200); }},
        {"one key array again and again", 23, std::size_t{5} << 18,
         [](std::mt19937& rng, int i) {
             // Equal texts over and over, some with a value of their own between them.
             static const std::string same = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\0\x11\x12\x13\x14\0"s;
             std::string s = same + same;
             if (i % 3 == 0) s += std::string("\x12\x13\x14\0", 4);
             if (i % 5 == 0) s += keyBytes(rng, 4);
             return s + std::string(200 + rng() % 800, 'U');
         }},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        SideBySide blob;
        for (int i = 0; blob.size() < c.size; ++i) {
            blob.append(c.data(rng, i));
            for (int k = 0; k < 2; ++k) {
                const std::size_t length = 1 + rng() % 12;  // NUL included
                switch (rng() % 5) {
                    case 0:
                        // Names that share their last bytes: n123, n1123, n2123 ...
                        blob.store(text(("n" + std::to_string(rng() % 20000)).substr(0, length)), "shared endings");
                        break;
                    case 1:
                        blob.store(textEndingAtANul(rng, blob.bytes(), length), "cut at a NUL");
                        break;
                    case 2: {
                        // A text of a name stored before: the same, or a piece of it.
                        const std::string name = letters(rng, 3 + rng() % 30, "abcdefgh");
                        blob.store(text(name), "name");
                        blob.store(text(name.substr(rng() % name.size())), "end of a name");
                        break;
                    }
                    case 3:
                        blob.store(text(letters(rng, length - 1, "abcdefghijklmnopqrstuvwxyz0123456789")), "letters");
                        break;
                    default:
                        blob.store(text(letters(rng, length - 1, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x11\x12\x13\x14\x7f")),
                                   "bytes of the data");
                        break;
                }
                if (testing::Test::HasFatalFailure()) return;
            }
        }
        blob.expectSameBytes();
    }
}

// Runs that are not texts (a NUL inside, none at the end, or none at all),
// of every length from 1 to 12, cut from anywhere in the block (so across
// earlier values and across the block's first two pieces) or made of the
// block's bytes.
TEST(Kov20Blob, OtherRunsAgreeWithTheLiteralSearch) {
    std::mt19937 rng(31);
    SideBySide blob;
    for (int i = 0; blob.size() < (std::size_t{5} << 18); ++i) {
        blob.append(keyBytes(rng, 200 + rng() % 400));
        const std::size_t length = 1 + rng() % 12;
        std::string run;
        if (i % 2 == 0) {
            run = blob.bytes().substr(rng() % (blob.size() - length), length);
        } else {
            run = letters(rng, length, "\x3e\x3f\x80\xcd\xcc");
            run[rng() % length] = '\0';
        }
        if (run.back() == '\0' && run.find('\0') == length - 1) run.back() = '\x3f';  // not a text
        blob.store(run, "not a text");
        if (testing::Test::HasFatalFailure()) return;
    }
    blob.expectSameBytes();
}

// The bytes leave the block as blocks of the file, in order.
TEST(Kov20Blob, MovesItsBytesIntoTheFile) {
    std::mt19937 rng(41);
    model::DataBlob20 blob;
    std::string all;
    while (all.size() < (std::size_t{5} << 19)) {
        const std::string keys = keyBytes(rng, 1000);
        blob.append(keys.data(), keys.size());
        all += keys;
    }
    model::FileBytes file;
    file.append("head", 4);
    blob.moveTo(file);
    EXPECT_EQ(blob.size(), 0u);
    ko::vector<char> out;
    file.copyTo(out);
    EXPECT_TRUE(std::string(out.begin(), out.end()) == "head" + all);
    // Emptied, the block starts again.
    EXPECT_EQ(blob.store("abc", 4), 0u);
    EXPECT_EQ(blob.store("c", 2), 2u);
}

}  // namespace
