#pragma once
// Range search over vertices for welding: which vertices of a set match a
// given vertex within a tolerance.
//
// Two vertices of s floats match when, at float position 3 (the link number
// of a four-component position), their floats are bit-identical, and at every
// other position the absolute difference computed in single precision is not
// greater than the tolerance. A NaN difference is never greater, so a NaN
// float matches anything at its position.
//
// The tree splits on every position but 3, choosing at each node the position
// along which its points spread most, so points on one axis-aligned line, or
// sharing their positions and differing in their texture coordinates, still
// split evenly. Points are first grouped by the bits of position 3. Floats
// that are NaN at a node's split position go to a third child that every
// query searches, so a query finds every matching point whatever the floats.

#include <cstdint>
#include <cstring>
#include <limits>

#include "ko/Allocator.h"

namespace model::utils {

// Whether a and b (s floats each) match under tolerance.
inline bool verticesMatch(const float* a, const float* b, std::uint32_t s, float tolerance) noexcept {
    for (std::uint32_t p = 0; p < s; ++p) {
        if (p == 3) {
            std::uint32_t x, y;
            std::memcpy(&x, a + 3, sizeof x);
            std::memcpy(&y, b + 3, sizeof y);
            if (x != y) return false;
        } else if (__builtin_fabsf(a[p] - b[p]) > tolerance) {
            return false;
        }
    }
    return true;
}

class KdTree {
public:
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    // Indexes count points of dimension floats each, stored one after the
    // other from points. The tree keeps its own copy of the floats.
    KdTree(const float* points, std::uint32_t dimension, std::uint32_t count);

    // Appends the number of every point that matches q (dimension floats)
    // under tolerance to out, each once, in no fixed order. Gives up and
    // returns false as soon as more than limit numbers have been appended
    // (out then holds a part of the matches); true when all are in out.
    bool query(const float* q, float tolerance, ko::vector<std::uint32_t>& out,
               std::size_t limit = kNoLimit) const;

    std::uint32_t dimension() const noexcept { return m_dimension; }
    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(m_ids.size()); }
    // The point numbers in the order the tree stores them: nearby points sit
    // close together, so queries run in this order share their paths.
    const ko::vector<std::uint32_t>& order() const noexcept { return m_ids; }
    // The floats of the point at position i of order().
    const float* points(std::uint32_t i) const noexcept {
        return m_points.data() + static_cast<std::uint64_t>(i) * m_dimension;
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct Node {
        std::uint32_t axis;   // kNone for a leaf
        float split;          // points left are <= split, right >= split
        std::uint32_t left;   // children (kNone when absent); for a leaf
        std::uint32_t right;  // left and right are its range of points
        std::uint32_t nan;    // points that are NaN at axis
    };

    struct Group {
        std::uint32_t bits;  // of position 3
        std::uint32_t root;
    };

    std::uint32_t build(std::uint32_t begin, std::uint32_t end);
    std::uint32_t chooseAxis(std::uint32_t begin, std::uint32_t end) const;
    std::uint32_t makeLeaf(std::uint32_t begin, std::uint32_t end);
    float at(std::uint32_t point, std::uint32_t axis) const noexcept {
        return m_source[static_cast<std::uint64_t>(point) * m_dimension + axis];
    }

    std::uint32_t m_dimension;
    const float* m_source;          // the caller's points, while building
    ko::vector<std::uint32_t> m_ids;  // point numbers in tree order
    ko::vector<float> m_points;       // their floats, in tree order
    ko::vector<Node> m_nodes;
    ko::vector<Group> m_groups;  // ascending bits
};

}  // namespace model::utils
