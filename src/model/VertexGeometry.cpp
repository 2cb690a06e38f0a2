/*
 * Builds the matrix that Vertices::transform applies to normal-like attributes, and tests whether
 * three vertex numbers make a triangle with no area along the axes.
 */
#include "model/VertexGeometry.h"

#include <cmath>

namespace model {

bool calcNormalMatrix(const osg::Matrixd& m, osg::Matrixd& out) {
    osg::Matrixd a;
    // Normalising first takes scale out of the axes, so a uniform scale of 2 gives the same result
    // as no scale.
    a.orthoNormalize(m);
    const double a00 = a(0, 0), a01 = a(0, 1), a02 = a(0, 2);
    const double a10 = a(1, 0), a11 = a(1, 1), a12 = a(1, 2);
    const double a20 = a(2, 0), a21 = a(2, 1), a22 = a(2, 2);

    // Signed cofactors of the 3x3.
    const double c00 = a11 * a22 - a12 * a21;
    const double c01 = -(a10 * a22 - a12 * a20);
    const double c02 = a10 * a21 - a11 * a20;
    const double c10 = -(a01 * a22 - a02 * a21);
    const double c11 = a00 * a22 - a02 * a20;
    const double c12 = -(a00 * a21 - a01 * a20);
    const double c20 = a01 * a12 - a02 * a11;
    const double c21 = -(a00 * a12 - a02 * a10);
    const double c22 = a00 * a11 - a01 * a10;
    // Expansion along row 0; because the inverse is the transposed cofactor matrix over det, each
    // cofactor over det gives the inverse transpose.
    const double det = a00 * c00 + a01 * c01 + a02 * c02;

    // The negated test also sends a NaN determinant into the failure branch.
    if (!(std::fabs(det) >= 1e-5)) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out(r, c) = 0.0;
        return false;
    }
    out(0, 0) = c00 / det;
    out(0, 1) = c01 / det;
    out(0, 2) = c02 / det;
    out(1, 0) = c10 / det;
    out(1, 1) = c11 / det;
    out(1, 2) = c12 / det;
    out(2, 0) = c20 / det;
    out(2, 1) = c21 / det;
    out(2, 2) = c22 / det;
    return true;
}

bool isDegenerateTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vertices& vertices,
                          float tolerance) {
    // Repeated numbers return before any position is read, so they never throw.
    if (a == b || a == c || b == c) return true;
    const VertexAttribute* pos = vertices.find(POSITION0);
    if (!pos) return false;
    const float* pa = vertexAt(*pos, a, 3);
    const float* pb = vertexAt(*pos, b, 3);
    const float* pc = vertexAt(*pos, c, 3);
    int flat = 0;
    for (int axis = 0; axis < 3; ++axis) {
        // For a=(0,0,0), b=(0,0,5), c=(0,0,9), x and y are flat, so the triangle counts; a
        // triangle in the plane z=0 is flat on one axis and does not.
        if (std::fabs(pa[axis] - pb[axis]) <= tolerance && std::fabs(pa[axis] - pc[axis]) <= tolerance) ++flat;
    }
    return flat >= 2;
}

}  // namespace model
