/*
 * Checks the version text. getFileVersionString writes a dotted four-number version, truncated to
 * the buffer like a C string, empty for a null path and untouched when the size is zero.
 * formatFileVersion prints four numbers, or DEBUG when given none.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ko/Version.h"

namespace {

TEST(Version, FileVersionText) {
    char out[64] = "unchanged";
    ko::getFileVersionString("/any/module.so", out, sizeof out);
    EXPECT_TRUE(std::regex_match(out, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"))) << out;

    char cut[4] = "xyz";
    ko::getFileVersionString("/any/module.so", cut, sizeof cut);
    // A 4-byte buffer holds three characters and the terminator, so it gets the first three of the
    // full text.
    EXPECT_EQ(std::string(cut), std::string(out).substr(0, 3));

    ko::getFileVersionString(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");

    char untouched[4] = "abc";
    ko::getFileVersionString("/m.so", untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    // A null buffer with a nonzero size is called too and must return without writing.
    ko::getFileVersionString("/m.so", nullptr, 10);
}

TEST(Version, FormatOfAVersionAndOfNone) {
    struct Case {
        const int* version;
        unsigned size;
        const char* text;
    };
    static const int v1234[4] = {1, 2, 3, 4};
    static const int big[4] = {65535, 0, 10, 7};
    const Case cases[] = {
        {v1234, 64, "1.2.3.4"}, {v1234, 4, "1.2"}, {big, 64, "65535.0.10.7"}, {nullptr, 64, "DEBUG"}, {nullptr, 3, "DE"},
    };
    for (const auto& c : cases) {
        char out[64];
        ko::detail::formatFileVersion(c.version, out, c.size);
        EXPECT_STREQ(out, c.text);
    }
}

}  // namespace
