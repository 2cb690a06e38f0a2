// The data block of generation 20: shared runs at the first match.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "model/io/kov20/DataBlob20.h"
#include "model/support/RecordBytes.h"

namespace {

using test::Bytes;

// The data block agrees with the plain search: first match from offset 0.
TEST(Kov20Blob, StoreFindsTheFirstMatch) {
    std::mt19937 rng(7);
    model::DataBlob20 blob;
    Bytes plain;
    auto naive = [&plain](const Bytes& run) -> std::uint32_t {
        if (plain.size() >= run.size()) {
            for (std::size_t o = 0; o + run.size() <= plain.size(); ++o)
                if (std::equal(run.begin(), run.end(), plain.begin() + o)) return std::uint32_t(o);
        }
        const auto at = std::uint32_t(plain.size());
        plain.insert(plain.end(), run.begin(), run.end());
        return at;
    };
    for (int i = 0; i < 3000; ++i) {
        Bytes run(1 + rng() % 6);
        for (auto& b : run) b = std::uint8_t("ab\0c"[rng() % 4]);
        if (i % 5 == 0) {
            const auto at = blob.append(run.data(), run.size());
            ASSERT_EQ(at, plain.size());
            plain.insert(plain.end(), run.begin(), run.end());
        } else {
            ASSERT_EQ(blob.store(run.data(), run.size()), naive(run)) << i;
        }
    }
    EXPECT_EQ(Bytes(blob.bytes().begin(), blob.bytes().end()), plain);

    model::DataBlob20 names;
    EXPECT_EQ(names.store("Node", 5), 0u);
    EXPECT_EQ(names.store("ode", 4), 1u);
    EXPECT_EQ(names.store("", 1), 4u);
    EXPECT_EQ(names.append("", 0), 5u);
}

// A block that grows far past the first buckets of its index, with runs of
// every window width: runs cut from anywhere in the block, runs of a few
// letters and names; each store agrees with the literal search (the first
// offset where the whole run is found, else an append).
TEST(Kov20Blob, StoreFindsTheFirstMatchAsTheBlockGrows) {
    std::mt19937 rng(11);
    model::DataBlob20 blob;
    std::string plain;
    const auto literal = [&plain](const std::string& run) -> std::uint32_t {
        const std::size_t found = std::string_view(plain).find(run);
        if (found != std::string_view::npos) return std::uint32_t(found);
        const auto at = std::uint32_t(plain.size());
        plain += run;
        return at;
    };
    for (int i = 0; i < 2500; ++i) {
        // Key-like data: bytes that are never asked for but are searched through.
        std::string keys(256 + rng() % 768, '\0');
        for (char& c : keys) c = char(rng() % 256);
        ASSERT_EQ(blob.append(keys.data(), keys.size()), plain.size());
        plain += keys;

        std::string run;
        switch (i % 3) {
        case 0: {
            const std::size_t length = 1 + rng() % 12;
            run = plain.substr(rng() % (plain.size() - length), length);
            break;
        }
        case 1:
            run.resize(1 + rng() % 5);
            for (char& c : run) c = "xyz\0"[rng() % 4];
            break;
        default:
            run = "node" + std::to_string(rng() % 500);
            run.push_back('\0');
            break;
        }
        ASSERT_EQ(blob.store(run.data(), run.size()), literal(run)) << i;
    }
    EXPECT_GT(plain.size(), 1200000u);
    EXPECT_EQ(std::string(blob.bytes().begin(), blob.bytes().end()), plain);
}

}  // namespace
