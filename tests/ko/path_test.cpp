/*
 * Pins the path helpers from ko/Path.h. Every normalizePath row goes through expectNormalized,
 * which checks both output forms: a ko::string, and a small StackStringBuf that has to spill to
 * the heap. Further tests cover lower-casing, malformed bytes and long inputs. dirName,
 * ensureExtension and trimTrailingSeparators each get a small table of their own, so a new case
 * usually needs only one more row.
 */
#include <gtest/gtest.h>

#include <string>

#include "ko/Path.h"
#include "ko/String.h"

namespace {

struct Case {
    const char* in;
    const char* out;
};

// Both output forms must give the same text.
void expectNormalized(std::string_view in, bool lower, std::string_view want) {
    // Filling the output with "stale" first shows that normalizePath replaces the output rather
    // than appending to it.
    ko::string s = "stale";
    ko::normalizePath(in, s, lower);
    EXPECT_EQ(std::string_view(s), want) << "in: " << in;

    // StackStringBuf<N> keeps N-1 characters inline, so this one holds 7 and every longer result
    // goes through the heap path.
    ko::StackStringBuf<8> small;  // spills to the heap for longer paths
    small.assign("stale");
    ko::normalizePath(in, lower, small);
    EXPECT_EQ(small.view(), want) << "in: " << in;
    // The NUL must sit right after the last character, including after a spill to the heap.
    EXPECT_EQ(small.c_str()[small.size()], '\0');
}

TEST(NormalizePath, PinnedTable) {
    const Case cases[] = {
        // separators
        {"a\\b//c", "a/b/c"}, {"/a/", "/a/"}, {"//", "/"}, {"", ""}, {"\\\\x\\", "/x/"},
        // "." segments
        {"a/./b", "a/b"}, {"./a", "a"}, {"/./a", "/a"}, {"a/.", "a"}, {"a/./", "a/"}, {".", ""}, {"./", ""},
        {"././a", "a"},
        // ".." segments
        {"a/b/../c", "a/c"}, {"a/b/..", "a"}, {"a/..", ""}, {"a/../", "/"}, {"/a/..", ""}, {"a/../b", "/b"},
        {"../a", "../a"}, {"..", ".."}, {"/..", "/.."}, {"a/../../b", "/../b"}, {"/a/b/c/../../d", "/a/d"},
        // dot-led segments are kept and never removed by ".."
        {"a/...", "a/..."}, {"a/.x", "a/.x"}, {"a/..x", "a/..x"}, {"..x", "..x"}, {".x/..", ".x/.."},
        {"...", "..."}, {"a/.x/..", ""}, {"./b/..", "b/.."},
    };
    // Lower-casing is off here, so only the separator and dot rules shape these results.
    for (const Case& c : cases) expectNormalized(c.in, false, c.out);
    // Reading stops at a NUL.
    expectNormalized(std::string_view("a/b\0/c", 6), false, "a/b");
}

TEST(NormalizePath, LowerCasingLeavesSeparatorsAndDots) {
    expectNormalized("/Data/Model.Bin", true, "/data/model.bin");
    expectNormalized("/Data/Model.Bin", false, "/Data/Model.Bin");
    expectNormalized("\\\xC3\x80GE\\..\\\xD0\x96", true, "/\xD0\xB6");  // U+00C0 dropped by "..", U+0416 -> U+0436
    expectNormalized("\xC3\x80/B", true, "\xC3\xA0/b");
}

TEST(NormalizePath, MalformedBytesBecomeQuestionMarks) {
    // The lone 0x80 counts as one malformed byte and becomes one '?'; the 'z' after it is kept.
    expectNormalized("a/\x80z", false, "a/?z");
}

TEST(NormalizePath, LongPathsGrowTheOutput) {
    std::string in, want;
    // Each piece "//segN/./x/.." comes out as "/segN": the doubled slash merges, "." drops, and
    // "x/.." cancels. Three hundred of them far outgrow both buffers.
    for (int i = 0; i < 300; ++i) {
        in += "//seg" + std::to_string(i) + "/./x/..";
        want += "/seg" + std::to_string(i);
    }
    expectNormalized(in, false, want);
}

TEST(PathUtils, DirName) {
    // Everything up to and including the last separator of either kind is kept; a path with no
    // separator gives an empty result.
    EXPECT_EQ(ko::dirName(u"C:\\dir/sub\\file.txt"), u"C:\\dir/sub\\");
    EXPECT_EQ(ko::dirName(u"/usr/lib/x.so"), u"/usr/lib/");
    EXPECT_EQ(ko::dirName(u"file"), u"");
    EXPECT_EQ(ko::dirName(u""), u"");
}

TEST(PathUtils, EnsureExtension) {
    const struct {
        const char *path, *ext, *want;
    } cases[] = {
        {"pack.zip", "zip", "pack.zip"}, {"pack", "zip", "pack.zip"},       {"packzip", "zip", "packzip"},
        {"zip", "zip", "zip.zip"},       {"pack.ZIP", "zip", "pack.ZIP.zip"}, {"", "kocz", ".kocz"},
    };
    // The rows pin that a bare "zip" still gets ".zip" while "packzip" stays as it is, and that
    // the match is case-sensitive ("pack.ZIP").
    for (const auto& c : cases) EXPECT_EQ(std::string_view(ko::ensureExtension(c.path, c.ext)), c.want) << c.path;
}

TEST(PathUtils, TrimTrailingSeparators) {
    // Trailing '/' and '\\' are both removed, but a path made only of separators is left whole.
    const Case cases[] = {{"a/b//\\", "a/b"}, {"//", "//"}, {"", ""}, {"a", "a"}, {"/a/", "/a"}};
    for (const Case& c : cases) {
        ko::StackStringBuf<16> s(c.in);
        s.trimTrailingSeparators();
        EXPECT_EQ(s.view(), c.out) << c.in;
    }
}

}  // namespace
