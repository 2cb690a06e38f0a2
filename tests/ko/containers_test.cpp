/*
 * Checks the exact exception texts thrown by the ko containers, how far ko::vector grows when it
 * is full, and how ko::ExtException keeps its message, file and line. messageOf runs a call and
 * returns the caught exception's what() text, or a marker when a different exception or none comes
 * out. This lets each failing call sit in one table next to the text it should produce. The growth
 * tests start each vector at capacity 4, full of four 40-character strings. Every insertion then
 * needs new storage while its argument may still point into the old storage.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ko/Allocator.h"
#include "ko/Exception.h"
#include "ko/Log.h"

namespace {

// E is caught first and everything else second, so an exception of the wrong type fails the
// comparison as a marker string instead of leaving the test. A call that returns normally gives
// its own marker.
template <class E>
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (...) {
        return "<other exception>";
    }
    return "<no exception>";
}

TEST(Containers, ExactExceptionTexts) {
    // Keeps the compiler from tracing a count it could fold into the
    // library's unreachable paths (and warning about them).
    volatile std::size_t opaqueZero = 0;
    ko::vector<int> empty;
    const ko::vector<int>& cempty = empty;
    ko::vector<int> three{1, 2, 3};
    ko::string noText;
    ko::array<int, 4> arr{};
    ko::unordered_map<int, int> map{{1, 10}};
    const auto& cmap = map;
    ko::unordered_set<int> set;

    // run returns the caught text rather than the exception itself, so calls that throw different
    // exception types fit in one array. what names the case in failure output.
    struct Case {
        const char* what;
        std::function<std::string()> run;
        const char* expected;
    } cases[] = {
        {"vector back", [&] { return messageOf<std::out_of_range>([&] { empty.back(); }); }, "Call back() on empty vector."},
        {"const vector back", [&] { return messageOf<std::out_of_range>([&] { cempty.back(); }); }, "Call back() on empty vector."},
        {"vector front", [&] { return messageOf<std::out_of_range>([&] { empty.front(); }); }, "Call front() on empty vector."},
        {"vector at", [&] { return messageOf<std::out_of_range>([&] { three.at(3); }); }, "invalid vector subscript"},
        {"vector reserve", [&] { return messageOf<std::length_error>([&] { three.reserve(ko::vector<int>::maxCount() + 1); }); }, "vector too long"},
        {"vector resize", [&] { return messageOf<std::length_error>([&] { three.resize(SIZE_MAX); }); }, "vector too long"},
        {"vector count", [&] { return messageOf<std::length_error>([&] { ko::vector<int> v(SIZE_MAX / 2); }); }, "vector too long"},
        {"string back", [&] { return messageOf<std::out_of_range>([&] { noText.back(); }); }, "Call back() on empty string."},
        {"string reserve", [&] { return messageOf<std::length_error>([&] { noText.reserve(SIZE_MAX); }); }, "string too long"},
        {"vector insert count", [&] { return messageOf<std::length_error>([&] { three.insert(three.begin(), ko::vector<int>::maxCount() + opaqueZero, 0); }); }, "vector too long"},
        {"string append count", [&] { return messageOf<std::length_error>([&] { ko::string t("x"); t.append(t.max_size() + opaqueZero, 'y'); }); }, "string too long"},
        {"string append text", [&] { return messageOf<std::length_error>([&] { ko::string t("x"); t.append("y", t.max_size() + opaqueZero); }); }, "string too long"},
        {"string assign count", [&] { return messageOf<std::length_error>([&] { noText.assign(noText.max_size() + 1 + opaqueZero, 'y'); }); }, "string too long"},
        {"string assign text", [&] { return messageOf<std::length_error>([&] { noText.assign("y", noText.max_size() + 1 + opaqueZero); }); }, "string too long"},
        {"string insert", [&] { return messageOf<std::length_error>([&] { ko::string t("x"); t.insert(0, t.max_size() + opaqueZero, 'y'); }); }, "string too long"},
        {"array index N", [&] { return messageOf<std::out_of_range>([&] { arr[4] = 1; }); }, "ko::array: index out of range"},
        {"map at", [&] { return messageOf<std::out_of_range>([&] { map.at(2); }); }, "invalid unordered_map<K, T> key"},
        {"const map at", [&] { return messageOf<std::out_of_range>([&] { cmap.at(2); }); }, "invalid unordered_map<K, T> key"},
        {"map rehash", [&] { return messageOf<std::length_error>([&] { map.rehash(SIZE_MAX); }); }, "invalid hash bucket count"},
        {"set reserve", [&] { return messageOf<std::length_error>([&] { set.reserve(SIZE_MAX); }); }, "invalid hash bucket count"},
    };
    // EXPECT rather than ASSERT, so every case that does not match is reported in the same run.
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;

    // The same objects still work after their failing calls: 3 is the last valid index of a
    // 4-element array, key 1 is still mapped, and index 2 is the last of three elements.
    arr[3] = 7;
    EXPECT_EQ(arr[3], 7);
    EXPECT_EQ(map.at(1), 10);
    EXPECT_EQ(three.at(2), 3);
}

// Traced growth: a full capacity of 4 grows to 4 + 4/2 = 6 on the fifth element, and 6 grows to 6
// + 3 = 9 on the seventh. On common standard libraries, strings of 40 characters keep their text
// in heap storage, so an argument read after its buffer is replaced would not still hold the right
// text.
TEST(Containers, VectorGrowsByHalfAndPushesItsOwnElements) {
    ko::vector<std::string> v;
    v.reserve(4);
    for (int i = 0; i < 4; ++i) v.push_back(std::string(40, static_cast<char>('a' + i)));
    ASSERT_EQ(v.capacity(), 4u);
    v.push_back(v[0]);  // the argument lives in the storage being replaced
    EXPECT_EQ(v.capacity(), 6u);
    // The sixth element fits without growth. The seventh grows 6 to 9 while its argument v[2] is
    // again inside the storage being replaced.
    v.emplace_back(v[1]);
    v.emplace_back(v[2]);
    EXPECT_EQ(v.capacity(), 9u);
    EXPECT_EQ(v[4], std::string(40, 'a'));
    EXPECT_EQ(v[5], std::string(40, 'b'));
    EXPECT_EQ(v[6], std::string(40, 'c'));
}

// Every way of adding elements grows a full vector by half of its capacity,
// or to the size needed when that is larger, and keeps arguments that refer
// to its own elements intact.
TEST(Containers, EveryInsertionGrowsByHalf) {
    using V = ko::vector<std::string>;
    // Four different strings make every position in the result identifiable after elements are
    // shifted or moved.
    const std::string a(40, 'a'), b(40, 'b'), c(40, 'c'), d(40, 'd');
    struct Case {
        const char* what;
        std::function<void(V&)> add;
        // Capacity after the single add: 6 when the new size fits in 4 + 2, otherwise the new size
        // itself. For example, inserting 3 copies gives size 7, so 7; resizing to 8 gives 8.
        std::size_t capacity;
        std::vector<std::string> contents;
    } cases[] = {
        {"push_back", [](V& v) { v.push_back(v[0]); }, 6, {a, b, c, d, a}},
        {"emplace_back", [](V& v) { v.emplace_back(v[3]); }, 6, {a, b, c, d, d}},
        {"insert one", [](V& v) { v.insert(v.begin() + 1, v[3]); }, 6, {a, d, b, c, d}},
        {"insert moved", [](V& v) { v.insert(v.begin(), std::string("x")); }, 6, {"x", a, b, c, d}},
        {"insert copies", [](V& v) { v.insert(v.end(), 2, v[1]); }, 6, {a, b, c, d, b, b}},
        {"insert copies past half", [](V& v) { v.insert(v.begin(), 3, v[2]); }, 7, {c, c, c, a, b, c, d}},
        {"insert range", [](V& v) { const std::vector<std::string> more{"x", "y"}; v.insert(v.begin() + 2, more.begin(), more.end()); }, 6, {a, b, "x", "y", c, d}},
        {"insert list", [](V& v) { v.insert(v.end(), {"x"}); }, 6, {a, b, c, d, "x"}},
        {"emplace", [](V& v) { v.emplace(v.begin() + 2, v[0]); }, 6, {a, b, a, c, d}},
        {"resize one more", [](V& v) { v.resize(5); }, 6, {a, b, c, d, ""}},
        {"resize with value", [](V& v) { v.resize(5, v[2]); }, 6, {a, b, c, d, c}},
        {"resize past half", [](V& v) { v.resize(8); }, 8, {a, b, c, d, "", "", "", ""}},
    };
    // Each case gets a fresh vector, so every add starts from size 4 and capacity 4.
    for (const Case& cs : cases) {
        V v;
        v.reserve(4);
        for (const std::string& s : {a, b, c, d}) v.push_back(s);
        ASSERT_EQ(v.capacity(), 4u);
        cs.add(v);
        EXPECT_EQ(v.capacity(), cs.capacity) << cs.what;
        // The contents are copied into a std::vector, so one assertion compares the whole sequence
        // and prints both sides on failure.
        EXPECT_EQ(std::vector<std::string>(v.begin(), v.end()), cs.contents) << cs.what;
    }
}

// ko::string must hash and compare as an unordered_map key, and convert both from and to
// std::string_view.
TEST(Containers, StringHashAndViews) {
    ko::unordered_map<ko::string, int> m;
    m[ko::string("key")] = 1;
    EXPECT_EQ(m.at(ko::string("key")), 1);
    ko::string s = std::string_view("abc");
    std::string_view v = s;
    EXPECT_EQ(v, "abc");
}

// ---- exceptions ----

TEST(Exceptions, WhatIsTheMessageOnly) {
    // what() is only the message. The file and line are reached by casting from a std::exception
    // handler to ko::ExtException.
    try {
        throw ko::ExtException("Unknown node id.", "/src/model/Node.cpp", 30);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown node id.");
        const auto* ext = dynamic_cast<const ko::ExtException*>(&e);
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->file(), "/src/model/Node.cpp");
        EXPECT_EQ(ext->line(), 30);
    }
}

// Constructing from an rvalue leaves the source string empty, which shows the text was taken
// rather than copied.
TEST(Exceptions, MoveConstructionTakesTheText) {
    ko::string message = ko::format("Vertex attribute %d isn't set.", 4);
    ko::ExtException e(std::move(message), "f.cpp", 7);
    EXPECT_TRUE(message.empty());
    EXPECT_STREQ(e.what(), "Vertex attribute 4 isn't set.");
}

TEST(Exceptions, CopyOfCaughtExceptionKeepsEverything) {
    std::unique_ptr<ko::ExtException> copy;
    int line = 0;
    try {
        // __LINE__ + 1 is the line of the KO_THROW below, which the macro is expected to record as
        // the throw site.
        line = __LINE__ + 1;
        KO_THROW("bad file");
    } catch (const Exception& e) {
        // The reference dynamic_cast throws std::bad_cast if KO_THROW raised anything other than a
        // ko::ExtException. The copy must keep the message, file and line.
        copy = std::make_unique<ko::ExtException>(dynamic_cast<const ko::ExtException&>(e));
    }
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->what(), "bad file");
    EXPECT_EQ(copy->line(), line);
    // Only the file name is searched for, because the recorded path may be absolute or relative
    // depending on how the file was compiled.
    EXPECT_NE(copy->file().find("containers_test.cpp"), std::string::npos);
}

}  // namespace
