#include "model/io/FileBytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace model {

namespace {

// The first block, and the smallest and largest steps of growth: the file
// roughly doubles with each new block until blocks reach the largest step.
constexpr std::uint64_t kFirstBlock = 4096;
constexpr std::uint64_t kLargestStep = std::uint64_t{8} << 20;

// The bytes of a producer are made in pieces of about this size, small
// enough to stay in the processor's cache until they are put out.
constexpr std::uint64_t kPiece = std::uint64_t{1} << 20;

// From this size on, the pages that a copy is about to cover are made
// resident in one call before it: the page faults of a first touch, one per
// page, cost more than the copy itself.
constexpr std::uint64_t kPrefaultFrom = std::uint64_t{1} << 20;

// A hint: where the system cannot do it, the pages fault in as they are written.
void prefault(char* data, std::uint64_t n) noexcept {
#ifdef MADV_POPULATE_WRITE
    if (n < kPrefaultFrom) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(data) + n) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)n;
#endif
}

void freeBlock(const FileBytes::Block& b) noexcept {
    if (b.owned) ko::allocator<char>().deallocate(b.data, b.capacity);
}

}  // namespace

FileBytes::FileBytes(FileBytes&& other) noexcept
    : m_blocks(std::move(other.m_blocks)),
      m_adopted(std::move(other.m_adopted)),
      m_producers(std::move(other.m_producers)),
      m_size(other.m_size) {
    other.m_blocks.clear();
    other.m_adopted.clear();
    other.m_producers.clear();
    other.m_size = 0;
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        clear();
        m_blocks = std::move(other.m_blocks);
        m_adopted = std::move(other.m_adopted);
        m_producers = std::move(other.m_producers);
        m_size = other.m_size;
        other.m_blocks.clear();
        other.m_adopted.clear();
        other.m_producers.clear();
        other.m_size = 0;
    }
    return *this;
}

FileBytes::~FileBytes() { clear(); }

void FileBytes::clear() noexcept {
    for (const Block& b : m_blocks) freeBlock(b);
    m_blocks.clear();
    m_adopted.clear();
    m_producers.clear();
    m_size = 0;
}

std::uint64_t FileBytes::growth(std::uint64_t n) const noexcept {
    const std::uint64_t step = std::clamp(m_size, kFirstBlock, kLargestStep);
    return std::max(n, step);
}

FileBytes::Block& FileBytes::insertBlock(std::size_t i, std::uint64_t capacity) {
    // The list has room before the block exists, so a failure leaks nothing.
    m_blocks.reserve(m_blocks.size() + 1);
    char* data = ko::allocator<char>().allocate(capacity);
    return *m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(i),
                            Block{data, 0, capacity, true, nullptr});
}

void FileBytes::reserve(std::uint64_t n) {
    // A producer's block has no room: its capacity is its size.
    if (!m_blocks.empty() && m_blocks.back().capacity - m_blocks.back().size >= n) return;
    insertBlock(m_blocks.size(), growth(n));
}

char* FileBytes::prepare(std::uint64_t n) {
    reserve(n);
    Block& b = m_blocks.back();
    return b.data + b.size;
}

void FileBytes::commit(std::uint64_t n) noexcept {
    m_blocks.back().size += n;
    m_size += n;
}

void FileBytes::append(const void* src, std::uint64_t n) {
    if (n == 0) return;
    const char* bytes = static_cast<const char*>(src);
    if (!m_blocks.empty() && m_blocks.back().capacity > m_blocks.back().size) {
        // Whatever fits into the last block goes there.
        Block& b = m_blocks.back();
        const std::uint64_t part = std::min(n, b.capacity - b.size);
        std::memcpy(b.data + b.size, bytes, part);
        b.size += part;
        m_size += part;
        bytes += part;
        n -= part;
        if (n == 0) return;
    }
    Block& b = insertBlock(m_blocks.size(), growth(n));
    prefault(b.data, n);
    std::memcpy(b.data, bytes, n);
    b.size = n;
    m_size += n;
}

void FileBytes::appendProduced(const io::ByteProducer& producer) {
    const std::uint64_t n = producer.size();
    if (n == 0) return;
    m_blocks.reserve(m_blocks.size() + 1);
    m_producers.reserve(m_producers.size() + 1);
    m_producers.push_back(std::make_unique<io::ByteProducer>(producer));
    m_blocks.push_back(Block{nullptr, n, n, false, m_producers.back().get()});
    m_size += n;
}

void FileBytes::makeBytes(std::size_t k) {
    Block& b = m_blocks[k];
    char* data = ko::allocator<char>().allocate(b.size);
    b.producer->make(data, 0, b.producer->units);
    b.data = data;
    b.owned = true;
    b.producer = nullptr;
}

void FileBytes::insert(std::uint64_t position, const void* src, std::uint64_t n) {
    if (position > m_size) throw std::out_of_range("insert position past the end of the file");
    if (n == 0) return;
    if (position == m_size) return append(src, n);

    // Block k holds the byte at the position.
    std::size_t k = 0;
    std::uint64_t start = 0;
    while (start + m_blocks[k].size <= position) start += m_blocks[k++].size;
    const std::uint64_t offset = position - start;
    if (offset > 0 || k == 0) {
        // Block k is cut at the position (at its start: a new block goes in
        // front of it); its tail moves to a block of its own.
        if (offset == 0) {
            insertBlock(k, std::max(n, kFirstBlock));
        } else {
            const std::uint64_t tail = m_blocks[k].size - offset;
            Block& moved = insertBlock(k + 1, tail);
            if (m_blocks[k].producer) makeBytes(k);
            Block& cut = m_blocks[k];
            std::memcpy(moved.data, cut.data + offset, tail);
            moved.size = tail;
            cut.size = offset;
        }
    } else {
        --k;  // the block that ends at the position
    }

    // The bytes fill block k's room, the rest a new block after it (made
    // before anything is copied).
    const std::uint64_t part = std::min(n, m_blocks[k].capacity - m_blocks[k].size);
    if (part < n) insertBlock(k + 1, std::max(n - part, kFirstBlock));
    const char* bytes = static_cast<const char*>(src);
    if (part > 0) {
        Block& b = m_blocks[k];
        std::memcpy(b.data + b.size, bytes, part);
        b.size += part;
    }
    if (part < n) {
        Block& rest = m_blocks[k + 1];
        std::memcpy(rest.data, bytes + part, n - part);
        rest.size = n - part;
    }
    m_size += n;
}

void FileBytes::adopt(ko::vector<char>&& bytes) {
    if (bytes.empty()) return;
    m_blocks.reserve(m_blocks.size() + 1);
    m_adopted.push_back(std::move(bytes));
    ko::vector<char>& v = m_adopted.back();
    m_blocks.push_back(Block{v.data(), v.size(), v.size(), false, nullptr});
    m_size += v.size();
}

void FileBytes::adopt(FileBytes&& other) {
    if (this == &other || other.m_blocks.empty()) return;
    m_blocks.reserve(m_blocks.size() + other.m_blocks.size());
    m_adopted.reserve(m_adopted.size() + other.m_adopted.size());
    m_producers.reserve(m_producers.size() + other.m_producers.size());
    // Nothing below allocates: the owners move, and their bytes stay where
    // the blocks point.
    for (ko::vector<char>& v : other.m_adopted) m_adopted.push_back(std::move(v));
    for (std::unique_ptr<io::ByteProducer>& p : other.m_producers) m_producers.push_back(std::move(p));
    m_blocks.insert(m_blocks.end(), other.m_blocks.begin(), other.m_blocks.end());
    m_size += other.m_size;
    other.m_blocks.clear();
    other.m_adopted.clear();
    other.m_producers.clear();
    other.m_size = 0;
}

bool FileBytes::writeTo(const Sink& sink) const {
    ko::vector<char> piece;  // one buffer for the pieces of every producer
    for (const Block& b : m_blocks) {
        if (b.size == 0) continue;
        if (!b.producer) {
            if (!sink(b.data, b.size)) return false;
            continue;
        }
        const io::ByteProducer& p = *b.producer;
        const std::uint64_t unitsPerPiece = std::clamp<std::uint64_t>(kPiece / p.unitSize, 1, p.units);
        if (piece.size() < unitsPerPiece * p.unitSize) piece.resize(unitsPerPiece * p.unitSize);
        for (std::uint64_t first = 0; first < p.units; first += unitsPerPiece) {
            const std::uint64_t count = std::min(unitsPerPiece, p.units - first);
            p.make(piece.data(), first, count);
            if (!sink(piece.data(), count * p.unitSize)) return false;
        }
    }
    return true;
}

void FileBytes::copyTo(ko::vector<char>& out) const {
    ko::vector<char> all;
    all.reserve(m_size);
    prefault(all.data(), m_size);
    all.resize(m_size);
    char* dst = all.data();
    for (const Block& b : m_blocks) {
        if (b.producer)
            b.producer->make(dst, 0, b.producer->units);
        else if (b.size > 0)
            std::memcpy(dst, b.data, b.size);
        dst += b.size;
    }
    out = std::move(all);
}

}  // namespace model
