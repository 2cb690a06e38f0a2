#pragma once
// Helpers for the generation-10 writer tests: a node writer over its own
// memory file and node-index map, the written bytes, the string table, and
// the index of a text in that table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kovfs/support/MemoryFiles.h"
#include "model/io/kov10/MemBinaryFileW.h"
#include "model/io/kov10/NodeWriter10.h"

namespace kov10test {

using test::Bytes;

// The distinct strings of a flattened table, in index order.
inline std::vector<std::string> splitTable(const std::string& table) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (std::string::size_type i = 0; i < table.size(); ++i) {
        if (table[i] == '\0') {
            out.push_back(table.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// The bytes of a memory file from offset from on.
inline Bytes bytesOf(const model::MemBinaryFileW& f, std::size_t from = 0) {
    ko::vector<char> all;
    f.bytes().copyTo(all);
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

// Index of text in a table; fails the test (and answers 0xFFFFFFFF) when absent.
inline std::uint32_t indexIn(const std::vector<std::string>& strings, const std::string& text) {
    for (std::size_t i = 0; i < strings.size(); ++i)
        if (strings[i] == text) return static_cast<std::uint32_t>(i);
    ADD_FAILURE() << "\"" << text << "\" is not in the string table";
    return 0xFFFFFFFFu;
}

struct NodeWriterFixture : ::testing::Test {
    model::MemBinaryFileW file;
    model::NodeIndexMap indices;
    model::NodeWriter10 writer{file, indices};

    Bytes bytes() const { return bytesOf(file); }
    std::vector<std::string> strings() const {
        auto t = file.strings().flatten();
        return splitTable(std::string(t.begin(), t.end()));
    }
    // The u32 string reference of text, as written.
    std::uint32_t ref(const std::string& text) const { return indexIn(strings(), text); }
};

}  // namespace kov10test
