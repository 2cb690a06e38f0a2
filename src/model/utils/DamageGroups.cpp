/*
 * Damage values map through m_positions to their list's position in m_groups, so lookups are by
 * hash while iteration keeps the order of first use.
 */
#include "model/utils/DamageGroups.h"

#include <stdexcept>

namespace model::utils {

Indices& DamageGroups::operator[](std::int32_t value) {
    if (auto found = m_positions.find(value); found != m_positions.end()) return m_groups[found->second].second;
    m_groups.emplace_back(value, Indices());
    // A failed map insert pops the new list again, keeping both containers the same size.
    try {
        m_positions.emplace(value, m_groups.size() - 1);
    } catch (...) {
        m_groups.pop_back();
        throw;
    }
    return m_groups.back().second;
}

const Indices& DamageGroups::at(std::int32_t value) const {
    auto found = m_positions.find(value);
    if (found == m_positions.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
    return m_groups[found->second].second;
}

}  // namespace model::utils
