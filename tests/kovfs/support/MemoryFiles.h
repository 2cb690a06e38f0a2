#pragma once
// In-memory binary files for tests: a writer that collects bytes (optionally
// writing strings as 4-byte pool indices) and a reader over a byte vector.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kovfs/IBinaryFile.h"

namespace test {

using Bytes = std::vector<std::uint8_t>;

class MemoryFileW : public io::IBinaryFileW {
public:
    Bytes bytes;
    std::vector<std::uint64_t> writeSizes;  // one entry per raw write

    bool is_open() const override { return true; }
    std::uint64_t write(const void* src, std::uint64_t n) override {
        writeSizes.push_back(n);
        const auto* p = static_cast<const std::uint8_t*>(src);
        if (m_pos + n > bytes.size()) bytes.resize(m_pos + n);
        if (n) std::memcpy(bytes.data() + m_pos, p, n);
        m_pos += n;
        return n;
    }
    void seek(std::uint64_t position) override { m_pos = position; }
    std::uint64_t tell() const override { return m_pos; }
    const char* name() const override { return "test::MemoryFileW"; }

private:
    std::uint64_t m_pos = 0;
};

// Strings become indices into a table, as in the pooled generation-10 file.
class PooledFileW : public MemoryFileW {
public:
    std::vector<std::string> strings;

    std::uint64_t write_string(const ko::string& s) override {
        std::uint32_t index = 0;
        while (index < strings.size() && strings[index] != s.str()) ++index;
        if (index == strings.size()) strings.push_back(s.str());
        return write_u32(index);
    }
};

// Reads what MemoryFileW wrote; strings are u32 length and bytes.
class MemoryFileR : public io::IBinaryFileR {
public:
    explicit MemoryFileR(Bytes data) : m_bytes(std::move(data)) {}

    bool is_open() const override { return true; }
    std::uint64_t read(void* dst, std::uint64_t n) override {
        const std::uint64_t left = m_pos < m_bytes.size() ? m_bytes.size() - m_pos : 0;
        if (n > left) n = left;
        if (n) std::memcpy(dst, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    void seek(std::uint64_t position) override { m_pos = position; }
    std::uint64_t tell() const override { return m_pos; }
    std::uint64_t size() const override { return m_bytes.size(); }
    const char* name() const override { return "test::MemoryFileR"; }
    const char* read_string() override {
        std::uint64_t length = read_u32();
        if (length > remaining()) length = remaining();
        m_string.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), length);
        m_pos += length;
        return m_string.c_str();
    }

private:
    Bytes m_bytes;
    std::uint64_t m_pos = 0;
    std::string m_string;
};

}  // namespace test
