#pragma once
// The property list of nodes and materials: properties in insertion order,
// added or replaced by name. Copies of a list share the property objects.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ko/Allocator.h"
#include "kovfs/IBinaryFile.h"
#include "model/Property.h"

namespace model {

using PropertyPtr = ObjectPtr<IProperty>;

class PropertyList : public ko::vector<PropertyPtr> {
public:
    using ko::vector<PropertyPtr>::vector;

    // The first property named name (same length and bytes), or null.
    PropertyPtr findProperty(const char* name, std::size_t length) const;
    PropertyPtr findProperty(std::string_view name) const { return findProperty(name.data(), name.size()); }
    // findProperty, when the property found is a UIntProperty; null otherwise.
    ObjectPtr<UIntProperty> findUIntProperty(const char* name, std::size_t length) const;

    // Same length, and each property of a has an equal one in b (in any order).
    static bool equalProperties(const PropertyList& a, const PropertyList& b);

    // Calls callback with the argument of every animated property that has
    // one, in list order, duplicates included.
    void getArguments(std::function<void(std::uint32_t)> callback) const;

    // The list record of the static (or the animated) properties only.
    void writeStatic(io::IBinaryFileW& file) const;
    void writeAnimated(io::IBinaryFileW& file) const;
};

// Replaces the property of the same name in place, or appends property.
void setProperty(PropertyList& list, PropertyPtr property);

// The list record: u32 count, then each property's record in list order.
void writeProperties(const PropertyList& list, io::IBinaryFileW& file);

}  // namespace model
