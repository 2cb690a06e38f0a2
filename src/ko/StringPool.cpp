#include "ko/StringPool.h"

#include <cstring>
#include <type_traits>

namespace ko {

StringPool::StringPool(std::uint64_t blockSize) : m_blockSize(blockSize) {
    if (blockSize >= 8) m_strings.reserve(blockSize / 8);
}

const char* StringPool::intern(const char* text) { return m_strings[internIndex(text)]; }

std::int32_t StringPool::indexOf(const char* text) { return static_cast<std::int32_t>(internIndex(text)); }

std::uint32_t StringPool::internIndex(const char* text) {
    if (!text) text = "";
    const std::string_view key(text);
    if (auto it = m_index.find(key); it != m_index.end()) return it->second;

    const char* stored = store(text, key.size() + 1);
    const auto index = static_cast<std::uint32_t>(m_strings.size());
    m_strings.push_back(stored);
    m_index.emplace(std::string_view(stored, key.size()), index);
    return index;
}

// Copies the n bytes of text (its NUL included) into the last block, or into
// a new one when they do not fit. Earlier blocks keep their free tails.
const char* StringPool::store(const char* text, std::uint64_t n) {
    // Growing the block list must move the blocks' storage, never copy it.
    static_assert(std::is_nothrow_move_constructible_v<Block>);
    if (m_blocks.empty() || m_blocks.back().bytes.size() - m_blocks.back().used < n) {
        Block block;
        block.bytes.resize(n > m_blockSize ? n : m_blockSize);
        m_blocks.push_back(std::move(block));
    }
    Block& last = m_blocks.back();
    char* dst = reinterpret_cast<char*>(last.bytes.data() + last.used);
    std::memcpy(dst, text, n);
    last.used += n;
    ++last.count;
    return dst;
}

ko::vector<std::uint8_t> StringPool::flatten() const {
    std::uint64_t total = 0;
    for (const Block& block : m_blocks) total += block.used;
    ko::vector<std::uint8_t> table;
    table.reserve(total);
    for (const Block& block : m_blocks) table.insert(table.end(), block.bytes.begin(), block.bytes.begin() + block.used);
    return table;
}

}  // namespace ko
