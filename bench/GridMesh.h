#pragma once
// The mesh of the save benchmarks: a square grid of quads whose corners are
// each their own vertex (four-component positions, normals, one
// texture-coordinate set), so that the weld has every shared corner to merge,
// given whole or in meshes of consecutive rows; and the memcpy baseline of
// its bytes.

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/Indices.h"
#include "model/Vertices.h"

namespace benchgrid {

struct Mesh {
    model::Vertices vertices;
    model::Indices indices;
    std::uint64_t bytes() const {
        std::uint64_t n = indices.values.size() * sizeof(std::uint32_t);
        for (const auto& entry : vertices) n += entry.second.data.size() * sizeof(float);
        return n;
    }
};

inline model::VertexFormat gridFormat() {
    model::VertexFormat format;
    format[model::POSITION0] = 4;
    format[model::NORMAL0] = 3;
    format[model::TEXCOORD0] = 2;
    return format;
}

// Rows [row0, row1) of quads of a grid of points x points, six corner
// vertices per quad.
inline Mesh gridRows(std::uint32_t points, std::uint32_t row0, std::uint32_t row1) {
    Mesh m;
    m.vertices.setFormat(gridFormat());
    auto& pos = m.vertices.getAttribute(model::POSITION0).data;
    auto& nrm = m.vertices.getAttribute(model::NORMAL0).data;
    auto& uv = m.vertices.getAttribute(model::TEXCOORD0).data;
    const std::uint64_t quads = std::uint64_t(row1 - row0) * (points - 1);
    pos.reserve(quads * 24);
    nrm.reserve(quads * 18);
    uv.reserve(quads * 12);
    const float step = 1.0f / float(points - 1);
    static const std::uint32_t corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (std::uint32_t y = row0; y < row1; ++y) {
        for (std::uint32_t x = 0; x + 1 < points; ++x) {
            for (const auto& c : corners) {
                const float u = float(x + c[0]) * step, v = float(y + c[1]) * step;
                pos.insert(pos.end(), {u * 10.0f, v * 10.0f, 0.0f, 0.0f});
                nrm.insert(nrm.end(), {0.0f, 0.0f, 1.0f});
                uv.insert(uv.end(), {u, v});
                m.indices.values.push_back(static_cast<std::uint32_t>(m.indices.values.size()));
            }
        }
    }
    return m;
}

// The grid of points x points in `nodes` meshes of consecutive rows.
inline std::vector<Mesh> grid(std::uint32_t points, std::uint32_t nodes) {
    std::vector<Mesh> out;
    for (std::uint32_t k = 0; k < nodes; ++k)
        out.push_back(gridRows(points, k * (points - 1) / nodes, (k + 1) * (points - 1) / nodes));
    return out;
}

inline std::uint64_t bytesOf(const std::vector<Mesh>& meshes) {
    std::uint64_t n = 0;
    for (const Mesh& m : meshes) n += m.bytes();
    return n;
}

// Every byte of the meshes copied once into out (bytesOf(meshes) bytes).
inline void copyBytes(const std::vector<Mesh>& meshes, char* out) {
    for (const Mesh& m : meshes) {
        for (const auto& entry : m.vertices) {
            const auto& d = entry.second.data;
            std::memcpy(out, d.data(), d.size() * sizeof(float));
            out += d.size() * sizeof(float);
        }
        std::memcpy(out, m.indices.values.data(), m.indices.values.size() * sizeof(std::uint32_t));
        out += m.indices.values.size() * sizeof(std::uint32_t);
    }
}

}  // namespace benchgrid
