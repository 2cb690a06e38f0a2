/*
 * Tests model::Texture and TexCoordChannels: defaults, copy and assignment rules, equality with a
 * float tolerance on the matrix, the 13-entry channel table's lookups, remapping, compaction and
 * extraction, and the byte records both write. Records are checked against bytes built by the test
 * helpers, through a plain writer and one that pools strings.
 */
#include "model/Texture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "kovfs/support/MemoryFiles.h"
#include "model/support/RecordBytes.h"

namespace {

using model::NO_TEXCOORD;
using model::TexCoordChannels;
using model::TexCoordMap;
using model::Texture;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using ::testing::Pair;

// Marks an unused channel entry; a default table holds it in all 13 entries, as TexCoordChannels()
// == channels({}) checks.
constexpr std::uint32_t U = NO_TEXCOORD;

// Fills the table from index 0 and leaves the rest at their default; more than 13 values would
// reach operator[] past the end, which throws out_of_range.
TexCoordChannels channels(std::initializer_list<std::uint32_t> first) {
    TexCoordChannels c;
    std::uint32_t i = 0;
    for (std::uint32_t v : first) c[i++] = v;
    return c;
}

// Gives the matchers a plain array of all 13 entries to compare one by one.
std::array<std::uint32_t, 13> entries(const TexCoordChannels& c) { return c; }

// Passes only if f throws out_of_range with the table's exact message; any other exception type
// escapes the test.
void expectOutOfRange(const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "ko::array: index out of range");
    }
}

TEST(Texture, DefaultsAndSet) {
    const Texture t;
    EXPECT_FALSE(t.isSet());
    EXPECT_EQ(t.index, -1);
    EXPECT_THAT(t.settings, ElementsAre(2, 2, 10, 6));
    EXPECT_THAT(t.matrix, ElementsAre(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    const Texture named("Base.DDS");
    EXPECT_TRUE(named.isSet());
    EXPECT_EQ(named.name, "Base.DDS");
    EXPECT_FALSE(Texture(nullptr).isSet());
}

TEST(Texture, CopyResetsTheMatrixAndAssignmentKeepsIt) {
    Texture src("a.dds");
    src.matrix[3] = 7;
    src.settings = {1, 2, 3, 4};
    src.index = 5;

    // The copy constructor carries name, settings and index but starts from the identity matrix,
    // so matrix[3] reads 0 rather than 7.
    const Texture copy(src);
    EXPECT_EQ(copy.name, "a.dds");
    EXPECT_THAT(copy.settings, ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(copy.index, 5);
    EXPECT_EQ(copy.matrix[3], 0.0f);

    Texture slot;
    slot.matrix[0] = 3;
    // Assignment copies name and index yet keeps the target's own matrix, so slot keeps its 3 in
    // matrix[0].
    slot = src;
    EXPECT_EQ(slot.name, "a.dds");
    EXPECT_EQ(slot.index, 5);
    EXPECT_EQ(slot.matrix[0], 3.0f);
    EXPECT_EQ(slot.matrix[3], 0.0f);

    Texture& alias = slot;
    slot = alias;
    EXPECT_EQ(slot.name, "a.dds");

    // A name with an embedded NUL is copied up to it.
    Texture withNul;
    withNul.name = ko::string("ab\0cd", 5);
    EXPECT_EQ(Texture(withNul).name, "ab");
}

TEST(Texture, Equality) {
    const Texture base("x.dds");
    struct Case {
        const char* what;
        std::function<void(Texture&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"same", [](Texture&) {}, true},
        {"matrix 5e-6 apart", [](Texture& t) { t.matrix[5] += 5e-6f; }, true},
        {"matrix 2e-5 apart", [](Texture& t) { t.matrix[5] += 2e-5f; }, false},
        {"matrix NaN", [](Texture& t) { t.matrix[0] = std::nanf(""); }, false},
        {"name case", [](Texture& t) { t.name = "X.dds"; }, false},
        {"name length", [](Texture& t) { t.name = "x.dds2"; }, false},
        {"settings", [](Texture& t) { t.settings[3] = 7; }, false},
        {"index", [](Texture& t) { t.index = 0; }, false},
    };
    // Each case starts from an assigned copy; base and a default Texture both hold the identity
    // matrix, so only the case's change can make them differ. The matrix tolerance lies between
    // 5e-6 and 2e-5.
    for (const Case& c : cases) {
        Texture other;
        other = base;
        c.change(other);
        EXPECT_EQ(base == other, c.equal) << c.what;
    }
}

TEST(TexCoordChannels, IndexOfAndIsUnique) {
    const TexCoordChannels c = channels({5, 2, 2});
    // indexOf answers the first match: 2 sits at 1 and 2, giving 1; a missing value gives U, and U
    // itself finds the first unused slot, 3.
    EXPECT_EQ(c.indexOf(2), 1u);
    EXPECT_EQ(c.indexOf(9), U);
    EXPECT_EQ(c.indexOf(U), 3u);
    EXPECT_TRUE(c.isUnique(0));
    EXPECT_FALSE(c.isUnique(1));
    EXPECT_FALSE(c.isUnique(12));  // unused entries share the value
    expectOutOfRange([&] { (void)c.isUnique(13); });
    expectOutOfRange([&] { (void)c[13]; });
    EXPECT_TRUE(TexCoordChannels() == channels({}));
    EXPECT_FALSE(c == channels({5, 2}));
}

TEST(TexCoordChannels, Remap) {
    TexCoordChannels c = channels({5, 2});
    c.remap(TexCoordMap{{9, 4}});
    EXPECT_THAT(entries(c), ElementsAre(0, 2, U, U, U, U, U, U, U, U, U, U, U));
}

TEST(TexCoordChannels, MakeCompactMapRenumbersInOrderOfFirstUse) {
    TexCoordChannels c = channels({3, 3, U, 1});
    // Entries are renumbered in order of first use, 3 to 0 and 1 to 1. In this data each map pair
    // is an old entry plus 4 to its new entry plus 4, so 3 to 0 gives 7 to 4 and 1 to 1 gives 5 to
    // 5.
    const TexCoordMap map = c.makeCompactMap();
    EXPECT_THAT(map, UnorderedElementsAre(Pair(7u, 4u), Pair(5u, 5u)));
    EXPECT_THAT(entries(c), ElementsAre(0, 0, U, 1, U, U, U, U, U, U, U, U, U));

    TexCoordChannels unused;
    EXPECT_TRUE(unused.makeCompactMap().empty());
    EXPECT_TRUE(unused == TexCoordChannels());
}

TEST(TexCoordChannels, ExtractChannels) {
    TexCoordChannels c = channels({1, 1, 3});
    // Keys 4, 5 and 6 read entries 0 to 2, holding 1, 1 and 3; the result 5, 7 is those values
    // plus 4 without the repeat, and the read entries go back to U.
    EXPECT_THAT(c.extractChannels(4, 5, 6), ElementsAre(5, 7));
    EXPECT_TRUE(c == TexCoordChannels());

    TexCoordChannels low = channels({1, 2});
    EXPECT_THAT(low.extractChannels(3, 0, 5), ElementsAre(6));  // keys below 4 are skipped
    EXPECT_THAT(entries(low), ElementsAre(1, U, U, U, U, U, U, U, U, U, U, U, U));

    // Key 16 is the last entry; key 24 is past the table, after earlier keys took effect.
    TexCoordChannels high = channels({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    EXPECT_THAT(high.extractChannels(16, 16, 4), ElementsAre(6));
    TexCoordChannels past = channels({8});
    expectOutOfRange([&] { past.extractChannels(4, 24, 5); });
    EXPECT_EQ(past[0], U);
}

using test::Bytes;
using test::cat;
using test::u32;

TEST(TextureRecord, IndexLowerCasedNameSettingsMatrix) {
    Texture t("Base.DDS");
    t.matrix[12] = 0.5f;
    test::MemoryFileW file;
    t.write(file);
    // The record is the index as 32 bits (-1 gives all ones), the name's length and lower-cased
    // bytes, the four settings, then the 16 matrix floats.
    EXPECT_EQ(file.bytes, cat({u32(0xFFFFFFFFu), u32(8), Bytes{'b', 'a', 's', 'e', '.', 'd', 'd', 's'}, u32(2), u32(2),
                               u32(10), u32(6), test::floatBytes(t.matrix)}));
    EXPECT_EQ(t.name, "Base.DDS");  // stored as given

    test::PooledFileW pooled;
    t.write(pooled);
    // With the name moved to the string pool, 88 bytes remain: 4 for the index, 4 for the name, 16
    // for the settings and 64 for the matrix.
    EXPECT_EQ(pooled.bytes.size(), 88u);
    EXPECT_EQ(pooled.strings, std::vector<std::string>{"base.dds"});
}

TEST(TextureRecord, NonAsciiCapitalsAreLowered) {
    test::PooledFileW pooled;
    Texture("\xC3\x84RGER/\xD0\x96.dds").write(pooled);  // ÄRGER/Ж.dds
    // Lower-casing reaches the two-byte UTF-8 capitals, not only ASCII.
    EXPECT_EQ(pooled.strings, std::vector<std::string>{"\xC3\xA4rger/\xD0\xB6.dds"});
    // Differing only in case: unequal textures, the same record.
    EXPECT_FALSE(Texture("A.dds") == Texture("a.dds"));
    test::MemoryFileW upper, lower;
    Texture("A.dds").write(upper);
    Texture("a.dds").write(lower);
    EXPECT_EQ(upper.bytes, lower.bytes);
}

TEST(TexCoordChannelsRecord, CountThenEntries) {
    test::MemoryFileW file;
    TexCoordChannels().write(file);
    // A default table writes the count 13 and then 13 entries of U: 4 + 13 × 4 = 56 bytes.
    Bytes expected = u32(13);
    for (int i = 0; i < 13; ++i) expected = cat({expected, u32(U)});
    EXPECT_EQ(file.bytes, expected);
    EXPECT_EQ(file.bytes.size(), 56u);

    test::MemoryFileW used;
    channels({0, 3}).write(used);
    EXPECT_EQ(Bytes(used.bytes.begin(), used.bytes.begin() + 12), cat({u32(13), u32(0), u32(3)}));
}

}  // namespace
