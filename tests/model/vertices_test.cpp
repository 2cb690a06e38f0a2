/*
 * Checks the vertex model: VertexFormat's per-semantic component counts and the Vertices
 * container, which keeps one float array per semantic. The tests build a Vertices from a format
 * and fill its attribute arrays. They then check vertex counting, interleaving into one stream of
 * stride floats per vertex, deinterleaving, extraction by index list, appending and erasing. The
 * vertex count is taken from the attribute with the lowest semantic id, so many cases give
 * attributes unequal lengths to show which data is cut and which access throws. The last group
 * checks the bytes that a format record and a vertices record write to an in-memory file.
 */
#include "model/Vertices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ko/Exception.h"
#include "kovfs/support/MemoryFiles.h"
#include "model/Indices.h"
#include "model/support/RecordBytes.h"

namespace {

using model::VertexFormat;
using test::floats;
using model::Vertices;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Sets each listed semantic's component count on an all-zero format; a later pair with the same id
// overwrites an earlier one.
VertexFormat formatOf(std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> counts) {
    VertexFormat f;
    for (auto [id, n] : counts) f[id] = n;
    return f;
}

// POSITION0 (4) and NORMAL0 (3) with three vertices.
Vertices positionsAndNormals() {
    Vertices v(formatOf({{model::POSITION0, 4}, {model::NORMAL0, 3}}));
    // Vertex k's position is (3k+1, 3k+2, 3k+3, k) and its normal is a unit axis, which keeps the
    // interleaved rows in later expectations easy to read.
    v.getAttribute(model::POSITION0).data = floats({1, 2, 3, 0, 4, 5, 6, 1, 7, 8, 9, 2});
    v.getAttribute(model::NORMAL0).data = floats({0, 0, 1, 0, 1, 0, 1, 0, 0});
    return v;
}

// Ids 0 to 26 have names; 27 and the largest unsigned value both fall back to UnknownSemantic.
TEST(VertexSemantic, Names) {
    EXPECT_STREQ(model::getVertexSemanticName(model::POSITION0), "POSITION0");
    EXPECT_STREQ(model::getVertexSemanticName(model::TEXCOORD0 + 7), "TEXCOORD7");
    EXPECT_STREQ(model::getVertexSemanticName(model::TEXCOORD15), "TEXCOORD15");
    EXPECT_STREQ(model::getVertexSemanticName(model::BINORMAL1), "BINORMAL1");
    EXPECT_STREQ(model::getVertexSemanticName(model::COLOR2), "COLOR2");
    EXPECT_STREQ(model::getVertexSemanticName(27), "UnknownSemantic");
    EXPECT_STREQ(model::getVertexSemanticName(static_cast<std::uint32_t>(-1)), "UnknownSemantic");
}

TEST(VertexFormat, ClearCompareStrideAndIndexCheck) {
    VertexFormat a = formatOf({{model::POSITION0, 4}, {model::NORMAL0, 3}, {model::COLOR2, 1}});
    // Stride is the sum of the component counts: 4 + 3 + 1 = 8.
    EXPECT_EQ(a.getStride(), 8u);
    VertexFormat b = a;
    EXPECT_TRUE(a == b);
    b[model::COLOR2] = 2;
    EXPECT_FALSE(a == b);
    b.clear();
    EXPECT_EQ(b.getStride(), 0u);
    EXPECT_TRUE(b == VertexFormat());
    // The format holds 27 entries, so 27 is the first index its checked subscript refuses.
    try {
        (void)a[27];
        FAIL() << "index 27 accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "ko::array: index out of range");
    }
}

TEST(Vertices, FormatRoundTripAndMatching) {
    const VertexFormat f = formatOf({{model::POSITION0, 4}, {model::TEXCOORD0 + 2, 2}, {model::COLOR2, 1}});
    Vertices v(f);
    // Only the three semantics with a nonzero count get attributes, each with its count and no
    // data yet.
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.getAttribute(model::TEXCOORD0 + 2).components, 2u);
    EXPECT_TRUE(v.getAttribute(model::TEXCOORD0 + 2).data.empty());
    // 4 + 2 + 1 = 7 floats per vertex.
    EXPECT_EQ(v.getStride(), 7u);
    VertexFormat back = formatOf({{model::NORMAL0, 3}});
    // getFormat overwrites every entry, so the NORMAL0 count already in back is cleared.
    v.getFormat(back);
    EXPECT_TRUE(back == f);
    EXPECT_TRUE(v.matchesFormat(f));
    VertexFormat other = f;
    // Dropping an attribute breaks the match, and so does adding one (below); a changed count
    // alone is not the only mismatch.
    other[model::COLOR2] = 0;
    EXPECT_FALSE(v.matchesFormat(other));
    other = f;
    other[model::NORMAL0] = 3;
    EXPECT_FALSE(v.matchesFormat(other));

    // An all-zero format leaves no attribute.
    v.getAttribute(model::POSITION0).data = floats({1, 2, 3, 4});
    // Semantics with a zero count lose their attributes, even ones that hold data.
    v.setFormat(VertexFormat());
    EXPECT_TRUE(v.empty());
    v.getFormat(back);
    EXPECT_TRUE(back == VertexFormat());
    EXPECT_TRUE(v.matchesFormat(VertexFormat()));
    EXPECT_EQ(v.getNumVertices(), 0u);
}

TEST(Vertices, GetFormatRefusesIdsPastTheTable) {
    Vertices v;
    // attributes() exposes the keyed container itself, so an entry can be made with an id outside
    // the format table.
    v.attributes()[static_cast<model::VertexSemantic>(27)].components = 1;
    VertexFormat f;
    // getFormat checks each id against the 27-entry table and throws, while matchesFormat compares
    // ids 0 to 26 only.
    EXPECT_THROW(v.getFormat(f), std::out_of_range);
    // matchesFormat does not look past id 26.
    EXPECT_TRUE(v.matchesFormat(VertexFormat()));
}

TEST(Vertices, NumVerticesComesFromTheLowestId) {
    Vertices v(formatOf({{model::NORMAL0, 3}, {model::COLOR0, 4}}));
    v.getAttribute(model::NORMAL0).data = floats({0, 0, 1, 0, 0, 1});
    v.getAttribute(model::COLOR0).data.assign(12, 1.0f);
    // NORMAL0 is the lowest id present: 6 floats over 3 components give 2 vertices, and COLOR0's 3
    // vertices are ignored.
    EXPECT_EQ(v.getNumVertices(), 2u);
    // An attribute without components holds no vertices (and divides nothing by zero).
    v.attributes()[model::POSITION0].components = 0;
    // Keying POSITION0 adds an id below NORMAL0, and that empty attribute now decides the count.
    EXPECT_EQ(v.getNumVertices(), 0u);
}

TEST(Vertices, GetAttributeNamesTheMissingSemantic) {
    Vertices v = positionsAndNormals();
    EXPECT_EQ(v.find(model::TEXCOORD0 + 7), nullptr);
    EXPECT_NE(v.find(model::NORMAL0), nullptr);
    // Both the mutable and the const overload must throw with the semantic's name in the message.
    for (bool asConst : {false, true}) {
        try {
            if (asConst)
                (void)static_cast<const Vertices&>(v).getAttribute(model::TEXCOORD0 + 7);
            else
                (void)v.getAttribute(model::TEXCOORD0 + 7);
            FAIL() << "missing attribute returned";
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), "Vertices don't have TEXCOORD7 attribute.");
        }
    }
}

TEST(Vertices, CopyIsDeepAndSelfAssignmentKeepsData) {
    Vertices a = positionsAndNormals();
    Vertices b = a;
    // edit() gives writable access to the copy's array, and the original must still read 1.
    b.getAttribute(model::POSITION0).data.edit()[0] = 99;
    EXPECT_EQ(a.getAttribute(model::POSITION0).data[0], 1.0f);
    Vertices& alias = a;
    // Assigning an object to itself must leave its three vertices intact.
    a = alias;
    EXPECT_EQ(a.getNumVertices(), 3u);
}

TEST(Vertices, InterleaveOrdersComponentsByVertexThenId) {
    const Vertices v = positionsAndNormals();
    // Each row is vertex k's four position floats followed by its three normal floats, with
    // attributes taken in ascending id order.
    EXPECT_THAT(v.interleave(), ElementsAre(1, 2, 3, 0, 0, 0, 1,  //
                                            4, 5, 6, 1, 0, 1, 0,  //
                                            7, 8, 9, 2, 1, 0, 0));
}

TEST(Vertices, InterleaveWithUnequalCounts) {
    // Extra vertices of a higher id are left out.
    Vertices v(formatOf({{model::POSITION0, 3}, {model::NORMAL0, 3}}));
    v.getAttribute(model::POSITION0).data = floats({1, 2, 3, 4, 5, 6});
    v.getAttribute(model::NORMAL0).data = floats({0, 0, 1, 0, 1, 0, 1, 0, 0});
    // POSITION0 sets the count at two vertices, so NORMAL0's third normal is dropped, giving rows
    // of 3 + 3 floats.
    EXPECT_THAT(v.interleave(), ElementsAre(1, 2, 3, 0, 0, 1, 4, 5, 6, 0, 1, 0));
    // A higher id with fewer vertices cannot supply them.
    std::swap(v.getAttribute(model::POSITION0).data, v.getAttribute(model::NORMAL0).data);
    // Now POSITION0 asks for three vertices while NORMAL0 holds only two, and the checked
    // subscript on its array throws.
    try {
        (void)v.interleave();
        FAIL() << "short attribute interleaved";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
}

TEST(Vertices, InterleaveAPartOfTheStream) {
    // POSITION0 (4) and NORMAL0 (3) with three vertices, and a longer NORMAL0.
    Vertices v = positionsAndNormals();
    // Ten normal floats do not change the count, which POSITION0 fixes at three.
    v.getAttribute(model::NORMAL0).data.push_back(9);
    const ko::vector<float> whole = v.interleave();
    for (auto [first, count] : {std::pair{0u, 3u}, {1u, 2u}, {2u, 1u}, {1u, 0u}}) {
        std::vector<float> part(count * 7, -1.0f);
        // Writes count rows of seven floats, for vertices first to first + count - 1, into a
        // buffer that must hold count * stride floats; (1, 0) writes nothing and matches the empty
        // slice.
        v.interleave(first, count, part.data());
        EXPECT_THAT(part, ElementsAreArray(whole.begin() + first * 7, whole.begin() + (first + count) * 7)) << first;
    }
    // A higher id with fewer vertices cannot supply them, whatever the part.
    v.getAttribute(model::NORMAL0).data.resize(6);
    float out[7];
    // With NORMAL0 cut to two vertices, even a part that reads only vertex 0 throws, so the
    // lengths are checked against the whole count and not just the requested part.
    EXPECT_THROW(v.interleave(0, 1, out), std::out_of_range);
}

TEST(Vertices, DeinterleaveRoundTrip) {
    const Vertices src = positionsAndNormals();
    const ko::vector<float> stream = src.interleave();
    Vertices dst(formatOf({{model::POSITION0, 4}, {model::NORMAL0, 3}}));
    dst.getAttribute(model::NORMAL0).data = floats({5, 5, 5});  // replaced, not kept
    // Each attribute's array is rebuilt from the stream using the format's component counts, and
    // the three NORMAL0 floats already there are discarded.
    dst.deinterleave(stream, 3);
    EXPECT_THAT(dst.getAttribute(model::POSITION0).data,
                ElementsAreArray(src.getAttribute(model::POSITION0).data));
    EXPECT_THAT(dst.getAttribute(model::NORMAL0).data, ElementsAreArray(src.getAttribute(model::NORMAL0).data));
    EXPECT_EQ(dst.interleave(), stream);

    // A count below what the stream holds takes the leading vertices.
    dst.deinterleave(stream, 1);
    EXPECT_THAT(dst.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 1));

    Vertices onlyPositions(formatOf({{model::POSITION0, 3}}));
    onlyPositions.deinterleave(floats({1, 2, 3, 4, 5, 6}), 2);
    EXPECT_THAT(onlyPositions.getAttribute(model::POSITION0).data, ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST(Vertices, DeinterleavePastTheStreamThrows) {
    Vertices v(formatOf({{model::POSITION0, 3}}));
    try {
        // Two vertices of three floats need six, one more than the stream holds.
        v.deinterleave(floats({1, 2, 3, 4, 5}), 2);
        FAIL() << "read past the stream";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    // A count that would overflow the stream size is refused the same way.
    EXPECT_THROW(v.deinterleave(floats({1, 2, 3}), ~std::uint64_t{0} / 2), std::out_of_range);
}

TEST(Vertices, ExtractFollowsTheList) {
    const Vertices src = positionsAndNormals();
    // Output vertex i copies source vertex list[i] for every attribute, so the order follows the
    // list and a repeated index repeats its vertex.
    const Vertices out = Vertices::extract(src, ko::vector<std::uint32_t>{2, 0, 2});
    EXPECT_EQ(out.getNumVertices(), 3u);
    EXPECT_THAT(out.getAttribute(model::POSITION0).data, ElementsAre(7, 8, 9, 2, 1, 2, 3, 0, 7, 8, 9, 2));
    EXPECT_THAT(out.getAttribute(model::NORMAL0).data, ElementsAre(1, 0, 0, 0, 0, 1, 1, 0, 0));

    // An empty list gives a Vertices that reports empty.
    EXPECT_TRUE(Vertices::extract(src, {}).empty());
    try {
        (void)Vertices::extract(src, ko::vector<std::uint32_t>{0, 3});
        FAIL() << "vertex 3 extracted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
}

TEST(Vertices, ExtractReferencedTakesTheUsedVerticesInOrderAndRenumbers) {
    const Vertices src = positionsAndNormals();
    model::Indices indices;
    indices.values = {2, 0, 2, 0};
    // Only referenced vertices are kept, in ascending source order (0, then 2), and the index
    // values are rewritten to their new positions: 2 becomes 1 and 0 stays 0.
    const Vertices out = Vertices::extractReferenced(indices, src);
    EXPECT_THAT(out.getAttribute(model::POSITION0).data, ElementsAre(1, 2, 3, 0, 7, 8, 9, 2));
    EXPECT_THAT(out.getAttribute(model::NORMAL0).data, ElementsAre(0, 0, 1, 1, 0, 0));
    EXPECT_THAT(indices.values, ElementsAre(1, 0, 1, 0));
    EXPECT_EQ(indices.type, model::PRIMITIVE_TRIANGLE_LIST);

    // A vertex past the source: nothing changes.
    indices.values = {1, 3};
    // Index 3 is past the three source vertices; the throw leaves the index list as it was given.
    EXPECT_THROW((void)Vertices::extractReferenced(indices, src), std::out_of_range);
    EXPECT_THAT(indices.values, ElementsAre(1, 3));
}

TEST(Vertices, AppendNeedsTheSameLayout) {
    Vertices a = positionsAndNormals();
    const Vertices b = positionsAndNormals();
    // When layouts match, append returns true and concatenates each attribute's array: 3 + 3
    // vertices and 6 * 3 normal floats.
    ASSERT_TRUE(a.append(b));
    EXPECT_EQ(a.getNumVertices(), 6u);
    EXPECT_EQ(a.getAttribute(model::NORMAL0).data.size(), 18u);
    // Appending to itself doubles the data.
    ASSERT_TRUE(a.append(a));
    EXPECT_EQ(a.getNumVertices(), 12u);
    // Float 44 is vertex 11's first position component; 11 mod 3 = 2, so it copies source vertex
    // 2, whose x is 7.
    EXPECT_EQ(a.getAttribute(model::POSITION0).data[44], 7.0f);

    // Layout mismatches: other components, another semantic, another attribute count.
    Vertices uv3(formatOf({{model::TEXCOORD0, 3}}));
    uv3.getAttribute(model::TEXCOORD0).data = floats({1, 2, 3});
    Vertices uv2(formatOf({{model::TEXCOORD0, 2}}));
    uv2.getAttribute(model::TEXCOORD0).data = floats({1, 2});
    Vertices uv1(formatOf({{model::TEXCOORD1, 3}}));
    uv1.getAttribute(model::TEXCOORD1).data = floats({1, 2, 3});
    // Each refusal returns false and leaves uv3's single attribute and its three floats untouched;
    // a differs by having two attributes.
    for (const Vertices* other : {&uv2, &uv1, &a}) {
        EXPECT_FALSE(uv3.append(*other));
        EXPECT_THAT(uv3.getAttribute(model::TEXCOORD0).data, ElementsAre(1, 2, 3));
        EXPECT_EQ(uv3.size(), 1u);
    }
}

TEST(Vertices, EraseReturnsTheNextAttribute) {
    Vertices v = positionsAndNormals();
    // Attributes iterate by ascending id, so erasing the first removes POSITION0 and returns an
    // iterator to NORMAL0.
    auto it = v.erase(v.begin());
    ASSERT_NE(it, v.end());
    EXPECT_EQ(it->first, model::NORMAL0);
    EXPECT_EQ(v.find(model::POSITION0), nullptr);
}

TEST(Vertices, LinkNumbers) {
    // The expected values match adding one half and truncating toward zero: -0.7 gives -0.2 and so
    // 0, and -1.6 gives -1.1 and so -1; values outside int32 and NaN give INT32_MIN.
    EXPECT_EQ(model::toLinkNumber(0.0f), 0);
    EXPECT_EQ(model::toLinkNumber(0.6f), 1);
    EXPECT_EQ(model::toLinkNumber(0.49f), 0);
    EXPECT_EQ(model::toLinkNumber(-0.7f), 0);
    EXPECT_EQ(model::toLinkNumber(-1.6f), -1);
    EXPECT_EQ(model::toLinkNumber(2.0f), 2);
    EXPECT_EQ(model::toLinkNumber(1e30f), INT32_MIN);
    EXPECT_EQ(model::toLinkNumber(std::nanf("")), INT32_MIN);
}

}  // namespace

// ---- records ---------------------------------------------------------------

namespace {

using test::Bytes;
using test::cat;
using test::floatBytes;

TEST(VertexFormatRecord, CountThenOneBytePerSemantic) {
    test::MemoryFileW file;
    // The record is a 32-bit little-endian entry count of 27, then one byte per semantic in id
    // order: POSITION0's 4, NORMAL0's 3 and 25 zeros, 31 bytes in all.
    formatOf({{model::POSITION0, 4}, {model::NORMAL0, 3}}).write(file);
    Bytes expected = {0x1B, 0, 0, 0, 4, 3};
    expected.resize(4 + 27, 0);
    EXPECT_EQ(file.bytes, expected);
}

TEST(VerticesRecord, HeaderAndOneRawStream) {
    const Vertices v = positionsAndNormals();
    test::MemoryFileW file;
    v.write(file);
    // The header holds the vertex count 3 and the stride 7 as 32-bit little-endian values,
    // followed by the interleaved stream of 21 floats, which is 84 bytes.
    EXPECT_EQ(file.bytes, cat({{3, 0, 0, 0, 7, 0, 0, 0}, floatBytes(v.interleave())}));
    EXPECT_EQ(file.bytes.size(), 8u + 84u);
    // The stream goes out in a single write call of all 84 bytes.
    ASSERT_FALSE(file.writeSizes.empty());
    EXPECT_EQ(file.writeSizes.back(), 84u);
}

TEST(VerticesRecord, EmptyVerticesWriteEightZeroBytes) {
    // Both no attributes and attributes with no data give zero vertices, and the stride is written
    // as zero too.
    for (const Vertices& v : {Vertices(), Vertices(formatOf({{model::POSITION0, 3}, {model::COLOR0, 4}}))}) {
        test::MemoryFileW file;
        v.write(file);
        EXPECT_EQ(file.bytes, Bytes(8, 0));
    }
}

TEST(VerticesRecord, HigherIdsWithExtraVerticesAreCut) {
    Vertices v(formatOf({{model::POSITION0, 3}, {model::NORMAL0, 3}}));
    v.getAttribute(model::POSITION0).data = floats({1, 2, 3, 4, 5, 6});
    v.getAttribute(model::NORMAL0).data = floats({0, 0, 1, 0, 1, 0, 1, 0, 0});
    test::MemoryFileW file;
    v.write(file);
    // POSITION0 decides two vertices at a stride of 6, and NORMAL0's third vertex is not written.
    EXPECT_EQ(file.bytes, cat({{2, 0, 0, 0, 6, 0, 0, 0}, floatBytes(floats({1, 2, 3, 0, 0, 1, 4, 5, 6, 0, 1, 0}))}));
}

TEST(VerticesRecord, InvalidDataWritesNothing) {
    struct Case {
        const char* what;
        std::uint32_t components;
        std::size_t floats;
    };
    for (const Case& c : {Case{"10 floats in threes", 3, 10}, Case{"no components with data", 0, 3},
                          Case{"no components without data", 0, 0}}) {
        Vertices v = positionsAndNormals();
        // COLOR0 sits above POSITION0, so the count stays three while COLOR0 either cannot split
        // into whole vertices or has no components.
        v.attributes()[model::COLOR0] = {ko::vector<float>(c.floats, 1.0f), c.components};
        test::MemoryFileW file;
        try {
            v.write(file);
            ADD_FAILURE() << c.what;
        } catch (const ko::ExtException& e) {
            EXPECT_STREQ(e.what(), "Vertex data is invalid.") << c.what;
        }
        // The data is checked before anything is written, so not even the header reaches the file.
        EXPECT_TRUE(file.bytes.empty()) << c.what;
    }
}

}  // namespace
