#pragma once
// An index by name over one property list, for an owner that files many
// properties into the list by name: file() does what setProperty does (the
// first property of the same name is replaced in its place, else the
// property is appended) with one look-up instead of a search of the list.
//
// The index is built from the list whenever the list's length is not the
// one the last file() left (so at the first file() into a filled list). In between, the
// list must change only through file(): a property replaced or renamed in
// the list otherwise is not seen.

#include <cstddef>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "ko/Allocator.h"
#include "model/PropertyList.h"

namespace model {

class PropertyNameIndex {
public:
    // Files property in list as setProperty(list, property) does; a null
    // property files nothing.
    void file(PropertyList& list, PropertyPtr property);

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return absl::Hash<std::string_view>{}(s); }
    };
    struct NameEq {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };

    using Map =
        absl::flat_hash_map<ko::string, std::size_t, NameHash, NameEq, ko::allocator<std::pair<const ko::string, std::size_t>>>;

    // The position of the first property of each name in the list.
    Map m_first;
    // The list's length when the index last matched it (an empty index
    // matches an empty list).
    std::size_t m_length = 0;
};

}  // namespace model
