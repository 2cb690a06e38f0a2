// Saving a large mesh in generation 10, against the plain write(2) of as
// many bytes to the same directory, measured in the same run.
//
// The mesh has 36 bytes a vertex (POSITION0 with the link number, NORMAL0,
// TEXCOORD0) and is one render node or the same mesh cut into 100 nodes.
// Arguments: vertices, nodes. The full size is 5,988,006 vertices (about
// 240 MB of file); a tenth of it runs quickly:
//   bench_kov10_save --benchmark_filter=vertices:598806/
//
// - BM_PlainWrite: open, write(2) the bytes of a buffer that is already in
//   memory, close: the part of a save that cannot be avoided.
// - BM_PlainWriteSynced: the same with fsync(2) of the file before the
//   close, as the save makes its file durable.
// - BM_Save: RootNode::save; counters: file_MB, and peak_MB, the largest
//   growth of the resident memory during one save (the model is built before).
// - BM_SaveUnsynced: what the save does but for its durability: the writer,
//   and its bytes put out with write(2) as BM_PlainWrite does, no fsync.
// - BM_CopyToFreshMemory: memcpy of as many bytes into newly allocated
//   memory: what any making of the whole file in new memory costs at least.
// - BM_WriteToMemory: the writer alone, the whole file made in one vector.
// - BM_WriteInPieces: the writer alone as the save runs it: every byte made
//   into memory, the large payloads a piece at a time (the pieces dropped).
// Each timed write makes a new file, after the previous one is removed and
// the dirty data of the system is written back (not timed).
// - BM_BuildFromArrays/move and /copy: the model made from plain arrays with
//   the by-move and the copying addGeometry; BM_CopyArrays is the one copy of
//   the arrays into the model that building needs.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ResidentMemory.h"
#include "model/ClassRegistry.h"
#include "model/Node.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/io/kov10/ClassWriter10.h"

namespace {

// The arrays a script hands over: 4 + 3 + 2 floats a vertex and a triangle list.
struct Arrays {
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint32_t> indices;  // numbered from 0 within each node
};

Arrays makeArrays(std::uint64_t vertices, std::uint64_t nodes) {
    Arrays a;
    a.positions.resize(vertices * 4);
    a.normals.resize(vertices * 3);
    a.uvs.resize(vertices * 2);
    for (std::uint64_t i = 0; i < vertices; ++i) {
        for (int c = 0; c < 3; ++c) a.positions[4 * i + c] = static_cast<float>((i * 7919 + c * 31) % 10007) * 0.01f;
        a.positions[4 * i + 3] = 0.0f;
        a.normals[3 * i] = 0.0f;
        a.normals[3 * i + 1] = 0.6f;
        a.normals[3 * i + 2] = 0.8f;
        a.uvs[2 * i] = static_cast<float>(i % 1024) / 1024.0f;
        a.uvs[2 * i + 1] = static_cast<float>((i / 1024) % 1024) / 1024.0f;
    }
    a.indices.resize(vertices);
    const std::uint64_t triangles = vertices / 3;
    for (std::uint64_t n = 0; n < nodes; ++n) {
        const std::uint64_t first = 3 * (triangles * n / nodes), last = 3 * (triangles * (n + 1) / nodes);
        for (std::uint64_t i = first; i < last; ++i) a.indices[i] = static_cast<std::uint32_t>(i - first);
    }
    return a;
}

model::VertexFormat meshFormat() {
    model::VertexFormat f;
    f[model::POSITION0] = 4;
    f[model::NORMAL0] = 3;
    f[model::TEXCOORD0] = 2;
    return f;
}

template <class T>
void copyRange(ko::vector<T>& to, const std::vector<T>& from, std::uint64_t first, std::uint64_t last) {
    to.assign(from.begin() + static_cast<std::ptrdiff_t>(first), from.begin() + static_cast<std::ptrdiff_t>(last));
}

// The model of the arrays: `nodes` render nodes under one plain node, each
// with an equal share of the triangles, all with one material.
model::ObjectPtr<model::RootNode> buildModel(const Arrays& a, std::uint64_t nodes, bool byMove) {
    auto* registry = model::ClassRegistry::instance();
    auto root = model::createRootNode(registry);
    model::NodePtr top = model::createNode(registry);
    top->setName("root");
    root->setRoot(top);
    model::MaterialPtr material(new model::PropertiesSet());
    material->vertexFormat = meshFormat();
    const std::uint64_t triangles = a.indices.size() / 3;
    for (std::uint64_t n = 0; n < nodes; ++n) {
        const std::uint64_t first = 3 * (triangles * n / nodes), last = 3 * (triangles * (n + 1) / nodes);
        model::Vertices v(material->vertexFormat);
        copyRange(v.getAttribute(model::POSITION0).data.edit(), a.positions, 4 * first, 4 * last);
        copyRange(v.getAttribute(model::NORMAL0).data.edit(), a.normals, 3 * first, 3 * last);
        copyRange(v.getAttribute(model::TEXCOORD0).data.edit(), a.uvs, 2 * first, 2 * last);
        model::Indices i;
        copyRange(i.values.edit(), a.indices, first, last);
        auto mesh = model::createRenderNode(registry);
        mesh->setName(("mesh" + std::to_string(n)).c_str());
        mesh->setMaterial(material);
        if (byMove)
            mesh->addGeometry(std::move(v), std::move(i));
        else
            mesh->addGeometry(v, i);
        mesh->setParent(0, top);
        root->addRenderNode(mesh);
    }
    return root;
}

// The model of the last arguments, kept between benchmarks, and the size of its file.
struct Model {
    std::uint64_t vertices = 0, nodes = 0;
    model::ObjectPtr<model::RootNode> root;
    std::uint64_t fileSize = 0;
};

Model& modelFor(const benchmark::State& state) {
    static std::unique_ptr<Model> cached;
    const auto vertices = static_cast<std::uint64_t>(state.range(0)), nodes = static_cast<std::uint64_t>(state.range(1));
    if (!cached || cached->vertices != vertices || cached->nodes != nodes) {
        cached.reset();
        auto m = std::make_unique<Model>();
        m->vertices = vertices;
        m->nodes = nodes;
        m->root = buildModel(makeArrays(vertices, nodes), nodes, true);
        model::ClassWriter10 writer;
        model::FileBytes bytes;
        writer.writeBytes(*m->root, bytes);
        m->fileSize = bytes.size();
        cached = std::move(m);
    }
    return *cached;
}

std::string benchPath() {
    return (std::filesystem::temp_directory_path() / ("bench_kov10_save-" + std::to_string(::getpid()) + ".kov"))
        .string();
}

// The largest growth of the resident memory while fn runs, in MB; -1 when
// the peak cannot be reset.
template <class Fn>
double peakGrowthMB(Fn&& fn) {
    ::malloc_trim(0);
    if (!bench::resetPeak()) return -1;
    const std::uint64_t before = bench::residentBytes();
    fn();
    const std::uint64_t peak = bench::peakResidentBytes();
    return peak > before ? static_cast<double>(peak - before) / 1e6 : 0.0;
}

// Outside the timing: no file at path and no dirty data waiting to be
// written back, so every timed write meets the same state of the disk.
void freshTarget(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    std::remove(path.c_str());
    ::sync();
    state.ResumeTiming();
}

void setBytes(benchmark::State& state, std::uint64_t fileSize) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
    state.counters["file_MB"] = static_cast<double>(fileSize) / 1e6;
}

void plainWrite(benchmark::State& state, bool synced) {
    const Model& m = modelFor(state);
    std::vector<char> bytes(m.fileSize);
    for (std::uint64_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131);
    const std::string path = benchPath();
    for (auto _ : state) {
        freshTarget(state, path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        std::uint64_t done = 0;
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (r <= 0) break;
            done += static_cast<std::uint64_t>(r);
        }
        if (fd < 0 || done != bytes.size() || (synced && ::fsync(fd) != 0)) state.SkipWithError("write failed");
        if (fd >= 0) ::close(fd);
    }
    std::remove(path.c_str());
    setBytes(state, m.fileSize);
}

void BM_PlainWrite(benchmark::State& state) { plainWrite(state, false); }
void BM_PlainWriteSynced(benchmark::State& state) { plainWrite(state, true); }

void BM_Save(benchmark::State& state) {
    Model& m = modelFor(state);
    const std::string path = benchPath();
    state.counters["peak_MB"] = peakGrowthMB([&] { m.root->save(path.c_str(), 10); });
    for (auto _ : state) {
        freshTarget(state, path);
        m.root->save(path.c_str(), 10);
    }
    std::remove(path.c_str());
    setBytes(state, m.fileSize);
}

void BM_SaveUnsynced(benchmark::State& state) {
    const Model& m = modelFor(state);
    const std::string path = benchPath();
    for (auto _ : state) {
        freshTarget(state, path);
        model::ClassWriter10 writer;
        model::FileBytes bytes;
        writer.writeBytes(*m.root, bytes);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const bool written = fd >= 0 && bytes.writeTo([fd](const void* data, std::uint64_t n) {
            for (std::uint64_t done = 0; done < n;) {
                const ssize_t r = ::write(fd, static_cast<const char*>(data) + done, n - done);
                if (r <= 0) return false;
                done += static_cast<std::uint64_t>(r);
            }
            return true;
        });
        if (!written) state.SkipWithError("write failed");
        if (fd >= 0) ::close(fd);
    }
    std::remove(path.c_str());
    setBytes(state, m.fileSize);
}

void BM_CopyToFreshMemory(benchmark::State& state) {
    const Model& m = modelFor(state);
    std::vector<char> bytes(m.fileSize, 1);
    for (auto _ : state) {
        const std::unique_ptr<char[]> fresh(new char[bytes.size()]);
        std::memcpy(fresh.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(fresh.get());
    }
    setBytes(state, m.fileSize);
}

void BM_WriteToMemory(benchmark::State& state) {
    const Model& m = modelFor(state);
    for (auto _ : state) {
        model::ClassWriter10 writer;
        ko::vector<char> bytes;
        writer.write(*m.root, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    setBytes(state, m.fileSize);
}

void BM_WriteInPieces(benchmark::State& state) {
    const Model& m = modelFor(state);
    for (auto _ : state) {
        model::ClassWriter10 writer;
        model::FileBytes bytes;
        writer.writeBytes(*m.root, bytes);
        std::uint64_t made = 0;
        bytes.writeTo([&made](const void* data, std::uint64_t n) {
            benchmark::DoNotOptimize(data);
            made += n;
            return true;
        });
        if (made != m.fileSize) state.SkipWithError("bytes missing");
    }
    setBytes(state, m.fileSize);
}

// Per size: the baselines, then the save, then the writer alone, so each
// model is built once.
const bool kMeshBenchmarks = [] {
    for (std::int64_t vertices : {598806, 5988006}) {
        for (std::int64_t nodes : {1, 100}) {
            for (const auto& [name, fn] : {std::pair{"BM_PlainWrite", &BM_PlainWrite},
                                           std::pair{"BM_PlainWriteSynced", &BM_PlainWriteSynced},
                                           std::pair{"BM_Save", &BM_Save},
                                           std::pair{"BM_SaveUnsynced", &BM_SaveUnsynced},
                                           std::pair{"BM_CopyToFreshMemory", &BM_CopyToFreshMemory},
                                           std::pair{"BM_WriteToMemory", &BM_WriteToMemory},
                                           std::pair{"BM_WriteInPieces", &BM_WriteInPieces}}) {
                benchmark::RegisterBenchmark(name, fn)
                    ->ArgNames({"vertices", "nodes"})
                    ->Args({vertices, nodes})
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

// Building from arrays, one node (argument: vertices).

std::uint64_t arrayBytes(const Arrays& a) {
    return (a.positions.size() + a.normals.size() + a.uvs.size()) * sizeof(float) + a.indices.size() * 4;
}

void BM_CopyArrays(benchmark::State& state) {
    const Arrays a = makeArrays(static_cast<std::uint64_t>(state.range(0)), 1);
    for (auto _ : state) {
        ko::vector<float> p, n, u;
        ko::vector<std::uint32_t> i;
        copyRange(p, a.positions, 0, a.positions.size());
        copyRange(n, a.normals, 0, a.normals.size());
        copyRange(u, a.uvs, 0, a.uvs.size());
        copyRange(i, a.indices, 0, a.indices.size());
        benchmark::DoNotOptimize(i.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * arrayBytes(a)));
}

void BM_BuildFromArrays(benchmark::State& state, bool byMove) {
    const Arrays a = makeArrays(static_cast<std::uint64_t>(state.range(0)), 1);
    for (auto _ : state) {
        auto root = buildModel(a, 1, byMove);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * arrayBytes(a)));
}

void buildArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("vertices")->Arg(598806)->Arg(5988006)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CopyArrays)->Apply(buildArgs);
BENCHMARK_CAPTURE(BM_BuildFromArrays, move, true)->Apply(buildArgs);
BENCHMARK_CAPTURE(BM_BuildFromArrays, copy, false)->Apply(buildArgs);

}  // namespace
