// The data block of generation 20: shared runs at the first match.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

}  // namespace
