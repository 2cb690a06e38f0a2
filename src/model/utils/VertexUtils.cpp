/*
 * Geometry helpers over vertex attributes: a normal matrix from a transform, a degenerate-triangle
 * test, the per-triangle step of the damage grouping and per-corner tangents. Every vertex read
 * goes through the two vertexAt helpers. They check the vertex's range and component count before
 * returning its floats, and throw through ko::throwInvalidSubscript otherwise. The tangent pass
 * looks its attributes up once, then walks the index list three values at a time and writes four
 * floats per corner.
 */
#include "model/utils/VertexUtils.h"

#include <cmath>
#include <stdexcept>

namespace model {

namespace {

// The components of vertex v of an attribute, after checking that the
// attribute holds at least `needed` components for that vertex.
inline const float* vertexAt(const VertexAttribute& attr, std::uint32_t v, std::uint32_t needed) {
    // Both bounds are in 64 bits, so (v + 1) * comps cannot wrap: vertex 5 of a three-component
    // attribute needs at least 18 floats.
    const std::uint64_t comps = attr.components;
    if (comps < needed || (static_cast<std::uint64_t>(v) + 1) * comps > attr.data.size()) ko::throwInvalidSubscript();
    return attr.data.data() + v * comps;
}

// The same, to be written: the attribute's data become its own first.
inline float* vertexAt(VertexAttribute& attr, std::uint32_t v, std::uint32_t needed) {
    // Used only for the check, which runs before edit(), so a vertex out of range throws without
    // edit() being called.
    vertexAt(static_cast<const VertexAttribute&>(attr), v, needed);
    return attr.data.edit().data() + static_cast<std::uint64_t>(v) * attr.components;
}

}  // namespace

namespace utils {

bool calcNormalMatrix(const osg::Matrixd& m, osg::Matrixd& out) {
    osg::Matrixd a;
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
    // The determinant is expanded along the first row. Dividing each cofactor by it gives the
    // inverse transpose directly, because the inverse is the transposed cofactor matrix over det.
    // The identity gives det 1 and an identity out.
    const double det = a00 * c00 + a01 * c01 + a02 * c02;

    // The test is negated so that a NaN determinant also takes the singular path.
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
    // This runs before the positions are read, so repeated numbers need neither a position
    // attribute nor a range check.
    if (a == b || a == c || b == c) return true;
    const VertexAttribute* pos = vertices.find(POSITION0);
    if (!pos) return false;
    const float* pa = vertexAt(*pos, a, 3);
    const float* pb = vertexAt(*pos, b, 3);
    const float* pc = vertexAt(*pos, c, 3);
    int flat = 0;
    // Counts the axes on which both b and c lie within tolerance of a. For (0,0,0), (0,0,1) and
    // (0,0,2), x and y agree, so flat is 2.
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(pa[axis] - pb[axis]) <= tolerance && std::fabs(pa[axis] - pc[axis]) <= tolerance) ++flat;
    }
    return flat >= 2;
}

void GroupTriangleByDamageArgument::operator()(unsigned a, unsigned b, unsigned c) const {
    const VertexAttribute* damage = vertices->find(COLOR2);
    if (!damage) return;
    // With truncation, 2.9 and 2.1 both give group 2.
    const std::int32_t da = truncateToInt32(vertexAt(*damage, a, 1)[0]);
    const std::int32_t db = truncateToInt32(vertexAt(*damage, b, 1)[0]);
    const std::int32_t dc = truncateToInt32(vertexAt(*damage, c, 1)[0]);
    if (da != db || da != dc) {
        ++groups->mixedTriangles;
        return;
    }
    // The corners join the group in the order a, b, c, so each group's values stay a triangle
    // list.
    ko::vector<std::uint32_t>& values = (*groups)[da].values.edit();
    values.push_back(a);
    values.push_back(b);
    values.push_back(c);
}

}  // namespace utils

void TangentCalculator::calculate(std::uint32_t target, std::int32_t entry) {
    // Returns before any lookup, so an index list with fewer than three values never throws.
    if (triangleCount == 0) return;
    const ko::vector<std::uint32_t>& idx = indices->values;
    // Every triangle reads the same attributes: look them up once, in the
    // order a per-corner lookup would meet their failures.
    idx.at(0);
    const VertexAttribute& pos = vertices->getAttribute(POSITION0);
    const VertexAttribute& nrm = vertices->getAttribute(NORMAL0);
    VertexAttribute& out = vertices->getAttribute(target);
    const std::uint32_t channel = (*channels)[static_cast<std::uint32_t>(entry)];
    // An unused channel (or a number past TEXCOORD15) names no texture-coordinate set.
    const std::uint32_t uvSemantic = channel <= TEXCOORD15 - TEXCOORD0 ? TEXCOORD0 + channel : 0xFFFFFFFFu;
    const VertexAttribute& uv = vertices->getAttribute(uvSemantic);

    for (std::uint32_t n = 0; n < triangleCount; ++n) {
        const std::uint64_t base = static_cast<std::uint64_t>(n) * 3;
        std::uint32_t k[3];
        const float* p[3];
        float nn[3][3];
        float s[3], t[3];
        for (int j = 0; j < 3; ++j) {
            k[j] = idx.at(base + j);
            p[j] = vertexAt(pos, k[j], 3);
            const float* nv = vertexAt(nrm, k[j], 3);
            nn[j][0] = nv[0];
            nn[j][1] = nv[1];
            nn[j][2] = nv[2];
            // Only checks that the target holds four components, so this error comes before the
            // texture-coordinate one, as it would in a per-corner write.
            vertexAt(out, k[j], 4);
            const float* st = vertexAt(uv, k[j], 2);
            s[j] = st[0];
            t[j] = st[1];
        }
        const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const float ds1 = s[1] - s[0], dt1 = t[1] - t[0];
        const float ds2 = s[2] - s[0], dt2 = t[2] - t[0];
        const float r = 1.0f / (ds1 * dt2 - ds2 * dt1);
        // A triangle whose texture coordinates span zero area gives an infinite r and is skipped,
        // so its corners keep their earlier values.
        if (!std::isfinite(r)) continue;
        // The handedness is -1 when the texture-coordinate area is positive. For example, s =
        // (0,1,0) and t = (0,0,1) give area 1, r = 1, w = -1 and g equal to e1.
        const float w = (ds1 * dt2 - dt1 * ds2 > 0.0f) ? -1.0f : 1.0f;
        const float g[3] = {(dt2 * e1[0] - dt1 * e2[0]) * r, (dt2 * e1[1] - dt1 * e2[1]) * r,
                            (dt2 * e1[2] - dt1 * e2[2]) * r};
        for (int j = 0; j < 3; ++j) {
            const float* nj = nn[j];
            // The tangent is made perpendicular to each corner's own normal. A tangent parallel to
            // that normal becomes zero and stays zero after normalising.
            const float d = g[0] * nj[0] + g[1] * nj[1] + g[2] * nj[2];
            float x = g[0] - d * nj[0];
            float y = g[1] - d * nj[1];
            float z = g[2] - d * nj[2];
            utils::normalizeIfPositive(x, y, z);
            // The value is overwritten, not summed, so a corner shared by several triangles keeps
            // the frame of the last triangle that uses it.
            float* dst = vertexAt(out, k[j], 4);
            dst[0] = x;
            dst[1] = y;
            dst[2] = z;
            dst[3] = w;
        }
    }
}

}  // namespace model
