#pragma once
// Geometry routines shared by the leaf nodes and the save passes.

#include <cmath>
#include <cstdint>
#include <functional>

#include <osg/Matrixd>

#include "ko/Allocator.h"
#include "model/Indices.h"
#include "model/Texture.h"
#include "model/Vertices.h"
#include "model/utils/DamageGroups.h"

namespace model {

namespace utils {

// Scales (x, y, z) to unit length when its length is positive.
template <class T>
inline void normalizeIfPositive(T& x, T& y, T& z) noexcept {
    const T len = std::sqrt(x * x + y * y + z * z);
    if (len > T(0)) {
        const T inv = T(1) / len;
        x *= inv;
        y *= inv;
        z *= inv;
    }
}

// Writes the upper-left 3x3 of out with the inverse transpose of m's
// ortho-normalised rotation part; the other entries of out stay. False (and
// a zero 3x3) when that part is singular (|det| < 1e-5).
bool calcNormalMatrix(const osg::Matrixd& m, osg::Matrixd& out);

// True for repeated vertex numbers, or when the corners agree with the first
// one within tolerance on at least two axes. A vertex number outside the
// positions throws std::out_of_range "invalid vector subscript".
bool isDegenerateTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vertices& vertices,
                          float tolerance);

// The per-triangle step of the split by damage argument. The damage value of
// a vertex is the first COLOR2 component, truncated (truncateToInt32). A
// triangle whose three corners carry the same value joins that value's group;
// one with different values joins none and is counted as mixed; without
// COLOR2 nothing happens.
struct GroupTriangleByDamageArgument {
    DamageGroups* groups;
    const Vertices* vertices;

    void operator()(unsigned a, unsigned b, unsigned c) const;
};

// The split's per-triangle step over its group table and source vertices.
inline std::function<void(unsigned, unsigned, unsigned)> groupTriangleByDamageArgument(DamageGroups& groups,
                                                                                      const Vertices& vertices) {
    return GroupTriangleByDamageArgument{&groups, &vertices};
}

}  // namespace utils

// Per-corner tangent frames of a triangle list, from the texture coordinates
// that one channel of a material samples.
struct TangentCalculator {
    const TexCoordChannels* channels;
    std::uint32_t triangleCount;  // index values / 3
    Vertices* vertices;
    const Indices* indices;

    TangentCalculator(const TexCoordChannels& ch, Vertices& v, const Indices& i)
        : channels(&ch), triangleCount(static_cast<std::uint32_t>(i.values.size() / 3)), vertices(&v), indices(&i) {}

    // Fills the four-component target attribute (tangent and handedness).
    void calculate(std::uint32_t target, std::int32_t entry);
};

}  // namespace model
