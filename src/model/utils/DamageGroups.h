#pragma once
// The group table of the split by damage argument.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "ko/Allocator.h"
#include "model/Indices.h"

namespace model::utils {

// Triangle lists by damage value, in the order in which each value's first
// triangle came, and the count of triangles that joined no list because
// their corners carry different values.
class DamageGroups {
public:
    using Group = std::pair<std::int32_t, Indices>;

    // The list of the value; a new one (an empty triangle list) goes last.
    Indices& operator[](std::int32_t value);
    // Throws std::out_of_range "invalid unordered_map<K, T> key" for a value without a list.
    const Indices& at(std::int32_t value) const;

    std::size_t size() const noexcept { return m_groups.size(); }
    bool empty() const noexcept { return m_groups.empty(); }
    ko::vector<Group>::iterator begin() noexcept { return m_groups.begin(); }
    ko::vector<Group>::iterator end() noexcept { return m_groups.end(); }
    ko::vector<Group>::const_iterator begin() const noexcept { return m_groups.begin(); }
    ko::vector<Group>::const_iterator end() const noexcept { return m_groups.end(); }

    std::uint64_t mixedTriangles = 0;

private:
    ko::vector<Group> m_groups;
    ko::unordered_map<std::int32_t, std::size_t> m_positions;
};

}  // namespace model::utils
