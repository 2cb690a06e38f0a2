#pragma once
// The bytes of a file being written, held as a list of blocks in file order.
//
// A block never moves once it is allocated: when the last block is full the
// next bytes go into a new one, so bytes once written are never copied
// again, and a payload whose size is known can be made in place (prepare,
// fill, commit). A write before the end splits at most one block and moves
// only that block's tail.
//
// A payload can also be kept as its producer instead of its bytes: they are
// made only when the file is put out (writeTo, copyTo), a piece at a time
// into one small buffer, and never take memory of their own. The data such a
// producer reads must stay as it is until then.

#include <cstdint>
#include <functional>
#include <memory>

#include "ko/Allocator.h"
#include "kovfs/IBinaryFile.h"

namespace model {

class FileBytes {
public:
    struct Block {
        char* data;                        // null while the block is kept as its producer
        std::uint64_t size;                // bytes in use
        std::uint64_t capacity;            // bytes allocated; the size for a producer's block
        bool owned;                        // data allocated here, else the data of an adopted vector
        const io::ByteProducer* producer;  // the maker of a block without data
    };
    // Takes the bytes in file order; false ends the output.
    using Sink = std::function<bool(const void* data, std::uint64_t n)>;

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
    // Appends the bytes of producer as a block that keeps the producer (a
    // copy) and makes them only when they are put out.
    void appendProduced(const io::ByteProducer& producer);
    // Inserts n bytes at position (at most size()); the bytes from the
    // position on follow them. A block kept as its producer that must be
    // cut gets its bytes first. Throws std::out_of_range past the end.
    void insert(std::uint64_t position, const void* src, std::uint64_t n);
    // Appends the bytes of a finished vector as one block, without copying them.
    void adopt(ko::vector<char>&& bytes);
    // Appends the blocks of other in their order, without copying their
    // bytes; other is empty afterwards.
    void adopt(FileBytes&& other);

    // Hands every byte to sink in file order, in pieces: the blocks with
    // data as they are, the others made a piece at a time. Returns false as
    // soon as sink does.
    bool writeTo(const Sink& sink) const;
    // All bytes, concatenated (out's previous content is replaced).
    void copyTo(ko::vector<char>& out) const;
    // Frees every block.
    void clear() noexcept;

private:
    // A new empty block of the given capacity at index i.
    Block& insertBlock(std::size_t i, std::uint64_t capacity);
    // Capacity of a new block at the end that must hold n bytes.
    std::uint64_t growth(std::uint64_t n) const noexcept;
    // Block k, kept as its producer, gets its bytes.
    void makeBytes(std::size_t k);

    ko::vector<Block> m_blocks;
    ko::vector<ko::vector<char>> m_adopted;                  // owners of the adopted blocks
    ko::vector<std::unique_ptr<io::ByteProducer>> m_producers;  // of the blocks kept as producers
    std::uint64_t m_size = 0;
};

}  // namespace model
