/*
 * Implements the index list's operations: collecting and renumbering the distinct vertex numbers,
 * appending another list with an offset, and the binary record. write picks the narrowest width
 * that holds the largest value and hands the values to the file through a producer callback. read
 * checks the width code and the remaining file size before reading. It sets type and values only
 * after the whole record has been read, so a throw partway leaves the list as it was.
 */
#include "model/Indices.h"

#include <algorithm>
#include <cstring>

#include "ko/Exception.h"
#include "kovfs/IBinaryFile.h"

namespace model {

// The values are sorted, then repeats are dropped; {4, 2, 4, 9} gives {2, 4, 9}.
ko::vector<std::uint32_t> Indices::getUsedIndices() const {
    ko::vector<std::uint32_t> used(values.begin(), values.end());
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return used;
}

void Indices::compact() {
    const ko::vector<std::uint32_t> used = getUsedIndices();
    for (std::uint32_t& v : values.edit()) {
        // A value's position in the sorted distinct list is its rank: with used {2, 4, 9}, the
        // values {4, 2, 4, 9} become {1, 0, 1, 2}.
        v = static_cast<std::uint32_t>(std::lower_bound(used.begin(), used.end(), v) - used.begin());
    }
}

bool Indices::append(std::uint32_t offset, const Indices& other) {
    if (other.type != type) return false;
    const std::size_t n = other.values.size();
    const std::size_t start = values.size();
    ko::vector<std::uint32_t>& out = values.edit(start + n);
    out.resize(start + n);
    // other may be this list: read through indices, not iterators.
    for (std::size_t i = 0; i < n; ++i) out[start + i] = other.values[i] + offset;
    return true;
}

namespace {

// Width code of the record: the narrowest width that holds the largest value.
std::uint8_t widthCode(const ko::vector<std::uint32_t>& values) {
    std::uint32_t highest = 0;
    for (std::uint32_t v : values) highest = v > highest ? v : highest;
    // A largest value of 300 gives code 1 (two bytes); an empty list gives code 0.
    return highest <= 0xFFu ? 0 : highest <= 0xFFFFu ? 1 : 2;
}

// The values as one write of the file, each as the little-endian bytes of
// its low T, made straight from the list when the file asks for them.
template <class T>
void writeValues(io::IBinaryFileW& file, const ko::vector<std::uint32_t>& values) {
    const std::uint32_t* all = values.data();
    // The callback receives a start position and a count in the list and fills out with those
    // values; it reads through all, a pointer into this list's storage.
    file.write_produced({values.size(), sizeof(T), [all](void* out, std::uint64_t first, std::uint64_t count) {
                             if constexpr (sizeof(T) == 4) {
                                 std::memcpy(out, all + first, count * 4);
                             } else {
                                 auto* dst = static_cast<std::uint8_t*>(out);
                                 for (std::uint64_t i = first; i < first + count; ++i) {
                                     for (std::size_t b = 0; b < sizeof(T); ++b)
                                         *dst++ = static_cast<std::uint8_t>(all[i] >> (8 * b));
                                 }
                             }
                         }});
}

}  // namespace

void Indices::write(io::IBinaryFileW& file) const {
    const std::uint8_t code = widthCode(values);
    file.write_u8(code);
    file.write_u32(values.size());
    file.write_u32(type);
    if (code == 0)
        writeValues<std::uint8_t>(file, values);
    else if (code == 1)
        writeValues<std::uint16_t>(file, values);
    else
        writeValues<std::uint32_t>(file, values);
}

void Indices::read(io::IBinaryFileR& file) {
    const std::uint8_t code = file.read_u8();
    const std::uint32_t count = file.read_u32();
    const std::uint32_t newType = file.read_u32();
    if (code > 2) KO_THROW("Unknown index width code.");
    // Codes 0, 1 and 2 give widths of 1, 2 and 4 bytes.
    const std::uint64_t width = std::uint64_t{1} << code;
    // Dividing remaining by width, rather than multiplying count by width, cannot overflow; 10
    // two-byte values need at least 20 remaining bytes.
    if (count > file.remaining() / width) KO_THROW("Index data is truncated.");

    ko::vector<std::uint32_t> read(count);
    if (count != 0) {
        if (code == 2) {
            file.read(read.data(), std::uint64_t{count} * 4);
        } else {
            ko::vector<std::uint8_t> bytes(std::uint64_t{count} * width);
            file.read(bytes.data(), bytes.size());
            for (std::uint32_t i = 0; i < count; ++i) {
                // Two-byte values are assembled low byte first.
                read[i] = code == 0 ? bytes[i] : static_cast<std::uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            }
        }
    }
    type = newType;
    values = std::move(read);
}

}  // namespace model
