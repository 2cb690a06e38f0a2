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

    // The offset of the first equal run of n bytes in the block, or of the
    // bytes appended when there is none. The result is that of comparing the
    // run at every offset from 0 upwards; an index of short windows keeps
    // the search short on large blocks.
    std::uint32_t store(const void* bytes, std::size_t n);

    const ko::vector<std::uint8_t>& bytes() const noexcept { return m_bytes; }
    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(m_bytes.size()); }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The positions at which the windows of one width start, chained per
    // bucket in ascending order. Built on the first store of a run of that
    // width or longer, and brought up to the end of the block before each
    // search. The buckets grow with the block, so that a bucket holds at most
    // 16 positions on average whatever the block's size. A window's bytes, read
    // as one number v, pick bucket v itself once there are as many buckets as
    // values of v, else the top bits of a multiplicative hash of v.
    struct Bucket {
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
        std::uint32_t count = 0;
    };
    struct WindowIndex {
        unsigned bits = 0;             // log2 of the number of buckets; 0 before the first use
        ko::vector<Bucket> buckets;
        ko::vector<std::uint32_t> next;  // per position
        std::size_t indexed = 0;         // positions chained so far
    };
    static constexpr std::size_t kMaxWindow = 4;

    static std::size_t bucket(const std::uint8_t* p, std::size_t width, unsigned bits) noexcept;
    WindowIndex& index(std::size_t width);
    // Chains the positions [from, to) of the windows of width into w.
    void chain(WindowIndex& w, std::size_t width, std::size_t from, std::size_t to) const;

    ko::vector<std::uint8_t> m_bytes;
    WindowIndex m_windows[kMaxWindow + 1];  // by width; 0 and 1 unused
    // First position of each byte value, for runs of one byte.
    ko::vector<std::uint32_t> m_firstByte;
    std::size_t m_indexedBytes = 0;
};

}  // namespace model
