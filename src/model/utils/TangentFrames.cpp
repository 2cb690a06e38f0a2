/*
 * Computes tangent frames for triangle lists in two ways. calcTangents builds a TangentCalculator
 * over a vertex set and fills each four-component tangent attribute present, writing a unit
 * tangent and a handedness sign at every corner of every triangle. A corner shared by several
 * triangles keeps what the last of them in index order wrote. calcTangentsAndBinormals works on
 * plain arrays: it checks every size first, sums each triangle's u and v directions into the
 * output arrays, then turns each vertex's sums into a unit tangent and binormal against its
 * normal.
 */
#include "model/utils/TangentFrames.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ko/Allocator.h"
#include "model/VertexGeometry.h"

namespace model::utils {

namespace {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vec3 operator+(Vec3 a, Vec3 b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) noexcept { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator/(Vec3 a, float s) noexcept { return {a.x / s, a.y / s, a.z / s}; }
inline float dot(Vec3 a, Vec3 b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) noexcept {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) noexcept { return std::sqrt(dot(a, a)); }
inline Vec3 load(const float* p) noexcept { return {p[0], p[1], p[2]}; }
inline void store(float* p, Vec3 v) noexcept {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

// Below this length the projected tangent gives no usable direction.
constexpr float kMinTangentLength = 0.01f;
// Texture coordinates whose determinant is below this span no area.
constexpr float kMinTexCoordArea = 1e-5f;

// Throws with the given message when array holds fewer than needed floats; every size check of
// calcTangentsAndBinormals goes through here before any output is written.
void requireFloats(std::span<const float> array, std::uint64_t needed, const char* what) {
    if (array.size() < needed) throw std::invalid_argument(what);
}

// Per-corner tangent frames of a triangle list, from the texture coordinates
// that one channel of a material samples.
struct TangentCalculator {
    // Pointers to the caller's objects, which must outlive the calculator; calcTangents keeps it
    // on its own stack frame.
    const TexCoordChannels* channels;
    std::uint32_t triangleCount;  // index values / 3
    Vertices* vertices;
    const Indices* indices;

    // Index values beyond a multiple of three form no triangle: seven values give two triangles,
    // and the seventh is ignored.
    TangentCalculator(const TexCoordChannels& ch, Vertices& v, const Indices& i)
        : channels(&ch), triangleCount(static_cast<std::uint32_t>(i.values.size() / 3)), vertices(&v), indices(&i) {}

    // Fills the four-component target attribute (tangent and handedness)
    // from the texture coordinates channel entry `entry` names.
    void calculate(std::uint32_t target, std::int32_t entry);
};

void TangentCalculator::calculate(std::uint32_t target, std::int32_t entry) {
    // With no triangles nothing is looked up, so a missing position, normal or channel throws
    // nothing.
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
            // Reads nothing: the call makes a corner past the target attribute fail here, after
            // the position and normal lookups and before the texture-coordinate one.
            vertexAt(out, k[j], 4);
            const float* st = vertexAt(uv, k[j], 2);
            s[j] = st[0];
            t[j] = st[1];
        }
        const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const float ds1 = s[1] - s[0], dt1 = t[1] - t[0];
        const float ds2 = s[2] - s[0], dt2 = t[2] - t[0];
        // r is the inverse of the texture-coordinate determinant. A zero determinant gives an
        // infinite r and a NaN input gives a NaN one; either skips the triangle, and its corners
        // keep whatever they held.
        const float r = 1.0f / (ds1 * dt2 - ds2 * dt1);
        if (!std::isfinite(r)) continue;
        // Example: corner coordinates (0,0), (1,0), (0,1) give ds1 = 1, dt1 = 0, ds2 = 0, dt2 = 1.
        // The determinant is then 1, so r = 1, w = -1 and g equals e1, the edge along u.
        const float w = (ds1 * dt2 - dt1 * ds2 > 0.0f) ? -1.0f : 1.0f;
        const float g[3] = {(dt2 * e1[0] - dt1 * e2[0]) * r, (dt2 * e1[1] - dt1 * e2[1]) * r,
                            (dt2 * e1[2] - dt1 * e2[2]) * r};
        for (int j = 0; j < 3; ++j) {
            const float* nj = nn[j];
            // Removes the part of g along this corner's normal, so the tangent lies in the surface
            // there: g = (1, 0, 1) with normal (0, 0, 1) gives d = 1 and leaves (1, 0, 0).
            const float d = g[0] * nj[0] + g[1] * nj[1] + g[2] * nj[2];
            float x = g[0] - d * nj[0];
            float y = g[1] - d * nj[1];
            float z = g[2] - d * nj[2];
            normalizeIfPositive(x, y, z);
            // Overwrites rather than adds: each triangle replaces the frame an earlier triangle
            // wrote at a shared corner.
            float* dst = vertexAt(out, k[j], 4);
            dst[0] = x;
            dst[1] = y;
            dst[2] = z;
            dst[3] = w;
        }
    }
}

}  // namespace

// A tangent attribute that is absent or not four-component is skipped before its channel entry is
// read.
void calcTangents(const TexCoordChannels& channels, const Indices& indices, Vertices& vertices) {
    TangentCalculator calculator(channels, vertices, indices);
    if (const VertexAttribute* t = vertices.find(TANGENT0); t && t->components == 4) calculator.calculate(TANGENT0, 1);
    if (const VertexAttribute* t = vertices.find(TANGENT1); t && t->components == 4) calculator.calculate(TANGENT1, 10);
}

void calcTangentsAndBinormals(std::uint32_t vertexCount, std::uint32_t positionStride, std::uint32_t triangleCount,
                              std::span<const float> positions, std::span<const float> normals,
                              std::span<const float> texcoords, std::span<const std::uint32_t> indices,
                              std::span<float> tangentsOut, std::span<float> binormalsOut) {
    const std::uint64_t n = vertexCount;
    if (positionStride < 3) throw std::invalid_argument("Tangent frames: a position needs three floats.");
    // The last position needs only its first three floats, not a whole stride: 2 vertices with
    // stride 8 need 11 floats, and no vertices need none.
    requireFloats(positions, n == 0 ? 0 : (n - 1) * positionStride + 3, "Tangent frames: too few positions.");
    requireFloats(normals, n * 3, "Tangent frames: too few normals.");
    requireFloats(texcoords, n * 2, "Tangent frames: too few texture coordinates.");
    requireFloats(tangentsOut, n * 3, "Tangent frames: too small a tangent array.");
    requireFloats(binormalsOut, n * 3, "Tangent frames: too small a binormal array.");
    // Indices are checked only against triangleCount; index values past the vertices are skipped
    // in the loop, not rejected here.
    if (indices.size() < static_cast<std::uint64_t>(triangleCount) * 3)
        throw std::invalid_argument("Tangent frames: too few indices.");

    // The sums of each vertex's triangle directions are gathered in the
    // output arrays themselves: the tangent's in tangentsOut, the
    // binormal's in binormalsOut.
    std::fill(tangentsOut.begin(), tangentsOut.begin() + n * 3, 0.0f);
    std::fill(binormalsOut.begin(), binormalsOut.begin() + n * 3, 0.0f);
    for (std::uint64_t t = 0; t < triangleCount; ++t) {
        const std::uint32_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
        if (i0 >= n || i1 >= n || i2 >= n) continue;
        const Vec3 p0 = load(&positions[std::uint64_t(i0) * positionStride]);
        const Vec3 p1 = load(&positions[std::uint64_t(i1) * positionStride]);
        const Vec3 p2 = load(&positions[std::uint64_t(i2) * positionStride]);
        const float u0 = texcoords[2 * std::uint64_t(i0)], v0 = texcoords[2 * std::uint64_t(i0) + 1];
        const float s1 = texcoords[2 * std::uint64_t(i1)] - u0, t1 = texcoords[2 * std::uint64_t(i1) + 1] - v0;
        const float s2 = texcoords[2 * std::uint64_t(i2)] - u0, t2 = texcoords[2 * std::uint64_t(i2) + 1] - v0;
        const float det = s1 * t2 - s2 * t1;
        // Also skips a NaN determinant, which would spread to every neighbour.
        if (!(std::fabs(det) >= kMinTexCoordArea)) continue;
        const Vec3 e1 = p1 - p0, e2 = p2 - p0;
        // s and d are the triangle's u and v directions in space: texture corners (0,0), (1,0),
        // (0,1) give a determinant of 1, s = e1 and d = e2.
        const Vec3 s = (e1 * t2 - e2 * t1) / det;
        const Vec3 d = (e2 * s1 - e1 * s2) / det;
        // All three corners get the same directions, so each vertex sums those of every triangle
        // that uses it.
        for (const std::uint32_t k : {i0, i1, i2}) {
            store(&tangentsOut[3 * std::uint64_t(k)], load(&tangentsOut[3 * std::uint64_t(k)]) + s);
            store(&binormalsOut[3 * std::uint64_t(k)], load(&binormalsOut[3 * std::uint64_t(k)]) + d);
        }
    }

    for (std::uint64_t j = 0; j < n; ++j) {
        const Vec3 normal = load(&normals[3 * j]);
        const Vec3 sDir = load(&tangentsOut[3 * j]), tDir = load(&binormalsOut[3 * j]);
        Vec3 tangent = sDir - normal * dot(sDir, normal);
        // Below length 0.01 a fallback direction replaces it. This happens when no triangle
        // contributed or when the sum lies almost along the normal.
        if (length(tangent) < kMinTangentLength) {
            // normal x (0, 0, 1) or normal x (0, 1, 0), whichever is longer.
            if (normal.y * normal.y > normal.z * normal.z)
                tangent = {normal.y, -normal.x, 0.0f};
            else
                tangent = {-normal.z, 0.0f, normal.x};
        }
        normalizeIfPositive(tangent.x, tangent.y, tangent.z);
        Vec3 binormal = cross(normal, tangent);
        normalizeIfPositive(binormal.x, binormal.y, binormal.z);
        // The binormal is turned to the side of the summed v direction; a zero sum gives a dot
        // product of 0 and keeps normal x tangent.
        if (dot(binormal, tDir) < 0.0f) binormal = binormal * -1.0f;
        store(&tangentsOut[3 * j], tangent);
        store(&binormalsOut[3 * j], binormal);
    }
}

}  // namespace model::utils
