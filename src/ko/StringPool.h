#pragma once
// Interned strings: each distinct NUL-terminated text is stored once, keeps
// its address for the pool's lifetime and is numbered in first-intern order.
// flatten() gives the string table: every distinct text followed by a NUL,
// in that order, so a string's index is its ordinal in the table.

#include <cstdint>
#include <string_view>

#include "ko/Allocator.h"

namespace ko {

class StringPool {
public:
    // blockSize: bytes per storage block; a longer text gets a block of its own.
    explicit StringPool(std::uint64_t blockSize);
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // The stored copy of text, added when absent. Null counts as "".
    const char* intern(const char* text);
    // Interns text and returns its index in first-intern order.
    std::int32_t indexOf(const char* text);
    // The string table: each distinct text and its NUL, in index order.
    ko::vector<std::uint8_t> flatten() const;

    std::size_t size() const noexcept { return m_strings.size(); }
    std::size_t blockCount() const noexcept { return m_blocks.size(); }
    std::uint64_t blockSize() const noexcept { return m_blockSize; }

private:
    struct Block {
        ko::vector<std::uint8_t> bytes;  // capacity of the block; never reallocated
        std::uint32_t count = 0;
        std::uint64_t used = 0;
    };
    // Returns the index of text, storing it first when it is new.
    std::uint32_t internIndex(const char* text);
    const char* store(const char* text, std::uint64_t n);

    std::uint64_t m_blockSize;
    ko::vector<Block> m_blocks;
    ko::vector<const char*> m_strings;
    // Stored text (without its NUL) -> index; keys point into the blocks.
    ko::unordered_map<std::string_view, std::uint32_t> m_index;
};

}  // namespace ko
