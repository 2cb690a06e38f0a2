#pragma once
// Axis-aligned box of six floats: min x, min y, min z, max x, max y, max z.
// The empty box has every minimum at FLT_MAX and every maximum at -FLT_MAX.

#include <cfloat>

#include <osg/Matrixd>

namespace model {

struct BoundingBox {
    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float minZ = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;
    float maxZ = -FLT_MAX;

    // Set when no maximum is below its minimum.
    bool isSet() const noexcept { return !(maxX < minX) && !(maxY < minY) && !(maxZ < minZ); }

    // Grows the box to hold the point; a NaN coordinate changes nothing.
    void expandBy(float x, float y, float z) noexcept {
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
        if (z < minZ) minZ = z;
        if (z > maxZ) maxZ = z;
    }

    // The box enclosing the eight corners transformed by m (row vectors, with
    // the division by the fourth component), computed in double and rounded
    // to float. A box that is not set holds no point: its result is empty.
    BoundingBox transformed(const osg::Matrixd& m) const noexcept;

    bool operator==(const BoundingBox&) const = default;
};

}  // namespace model
