/*
 * Tests the metadata JSON reader and the typed FileMeta accessors. parse_metadata_json fills a
 * DriverMeta, a map from file name to FileMeta, and reports bad input by throwing ko::JsonError.
 * The get_meta_* calls answer true only when the key holds a value of exactly the asked type, and
 * the set_meta_* calls store a key given as pointer and length. The tests cover the three value
 * types, the error message for each bad shape, the depth and size limits, shapes that are skipped
 * without error, duplicate keys and what is left in the map after an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "kovfs/FileMeta.h"

namespace {

using kovfs::DriverMeta;
using kovfs::FileMeta;

// Returns nullptr for a file that is not in the map; the getters answer false for it, as the
// null-file check below shows.
const FileMeta* meta_of(const DriverMeta& m, const char* file) {
    auto it = m.find(std::string_view(file));
    return it == m.end() ? nullptr : &it->second;
}

// Gives the what() text of the first ko::JsonError, or "<no error>" when parsing returns normally,
// whatever it returns; the map is thrown away, so only the message is compared.
std::string parse_error(const char* text) {
    DriverMeta m;
    try {
        kovfs::parse_metadata_json(text, m);
    } catch (const ko::JsonError& e) {
        return e.what();
    }
    return "<no error>";
}

// "scale" is written as the integer 3 but declared float, so it is stored as a float; members
// other than type and value, such as "extra", are skipped; and the smallest int64 value parses
// exactly.
TEST(Metadata, StoresTheThreeTypes) {
    DriverMeta m;
    // Both comment styles in the text are accepted by the reader.
    ASSERT_TRUE(kovfs::parse_metadata_json(R"({
        // a line comment
        "/data/a.dds": {
            "lod": {"type": "int", "value": -42},
            "scale": {"type": "float", "value": 3},
            "gamma": {"type": "float", "value": 2.25e0},
            "tag": {"type": "string", "value": "sky", "extra": [1, 2]}
        },
        /* a block comment */
        "/data/b.dds": {"big": {"type": "int", "value": -9223372036854775808}}
    })", m));

    const FileMeta* a = meta_of(m, "/data/a.dds");
    ASSERT_NE(a, nullptr);
    std::int64_t i = 0;
    double d = 0;
    const char* s = nullptr;
    EXPECT_TRUE(kovfs::get_meta_int(a, "lod", &i));
    EXPECT_EQ(i, -42);
    EXPECT_TRUE(kovfs::get_meta_float(a, "scale", &d));
    EXPECT_EQ(d, 3.0);
    EXPECT_TRUE(kovfs::get_meta_float(a, "gamma", &d));
    EXPECT_EQ(d, 2.25);
    EXPECT_TRUE(kovfs::get_meta_string(a, "tag", &s));
    EXPECT_STREQ(s, "sky");
    EXPECT_TRUE(kovfs::get_meta_int(meta_of(m, "/data/b.dds"), "big", &i));
    EXPECT_EQ(i, std::numeric_limits<std::int64_t>::min());

    // Never converted between types; absent keys and files answer false.
    EXPECT_FALSE(kovfs::get_meta_int(a, "scale", &i));
    EXPECT_FALSE(kovfs::get_meta_float(a, "lod", &d));
    EXPECT_FALSE(kovfs::get_meta_string(a, "lod", &s));
    EXPECT_FALSE(kovfs::get_meta_int(a, "missing", &i));
    EXPECT_FALSE(kovfs::get_meta_int(nullptr, "lod", &i));
    // A null key also answers false.
    EXPECT_FALSE(kovfs::get_meta_string(a, nullptr, &s));
}

// The int type takes only plain integers: a fraction, the exponent form 1e3 and a value one above
// the int64 maximum are all type errors. A missing type member or a key whose value is not an
// object gives "Can't get json type", and a missing value gives "Can't get json value".
TEST(Metadata, ErrorTable) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"f": {"k": {"type": "int", "value": 3.5}}})", "json type error"},
        {R"({"f": {"k": {"type": "int", "value": 1e3}}})", "json type error"},
        {R"({"f": {"k": {"type": "int", "value": 9223372036854775808}}})", "json type error"},
        {R"({"f": {"k": {"type": "int", "value": "3"}}})", "json type error"},
        {R"({"f": {"k": {"type": "float", "value": "3"}}})", "json type error"},
        {R"({"f": {"k": {"type": "float", "value": 1e400}}})", "json type error"},
        {R"({"f": {"k": {"type": "string", "value": 3}}})", "json type error"},
        {R"({"f": {"k": {"type": 1, "value": 3}}})", "json type error"},
        {R"({"f": {"k": {"value": 3}}})", "Can't get json type"},
        {R"({"f": {"k": 3}})", "Can't get json type"},
        {R"({"f": {"k": {"type": "int"}}})", "Can't get json value"},
        // An unknown type still needs its value member.
        {R"({"f": {"k": {"type": "bool"}}})", "Can't get json value"},
    };
    // The failing text is streamed into the assertion so a mismatch names its input.
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;

    // Syntax errors carry the parser's own message after the "JSON error: " prefix, so only the
    // prefix is checked.
    EXPECT_THAT(parse_error(R"({"f": )"), testing::StartsWith("JSON error: "));
    EXPECT_THAT(parse_error("{,}"), testing::StartsWith("JSON error: "));
}

// Texts nested deeper or larger than the limits fail as JSON errors before
// they are parsed; brackets in strings and comments do not count, and texts
// at the limits parse.
TEST(Metadata, DepthAndSizeLimits) {
    // Example: nested(32) puts 32 - 3 = 29 arrays inside the three objects, which is exactly the
    // limit; nested(33) puts 30 arrays there and is refused.
    const auto nested = [](int depth, const std::string& inner = "0") {
        // depth counts the three objects of a value: file, key, value object.
        return R"({"f": {"k": {"type": "int", "value": 1, "x": )" + std::string(depth - 3, '[') + inner +
               std::string(depth - 3, ']') + "}}}";
    };
    const std::string deep = "JSON error: metadata nested deeper than 32 levels";
    // A minimal valid document; the spaces appended to it make the total exactly kMaxMetadataBytes
    // (4194304, as the expected message shows) or one byte more.
    const std::string padded_limit = R"({"f": {"k": {"type": "int", "value": 1}}})";
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"32 levels", nested(32), "<no error>"},
        {"33 levels", nested(33), deep},
        {"300,000 open arrays", std::string(300000, '['), deep},
        {"brackets in a string", nested(32, R"("[[[[{{{{")"), "<no error>"},
        {"brackets in comments", nested(32, "/* [[[[ */ 0 // {{{{\n"), "<no error>"},
        {"escaped quote before brackets", nested(32, R"("\"[[[[")"), "<no error>"},
        {"at the size limit", padded_limit + std::string(kovfs::kMaxMetadataBytes - padded_limit.size(), ' '),
         "<no error>"},
        {"one byte more", padded_limit + std::string(kovfs::kMaxMetadataBytes + 1 - padded_limit.size(), ' '),
         "JSON error: metadata of 4194305 bytes is larger than 4194304 bytes"},
    };
    // c_str() ends each text at its first zero byte; none of these texts contain one.
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text.c_str()), c.message) << c.what;
}

// Each text parses with true and leaves the map empty: an empty text, a top level that is not an
// object, file values that are not objects, and unknown type names (the comparison is case
// sensitive, so "Int" is unknown) that still have their value member.
TEST(Metadata, IgnoredShapesStoreNothing) {
    const char* texts[] = {
        "",
        "[1, 2, 3]",
        R"("just a string")",
        R"({"f": "not an object", "g": [1]})",
        R"({"f": {"k": {"type": "Int", "value": 1}, "j": {"type": "bool", "value": true}}})",
    };
    for (const char* text : texts) {
        DriverMeta m;
        EXPECT_TRUE(kovfs::parse_metadata_json(text, m)) << text;
        EXPECT_TRUE(m.empty()) << text;
    }
}

// Within "f", the second "k" replaces the first, so the int 7 wins over the string. Then "g"
// throws, but "f" stays in the map, so entries are stored as they are read and are not removed
// when a later error occurs.
TEST(Metadata, LaterValueWinsAndEarlierValuesSurviveAnError) {
    DriverMeta m;
    EXPECT_THROW(kovfs::parse_metadata_json(R"({
        "f": {"k": {"type": "string", "value": "first"}, "k": {"type": "int", "value": 7}},
        "g": {"k": {"type": "int", "value": "bad"}}
    })",
                                            m),
                 ko::JsonError);
    std::int64_t i = 0;
    const char* s = nullptr;
    EXPECT_TRUE(kovfs::get_meta_int(meta_of(m, "f"), "k", &i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(kovfs::get_meta_string(meta_of(m, "f"), "k", &s));
}

// The name is passed as pointer and length, so only the first 4 bytes, "name", become the key. The
// value length of 7 keeps the zero byte inside "abc\0def".
TEST(Metadata, StoresReplaceAndKeepStringsByLength) {
    FileMeta meta;
    kovfs::set_meta_string(&meta, "name-and-more", 4, "abc\0def", 7);
    const char* s = nullptr;
    ASSERT_TRUE(kovfs::get_meta_string(&meta, "name", &s));
    // Comparing 8 bytes checks the 7 stored bytes plus a terminating zero after them.
    EXPECT_EQ(std::memcmp(s, "abc\0def", 8), 0);
    // Storing a float under an existing key replaces the string, so the string getter fails
    // afterwards; "n" adds a second key, which gives the size of 2.
    kovfs::set_meta_float(&meta, "name", 4, 1.5);
    double d = 0;
    EXPECT_FALSE(kovfs::get_meta_string(&meta, "name", &s));
    EXPECT_TRUE(kovfs::get_meta_float(&meta, "name", &d));
    EXPECT_EQ(d, 1.5);
    kovfs::set_meta_int(&meta, "n", 1, 9);
    std::int64_t i = 0;
    EXPECT_TRUE(kovfs::get_meta_int(&meta, "n", &i));
    EXPECT_EQ(i, 9);
    EXPECT_EQ(meta.size(), 2u);
}

}  // namespace
