#pragma once
// The data block of a generation-20 file: names, string values and key
// arrays, referred to by byte offsets. Runs stored with store() are shared
// with any equal run of bytes already in the block, wherever it lies.

#include <cstddef>
#include <cstdint>

#include "ko/Allocator.h"
#include "model/io/FileBytes.h"

namespace model {

class DataBlob20 {
public:
    // Appends n bytes and returns the offset where they start (the size
    // before the call; n = 0 adds nothing). Refuses (ko::ExtException) a
    // block that would outgrow the 32-bit offsets.
    std::uint32_t append(const void* bytes, std::size_t n);

    // The offset of the first equal run of n bytes in the block (the result
    // of comparing the run at every offset from 0 upwards), or of the bytes
    // appended when there is none; 0 for n = 0.
    //
    // A text (bytes without NUL followed by one NUL, as every name and string
    // value is) is looked up in an index of the block's texts, in a time that
    // does not grow with the block; any other run is searched for in the
    // whole block.
    std::uint32_t store(const void* bytes, std::size_t n);

    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(m_size); }
    // All bytes, concatenated (a copy).
    ko::vector<char> copyBytes() const;
    // Appends the bytes to out as blocks, without copying them; the data
    // block is empty afterwards, as after construction.
    void moveTo(FileBytes& out);

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The bytes, in pieces of kPiece bytes that never move (the last one may
    // be shorter): appending copies nothing already held.
    static constexpr unsigned kPieceBits = 20;
    static constexpr std::size_t kPiece = std::size_t{1} << kPieceBits;

    // The index of texts. Every NUL of the block ends a text: the bytes since
    // the NUL before it, or since the start of the block. A stored text of m
    // bytes and its NUL match at offset p exactly when the NUL at p + m ends a
    // text of at least m bytes whose last m bytes are the stored ones, so the
    // first match is that of the first such NUL. The index is brought up to
    // the end of the block before each look-up.
    //
    // A text of 4 bytes or more equal to the last text of its chain (by the
    // last 4 bytes) is left out: wherever a run matches in it, it matches at
    // an earlier offset in the earlier one.
    //
    // A text's tail is its last 8 bytes (all of it when shorter) as a number:
    // byte i before the NUL is bits 8i to 8i + 7, and the bytes before the
    // text's start count as 0.
    struct ShortSlot {
        std::uint32_t key = 0;  // 0: free; else the tail's low bytes and their count
        std::uint32_t end = kNone;
    };
    // Texts of 4 bytes or more are chained in block order by the last 4, 6
    // and 8 bytes of their tails (each kind of chain only the texts that
    // long: those whose tail has that many bytes other than 0).
    static constexpr std::size_t kChainKinds = 3;
    struct Text {
        std::uint64_t tail;
        std::uint32_t end;  // the NUL's offset
        std::uint32_t next[kChainKinds];
    };
    struct Chain {
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
    };

    // Whether n bytes are a text.
    static bool isText(const std::uint8_t* run, std::size_t n) noexcept;
    // The tail of the text of m bytes at run.
    static std::uint64_t tailOf(const std::uint8_t* run, std::size_t m) noexcept;
    // The key of the short-text table for the last m (1 to 3) bytes of a tail.
    static std::uint32_t shortKey(std::uint64_t tail, std::size_t m) noexcept;
    // The chain of kind k (last 4, 6 or 8 bytes) for a tail.
    std::size_t chainOf(std::size_t k, std::uint64_t tail) const noexcept;

    std::uint8_t at(std::size_t offset) const noexcept;
    // Whether the n bytes at offset are those of run.
    bool equalAt(std::size_t offset, const std::uint8_t* run, std::size_t n) const noexcept;
    // Whether the n bytes at a equal the n bytes at b.
    bool equalWithin(std::size_t a, std::size_t b, std::size_t n) const noexcept;

    // Indexes the texts that end in the bytes appended since the last call.
    void indexTexts();
    void addText(std::size_t start, std::size_t end);
    // The first end recorded for key, or kNone; recordShort keeps the first
    // end given for each key. shortSlot is where the search for key starts.
    std::size_t shortSlot(std::uint32_t key) const noexcept;
    std::uint32_t findShort(std::uint32_t key) const noexcept;
    void recordShort(std::uint32_t key, std::uint32_t end);
    // Links text e at the end of its chains.
    void link(std::uint32_t e) noexcept;
    void growChains();
    // The end (NUL offset) of the first text that ends in the m bytes of run
    // (m >= 1), or kNone.
    std::uint32_t findText(const std::uint8_t* run, std::size_t m) const noexcept;

    // The first offset of a run that is not a text, or kNone: a search of
    // the whole block.
    std::uint32_t scan(const std::uint8_t* run, std::size_t n) const noexcept;

    ko::vector<ko::vector<char>> m_pieces;
    std::size_t m_size = 0;

    std::size_t m_indexed = 0;    // bytes searched for NULs so far
    std::size_t m_textStart = 0;  // where the text being read began
    std::uint32_t m_firstNul = kNone;
    // Runs of 1 to 3 bytes: per key (m bytes and m), the first NUL that ends
    // a text whose last m bytes they are (open addressing, at most half full).
    ko::vector<ShortSlot> m_short;
    std::size_t m_shortUsed = 0;
    ko::vector<Text> m_texts;     // in block order
    unsigned m_chainBits = 0;     // log2 of the chains of each kind; 0 before the first text
    ko::vector<Chain> m_chains[kChainKinds];
};

}  // namespace model
