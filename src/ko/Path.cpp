/*
 * Turns virtual paths into one canonical UTF-8 text with a single state machine, `normalize`,
 * which writes through a small output adaptor so that both `normalizePath` overloads share it and
 * give the same text. As segments are written, the machine records on a stack the output length at
 * which each one began, so a later ".." can truncate back to it. The file also takes the directory
 * part of a UTF-16 path, appends a missing extension and trims trailing separators from a
 * `StackString`.
 */
#include "ko/Path.h"

#include <boost/container/small_vector.hpp>

namespace ko {

namespace {

bool isSeparator(std::uint32_t c) { return c == '/' || c == '\\'; }

// Output adaptors: the normaliser only appends and truncates.
struct StringOut {
    ko::string& s;
    std::size_t size() const { return s.size(); }
    void append(const char* p, std::size_t n) { s.append(p, n); }
    void truncate(std::size_t n) { s.resize(n); }
};

struct StackOut {
    StackString& s;
    std::size_t size() const { return s.size(); }
    void append(const char* p, std::size_t n) { s.append(p, n); }
    void truncate(std::size_t n) { s.erase(n); }
};

enum class State { Start, Lead, Dot, DotSep, Dot2, Seg, Sep, SepDot, SepDot2 };

// The state machine reads code points until the input is used up or a NUL
// comes. Only segments that begin with a character other than '.' are marked,
// so ".." never removes a dot-led segment; without a mark it stays.
template <class Out>
void normalize(std::string_view in, bool lower, Out out) {
    // Each entry is the output length before a marked segment's "/name" was written. Popping one
    // and truncating to it removes exactly that segment.
    boost::container::small_vector<std::size_t, 16> marks;
    auto mark = [&] { marks.push_back(out.size()); };
    auto put = [&](std::string_view text) { out.append(text.data(), text.size()); };
    // Lower-casing applies only to emitted characters; separators and dots are written as
    // literals.
    auto emit = [&](std::uint32_t c) {
        if (lower) c = toLowerCodePoint(c);
        char buf[8];
        char* cursor = buf;
        const std::size_t n = encodeUtf8(cursor, c);
        out.append(buf, n);
    };
    // With no mark left, the ".." is written out and kept. For example, "a/b/../c" marks 0 and
    // writes "a", marks 1 and writes "/b", truncates back to 1 at "..", then writes "/c", giving
    // "a/c". By the same path, "../x" gives "../x".
    auto popOrKeep = [&] {
        if (marks.empty()) {
            put("/..");
        } else {
            out.truncate(marks.back());
            marks.pop_back();
        }
    };

    State state = State::Start;
    const char* cursor = in.data();
    const char* const end = in.data() + in.size();
    while (cursor < end) {
        const std::uint32_t c = decodeUtf8(cursor, end);
        // An embedded NUL ends the path, and the rest of the input is ignored.
        if (c == 0) break;
        const bool sep = isSeparator(c);
        const bool dot = c == '.';
        switch (state) {
            case State::Start:
                if (sep) state = State::Lead;
                else if (dot) state = State::Dot;
                else mark(), emit(c), state = State::Seg;
                break;
            case State::Lead:
                if (sep) break;
                if (dot) put("/"), state = State::Dot;
                else mark(), put("/"), emit(c), state = State::Seg;
                break;
            case State::Dot:
                if (sep) state = State::DotSep;
                else if (dot) state = State::Dot2;
                else put("."), emit(c), state = State::Seg;
                break;
            case State::DotSep:
                if (sep) break;
                if (dot) state = State::Dot;
                else emit(c), state = State::Seg;
                break;
            case State::Dot2:
                if (sep) put(".."), state = State::Sep;
                else if (dot) put("..."), state = State::Seg;
                else put(".."), emit(c), state = State::Seg;
                break;
            case State::Seg:
                if (sep) state = State::Sep;
                else if (dot) put(".");
                else emit(c);
                break;
            case State::Sep:
                if (sep) break;
                if (dot) state = State::SepDot;
                else mark(), put("/"), emit(c), state = State::Seg;
                break;
            case State::SepDot:
                if (sep) state = State::Sep;
                else if (dot) state = State::SepDot2;
                else put("/."), emit(c), state = State::Seg;
                break;
            case State::SepDot2:
                if (sep) popOrKeep(), state = State::Sep;
                else if (dot) put("/..."), state = State::Seg;
                else put("/.."), emit(c), state = State::Seg;
                break;
        }
    }

    // States that still hold unwritten text are settled here. A trailing separator stays as one
    // "/", so "a/" and "a/./" both give "a/". A lone "." or a trailing "/." leaves nothing, so
    // "a/." gives "a".
    switch (state) {
        case State::Lead:
        case State::Sep: put("/"); break;
        case State::Dot2: put(".."); break;
        case State::SepDot2: popOrKeep(); break;
        default: break;
    }
}

}  // namespace

void normalizePath(std::string_view in, ko::string& out, bool lower) {
    out.clear();
    out.reserve(in.size());
    normalize(in, lower, StringOut{out});
}

void normalizePath(std::string_view in, bool lower, StackString& out) {
    out.clear();
    out.reserve(in.size());
    normalize(in, lower, StackOut{out});
}

std::u16string dirName(std::u16string_view path) {
    // The separator is kept in the result, so u"a/b.txt" gives u"a/".
    const auto pos = path.find_last_of(u"/\\");
    if (pos == std::u16string_view::npos) return {};
    return std::u16string(path.substr(0, pos + 1));
}

ko::string ensureExtension(std::string_view path, std::string_view ext) {
    // Only bytes are compared and no dot is required, so "data" with ext "ta" is returned
    // unchanged. A path equal to ext gets the extension appended, so "lua" becomes "lua.lua".
    if (path.size() > ext.size() && path.substr(path.size() - ext.size()) == ext) return ko::string(path);
    ko::string out;
    out.reserve(path.size() + 1 + ext.size());
    out.append(path.data(), path.size());
    out.push_back('.');
    out.append(ext.data(), ext.size());
    return out;
}

void StackString::trimTrailingSeparators() {
    std::size_t n = size();
    while (n > 0 && isSeparator(static_cast<unsigned char>(data()[n - 1]))) --n;
    // When every character is a separator, n reaches 0 and nothing is erased, so "//" stays "//".
    if (n > 0) erase(n);
}

}  // namespace ko
