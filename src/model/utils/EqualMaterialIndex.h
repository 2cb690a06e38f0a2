#pragma once
// An index of materials for the question the equal-material merge asks of
// every render node's material: which material added so far, the earliest
// one, is equal to it both ways (a == b and b == a)? The answer is exactly
// that of walking the added materials in order and comparing each, but only
// materials that could be equal are compared: those whose exactly compared
// fields and uniform names match, and whose float uniform values lie within
// the comparison's tolerance of the asked material's.

#include <cstdint>

#include "ko/Allocator.h"
#include "model/PropertiesSet.h"

namespace model::utils {

class EqualMaterialIndex {
public:
    // The earliest added material that is material itself or equal to it
    // both ways; null when none is.
    MaterialPtr findEqual(const PropertiesSet& material) const;

    // Adds material after those added before; null is ignored.
    void add(MaterialPtr material);

private:
    // The materials of one key of exactly compared fields, in the order added.
    struct Bucket {
        ko::vector<MaterialPtr> materials;
        // By cell of uniform values: the positions (ascending) of the
        // materials whose tolerance box reaches into the cell.
        ko::unordered_map<std::uint64_t, ko::vector<std::uint32_t>> cells;
        // Positions (ascending) of the materials that have no cell: those
        // with a null uniform or with two uniforms of one name and class.
        ko::vector<std::uint32_t> cellless;
    };

    ko::unordered_map<std::uint64_t, Bucket> m_buckets;
};

}  // namespace model::utils
