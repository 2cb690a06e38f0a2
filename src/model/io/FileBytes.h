#pragma once
// The bytes of a file being written, held as a list of blocks in file order.
//
// A block never moves once it is allocated: when the last block is full the
// next bytes go into a new one, so bytes once written are never copied
// again, and a payload whose size is known can be produced in place
// (prepare, fill, commit). A write before the end splits at most one block
// and moves only that block's tail. The blocks are handed to the file as
// they are: writing them one after the other gives the file.

#include <cstdint>

#include "ko/Allocator.h"

namespace model {

class FileBytes {
public:
    struct Block {
        char* data;
        std::uint64_t size;      // bytes in use
        std::uint64_t capacity;  // bytes allocated
        bool owned;              // allocated here; else the data of an adopted vector
    };

    FileBytes() noexcept = default;
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    std::uint64_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    // In file order; a block may be empty.
    const ko::vector<Block>& blocks() const noexcept { return m_blocks; }

    // Room for at least n more bytes at the end without a new block.
    void reserve(std::uint64_t n);
    void append(const void* src, std::uint64_t n);
    // n contiguous writable bytes at the end; they join the bytes only
    // through commit(n). Nothing is changed but the room made for them.
    char* prepare(std::uint64_t n);
    void commit(std::uint64_t n) noexcept;
    // Inserts n bytes at position (at most size()); the bytes from the
    // position on follow them. Throws std::out_of_range past the end.
    void insert(std::uint64_t position, const void* src, std::uint64_t n);
    // Appends the bytes of a finished vector as one block, without copying them.
    void adopt(ko::vector<char>&& bytes);
    // All bytes, concatenated (out's previous content is replaced).
    void copyTo(ko::vector<char>& out) const;
    // Frees every block.
    void clear() noexcept;

private:
    // A new empty block of the given capacity at index i.
    Block& insertBlock(std::size_t i, std::uint64_t capacity);
    // Capacity of a new block at the end that must hold n bytes.
    std::uint64_t growth(std::uint64_t n) const noexcept;

    ko::vector<Block> m_blocks;
    ko::vector<ko::vector<char>> m_adopted;  // owners of the adopted blocks
    std::uint64_t m_size = 0;
};

}  // namespace model
