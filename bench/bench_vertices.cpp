// Interleaving, deinterleaving and transforming the vertices of one large
// PBR-like mesh: POSITION0 (4), NORMAL0, TANGENT0, BINORMAL0 (3 each) and two
// texture-coordinate sets (2 each), 17 floats per vertex.

#include <benchmark/benchmark.h>

#include <cmath>

#include "model/Vertices.h"

namespace {

constexpr std::uint64_t kVertices = 1000000;

model::VertexFormat pbrFormat() {
    model::VertexFormat f;
    f[model::POSITION0] = 4;
    f[model::NORMAL0] = 3;
    f[model::TANGENT0] = 3;
    f[model::BINORMAL0] = 3;
    f[model::TEXCOORD0] = 2;
    f[model::TEXCOORD1] = 2;
    return f;
}

model::Vertices pbrMesh() {
    model::Vertices v(pbrFormat());
    for (auto& [id, attr] : v) {
        ko::vector<float>& data = attr.data.edit();
        data.resize(kVertices * attr.components);
        for (std::uint64_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>((i * 7919) % 1000) * 0.001f;
    }
    // Every vertex on link 0, unit normals.
    auto& pos = v.getAttribute(model::POSITION0).data.edit();
    for (std::uint64_t i = 0; i < kVertices; ++i) pos[i * 4 + 3] = 0.0f;
    for (model::VertexSemantic s : {model::NORMAL0, model::TANGENT0, model::BINORMAL0}) {
        auto& d = v.getAttribute(s).data.edit();
        for (std::uint64_t i = 0; i < kVertices; ++i) {
            d[i * 3] = 0.0f;
            d[i * 3 + 1] = 0.6f;
            d[i * 3 + 2] = 0.8f;
        }
    }
    return v;
}

void setBytes(benchmark::State& state, const model::Vertices& v) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(v.getNumVertices() * v.getStride() * sizeof(float)));
}

void BM_Interleave(benchmark::State& state) {
    const model::Vertices v = pbrMesh();
    for (auto _ : state) {
        ko::vector<float> stream = v.interleave();
        benchmark::DoNotOptimize(stream.data());
    }
    setBytes(state, v);
}
BENCHMARK(BM_Interleave)->Unit(benchmark::kMillisecond);

void BM_Deinterleave(benchmark::State& state) {
    model::Vertices v = pbrMesh();
    const ko::vector<float> stream = v.interleave();
    for (auto _ : state) {
        v.deinterleave(stream, kVertices);
        benchmark::DoNotOptimize(v.getAttribute(model::POSITION0).data.data());
    }
    setBytes(state, v);
}
BENCHMARK(BM_Deinterleave)->Unit(benchmark::kMillisecond);

void BM_Transform(benchmark::State& state) {
    model::Vertices v = pbrMesh();
    // A rigid motion keeps the values of repeated runs bounded.
    const osg::Matrixd m = osg::Matrixd::rotate(0.3, osg::Vec3d(0, 0, 1)) * osg::Matrixd::translate(0.5, 0, 0);
    for (auto _ : state) {
        v.transform(m, 0);
        benchmark::DoNotOptimize(v.getAttribute(model::POSITION0).data.data());
    }
    // Bytes of the whole vertex set, of which the transform reads and writes 13 floats per vertex.
    setBytes(state, v);
}
BENCHMARK(BM_Transform)->Unit(benchmark::kMillisecond);

}  // namespace
