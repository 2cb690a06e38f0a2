#pragma once
// The index list of a mesh: a primitive type and 32-bit vertex numbers.

#include <cstdint>

#include "ko/Allocator.h"
#include "ko/CowVector.h"

namespace io {
class IBinaryFileW;
class IBinaryFileR;
}  // namespace io

namespace model {

constexpr std::uint32_t PRIMITIVE_TRIANGLE_LIST = 5;

class Indices {
public:
    // Owned by value by its node, never deleted through a base pointer.
    Indices() = default;
    ~Indices() = default;
    Indices(const Indices&) = default;
    Indices(Indices&&) noexcept = default;
    Indices& operator=(const Indices&) = default;
    Indices& operator=(Indices&&) noexcept = default;

    // The distinct values, ascending.
    ko::vector<std::uint32_t> getUsedIndices() const;
    // Replaces every value by its rank among the distinct values.
    void compact();
    // Appends other's values plus offset (wrapping); false when the types differ.
    bool append(std::uint32_t offset, const Indices& other);

    // Width code (0: 1 byte, 1: 2 bytes, 2: 4 bytes), u32 count, u32 type, values.
    virtual void write(io::IBinaryFileW& file) const;
    virtual void read(io::IBinaryFileR& file);

    std::uint32_t type = PRIMITIVE_TRIANGLE_LIST;
    ko::CowVector<std::uint32_t> values;  // copies share them until one changes
};

}  // namespace model
