#pragma once
// The data block of a generation-20 file: names, string values and key
// arrays, referred to by byte offsets. Runs stored with store() are shared
// with any equal run of bytes already in the block, wherever it lies.

#include <cstddef>
#include <cstdint>

#include "ko/Allocator.h"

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
    // value is) is looked up in an index of the block's texts, in time that
    // does not grow with the block; any other run is searched for in the
    // whole block.
    std::uint32_t store(const void* bytes, std::size_t n);

    const ko::vector<char>& bytes() const noexcept { return m_bytes; }
    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(m_bytes.size()); }
    // Hands the bytes over without copying them; the block is empty
    // afterwards, as after construction.
    ko::vector<char> take() noexcept;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The index of texts. Every NUL of the block ends a text: the bytes since
    // the NUL before it, or since the start of the block. A stored text of m
    // bytes and its NUL match at offset p exactly when the NUL at p + m ends a
    // text of at least m bytes whose last m bytes are the stored ones, so the
    // first match is that of the first such NUL. The index is brought up to
    // the end of the block before each look-up, one NUL at a time.
    //
    // A text equal to an earlier one is left out: wherever a run matches in
    // it, it matches at an earlier offset in the earlier one.
    //
    // A text's tail is its last 8 bytes (all of it when shorter) as a number:
    // byte i before the NUL is bits 8i to 8i + 7, and the bytes before the
    // text's start are 0.
    struct ShortSlot {
        std::uint32_t key = 0;  // 0: free; else the tail's low bytes and their count
        std::uint32_t end = kNone;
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
    std::size_t chain4(std::uint64_t tail) const noexcept;
    std::size_t chain8(std::uint64_t tail) const noexcept;

    // Indexes the texts that end in the bytes appended since the last call.
    void indexTexts();
    void addText(std::size_t start, std::size_t end);
    // The first position recorded for key, or kNone; record keeps the
    // first position given for each key.
    std::uint32_t findShort(std::uint32_t key) const noexcept;
    void recordShort(std::uint32_t key, std::uint32_t end);
    // Links text e at the end of its chains.
    void link(std::uint32_t e) noexcept;
    void growChains();
    // The end (NUL position) of the first text that ends in the m bytes of
    // run (m >= 1), or kNone.
    std::uint32_t findText(const std::uint8_t* run, std::size_t m) const;

    // The first offset of a run that is not a text, or kNone: a search of
    // the whole block.
    std::uint32_t scan(const std::uint8_t* run, std::size_t n) const;

    ko::vector<char> m_bytes;

    std::size_t m_indexed = 0;      // bytes searched for NULs so far
    std::size_t m_textStart = 0;    // where the text being read began
    std::uint32_t m_firstNul = kNone;
    // Texts of 1 to 3 bytes: the first end of each tail of that many bytes
    // (open addressing, at most half full).
    ko::vector<ShortSlot> m_short;
    std::size_t m_shortUsed = 0;
    // Texts of 4 bytes or more, in block order: their tails, ends and
    // lengths; and two chains in block order: by the tail's last 4 bytes,
    // and, for texts of 8 bytes or more, by all 8.
    ko::vector<std::uint64_t> m_tails;
    ko::vector<std::uint32_t> m_ends;
    ko::vector<std::uint32_t> m_lengths;
    ko::vector<std::uint32_t> m_next4;
    ko::vector<std::uint32_t> m_next8;
    unsigned m_chainBits = 0;       // log2 of the chains of each kind; 0 before the first text
    ko::vector<Chain> m_chains4;
    ko::vector<Chain> m_chains8;
};

}  // namespace model
