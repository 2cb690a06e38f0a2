/*
 * Looks up, compares and writes property lists. Names match by length and bytes. findProperty
 * returns the first match, and setProperty replaces a same-named element in place or appends, so a
 * list filled only through setProperty keeps unique names. The writers count the selected
 * properties before writing them, so the static and the animated sections each start with their
 * own count.
 */
#include "model/PropertyList.h"

#include <cstring>

namespace model {
namespace {

// Length 0 matches only empty names and skips memcmp, so a null name with length 0 is never
// dereferenced.
bool sameName(const IProperty& p, const char* name, std::size_t length) {
    return p.name.size() == length && (length == 0 || std::memcmp(p.name.data(), name, length) == 0);
}

template <class Select>
void writeSelected(const PropertyList& list, io::IBinaryFileW& file, Select select) {
    // Two passes over the list, so the count can precede the records.
    std::uint64_t count = 0;
    for (const PropertyPtr& p : list)
        if (select(*p)) ++count;
    file.write_u32(count);
    for (const PropertyPtr& p : list)
        if (select(*p)) p->write(file);
}

}  // namespace

PropertyPtr PropertyList::findProperty(const char* name, std::size_t length) const {
    // A null name with nonzero length finds nothing; with length 0 it finds the first empty name.
    if (!name && length) return nullptr;
    for (const PropertyPtr& p : *this)
        if (sameName(*p, name, length)) return p;
    return nullptr;
}

ObjectPtr<UIntProperty> PropertyList::findUIntProperty(const char* name, std::size_t length) const {
    const PropertyPtr found = findProperty(name, length);
    // Only the first property of that name is cast; if it is of another class the result is null,
    // even if a later property of the name is a UIntProperty.
    return ObjectPtr<UIntProperty>(dynamic_cast<UIntProperty*>(found.get()));
}

// Equal sizes plus, for each x, some equal y in any order; one y may match several x.
bool PropertyList::equalProperties(const PropertyList& a, const PropertyList& b) {
    if (a.size() != b.size()) return false;
    for (const PropertyPtr& x : a) {
        bool matched = false;
        for (const PropertyPtr& y : b) {
            if (x->equals(y)) {
                matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    return true;
}

void PropertyList::getArguments(std::function<void(std::uint32_t)> callback) const {
    for (const PropertyPtr& p : *this) {
        const auto* animated = dynamic_cast<const IAnimatedProperty*>(p.get());
        // Arguments of NO_ARGUMENT are skipped.
        if (animated && animated->argument != NO_ARGUMENT) callback(animated->argument);
    }
}

void PropertyList::writeStatic(io::IBinaryFileW& file) const {
    writeSelected(*this, file, [](const IProperty& p) { return !p.isAnimated(); });
}

void PropertyList::writeAnimated(io::IBinaryFileW& file) const {
    writeSelected(*this, file, [](const IProperty& p) { return p.isAnimated(); });
}

void setProperty(PropertyList& list, PropertyPtr property) {
    if (!property) return;
    for (PropertyPtr& element : list) {
        if (sameName(*element, property->name.data(), property->name.size())) {
            // The replacement keeps the old element's position in the list.
            element = property;
            return;
        }
    }
    list.push_back(std::move(property));
}

void writeProperties(const PropertyList& list, io::IBinaryFileW& file) {
    writeSelected(list, file, [](const IProperty&) { return true; });
}

}  // namespace model
