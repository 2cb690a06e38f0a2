/*
 * Files a property by name, rebuilding the name-to-position map from the list first when the
 * list's length has changed since the last call.
 */
#include "model/PropertyNameIndex.h"

namespace model {

void PropertyNameIndex::file(PropertyList& list, PropertyPtr property) {
    if (!property) return;
    if (m_length != list.size()) {
        m_first.clear();
        // try_emplace keeps the first position of a repeated name, matching setProperty's
        // first-match rule.
        for (std::size_t i = 0; i < list.size(); ++i) m_first.try_emplace(ko::string(list[i]->name), i);
        m_length = list.size();
    }
    const std::string_view name = property->name;
    if (const auto found = m_first.find(name); found != m_first.end()) {
        list[found->second] = std::move(property);
        return;
    }
    m_first.try_emplace(ko::string(name), list.size());
    list.push_back(std::move(property));
    m_length = list.size();
}

}  // namespace model
