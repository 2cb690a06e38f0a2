#pragma once
// Geometry routines shared by the leaf nodes and the save passes.

#include <cmath>
#include <cstdint>

#include <osg/Matrixd>

#include "ko/Allocator.h"
#include "model/Vertices.h"

namespace model {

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
bool isDegenerateTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vertices& vertices, float tolerance);

// The components of vertex v of an attribute, after checking that the
// attribute holds at least `needed` components for that vertex
// (std::out_of_range "invalid vector subscript" otherwise).
inline const float* vertexAt(const VertexAttribute& attr, std::uint32_t v, std::uint32_t needed) {
    const std::uint64_t comps = attr.components;
    if (comps < needed || (static_cast<std::uint64_t>(v) + 1) * comps > attr.data.size()) ko::throwInvalidSubscript();
    return attr.data.data() + v * comps;
}

// The same, to be written: the attribute's data become its own first.
inline float* vertexAt(VertexAttribute& attr, std::uint32_t v, std::uint32_t needed) {
    vertexAt(static_cast<const VertexAttribute&>(attr), v, needed);
    return attr.data.edit().data() + static_cast<std::uint64_t>(v) * attr.components;
}

}  // namespace model
