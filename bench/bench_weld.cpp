// The welding pass of the save on a 1000 x 1000 grid of quads whose corners
// are each their own vertex (5,988,006 vertices: four-component positions,
// normals, one texture-coordinate set), against two baselines measured in
// the same run: a memcpy of the same input, and an exact weld of it
// (meshoptimizer, one thread: the remap of bit-identical vertices, the
// welded vertex arrays and the rewritten indices), given the attribute
// arrays as they are (several streams) and given one interleaved array made
// beforehand. The mesh is welded as one node and as 100 nodes
// on 1, 2, 4 and all workers; two meshes that trouble a plain k-d tree (all
// vertices on one axis-aligned line; many vertices sharing one position with
// distinct texture coordinates) run on one worker at three sizes, and the
// one-node grid runs once more with its vertices in a random order.
//
// The workers are the boot pool of the task system, started with the
// calling thread limited to that many processors.

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <utility>

#include "GridMesh.h"
#include "ResidentMemory.h"
#include "ko/TaskQueueManager.h"
#include "model/ClassRegistry.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/utils/WeldVertices.h"

namespace {

constexpr std::uint32_t kGrid = 1000;  // grid points per side

using benchgrid::bytesOf;
using benchgrid::gridFormat;
using benchgrid::Mesh;

const std::vector<Mesh>& gridIn(std::uint32_t nodes) {
    static const std::vector<Mesh> one = benchgrid::grid(kGrid, 1);
    static const std::vector<Mesh> hundred = benchgrid::grid(kGrid, 100);
    return nodes == 1 ? one : hundred;
}

// The task system with `workers` workers, for one benchmark.
class Workers {
public:
    explicit Workers(int workers) {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t set;
        CPU_ZERO(&set);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < workers; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof set, &set);
        ko::TaskQueueManager::createInstance();
        sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    ~Workers() { ko::TaskQueueManager::destroyInstance(); }

private:
    cpu_set_t m_saved;
};

// A model with one render node per mesh; reset() puts the meshes back.
class Model {
public:
    explicit Model(const std::vector<Mesh>& meshes) : m_meshes(meshes) {
        model::MaterialPtr material(new model::PropertiesSet());
        material->vertexFormat = gridFormat();
        for (std::size_t k = 0; k < meshes.size(); ++k) {
            auto node = model::createRenderNode(model::ClassRegistry::instance());
            node->setMaterial(material);
            m_nodes.push_back(node);
        }
    }
    ~Model() { m_root->renderNodes.clear(); }

    void reset() {
        m_root->renderNodes.clear();
        for (std::size_t k = 0; k < m_nodes.size(); ++k) {
            m_nodes[k]->getVertices() = m_meshes[k].vertices;
            m_nodes[k]->getIndices() = m_meshes[k].indices;
            m_root->addRenderNode(m_nodes[k]);
        }
    }
    model::RootNode& root() { return *m_root; }

private:
    const std::vector<Mesh>& m_meshes;
    model::ObjectPtr<model::RootNode> m_root = model::createRootNode(model::ClassRegistry::instance());
    std::vector<model::RenderNodePtr> m_nodes;
};

// Processor time of the whole process (every thread), in milliseconds.
double processMilliseconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Reports, besides the times, the processor time all threads spent per
// iteration (cpu_ms): on a loaded machine it shows the work apart from the
// waits; and the most memory the weld held at once above what the model
// held before it (peak_MB).
void weldBenchmark(benchmark::State& state, const std::vector<Mesh>& meshes, int workers) {
    Workers pool(workers);
    Model model(meshes);
    std::uint64_t welded = 0;
    double cpu = 0.0;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model.reset();
        bench::resetPeak();
        const std::uint64_t start = bench::residentBytes();
        const double before = processMilliseconds();
        state.ResumeTiming();
        welded = model::utils::weldVertices(model.root(), model::utils::WELD_TOLERANCE).first;
        cpu += processMilliseconds() - before;
        state.PauseTiming();
        peak = std::max(peak, bench::peakResidentBytes() - start);
        state.ResumeTiming();
    }
    state.counters["welded"] = double(welded);
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytesOf(meshes)));
}

// The baseline: every byte of the input copied once.
void BM_MemcpyInput(benchmark::State& state) {
    const std::vector<Mesh>& meshes = gridIn(1);
    std::vector<char> out(bytesOf(meshes));
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = processMilliseconds();
        benchgrid::copyBytes(meshes, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        cpu += processMilliseconds() - before;
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytesOf(meshes)));
}
BENCHMARK(BM_MemcpyInput)->Unit(benchmark::kMillisecond)->UseRealTime();

// The exact weld's output: the welded vertex arrays and indices of a mesh.
struct ExactWelded {
    std::vector<std::unique_ptr<float[]>> arrays;
    std::unique_ptr<std::uint32_t[]> indices;
    std::unique_ptr<std::uint32_t[]> remap;
};

// Welds the bit-identical vertices of a mesh given as its attribute arrays.
std::size_t exactWeldStreams(const Mesh& mesh, ExactWelded& out) {
    const std::size_t n = mesh.vertices.getNumVertices();
    const auto& values = mesh.indices.values;
    std::vector<meshopt_Stream> streams;
    for (const auto& entry : mesh.vertices) {
        const std::size_t size = entry.second.components * sizeof(float);
        streams.push_back({entry.second.data.data(), size, size});
    }
    out.remap.reset(new std::uint32_t[n]);
    const std::size_t unique =
        meshopt_generateVertexRemapMulti(out.remap.get(), values.data(), values.size(), n, streams.data(), streams.size());
    out.arrays.clear();
    for (const meshopt_Stream& stream : streams) {
        out.arrays.emplace_back(new float[unique * stream.size / sizeof(float)]);
        meshopt_remapVertexBuffer(out.arrays.back().get(), stream.data, n, stream.size, out.remap.get());
    }
    out.indices.reset(new std::uint32_t[values.size()]);
    meshopt_remapIndexBuffer(out.indices.get(), values.data(), values.size(), out.remap.get());
    return n - unique;
}

// The same on one interleaved array (stride floats per vertex).
std::size_t exactWeldInterleaved(const std::vector<float>& data, std::size_t stride, const Mesh& mesh,
                                 ExactWelded& out) {
    const std::size_t n = data.size() / stride;
    const auto& values = mesh.indices.values;
    out.remap.reset(new std::uint32_t[n]);
    const std::size_t unique = meshopt_generateVertexRemap(out.remap.get(), values.data(), values.size(), data.data(),
                                                           n, stride * sizeof(float));
    out.arrays.clear();
    out.arrays.emplace_back(new float[unique * stride]);
    meshopt_remapVertexBuffer(out.arrays.back().get(), data.data(), n, stride * sizeof(float), out.remap.get());
    out.indices.reset(new std::uint32_t[values.size()]);
    meshopt_remapIndexBuffer(out.indices.get(), values.data(), values.size(), out.remap.get());
    return n - unique;
}

void BM_ExactWeldStreams(benchmark::State& state) {
    const std::vector<Mesh>& meshes = gridIn(std::uint32_t(state.range(0)));
    std::vector<ExactWelded> out(meshes.size());
    std::size_t welded = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = processMilliseconds();
        welded = 0;
        for (std::size_t k = 0; k < meshes.size(); ++k) welded += exactWeldStreams(meshes[k], out[k]);
        cpu += processMilliseconds() - before;
        state.PauseTiming();
        out.clear();
        out.resize(meshes.size());
        state.ResumeTiming();
    }
    state.counters["welded"] = double(welded);
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytesOf(meshes)));
}
BENCHMARK(BM_ExactWeldStreams)->Arg(1)->Arg(100)->ArgName("nodes")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExactWeldInterleaved(benchmark::State& state) {
    const std::vector<Mesh>& meshes = gridIn(std::uint32_t(state.range(0)));
    std::vector<std::vector<float>> interleaved;
    for (const Mesh& m : meshes) {
        const ko::vector<float> data = m.vertices.interleave();
        interleaved.emplace_back(data.begin(), data.end());
    }
    const std::size_t stride = meshes.front().vertices.getStride();
    std::vector<ExactWelded> out(meshes.size());
    std::size_t welded = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = processMilliseconds();
        welded = 0;
        for (std::size_t k = 0; k < meshes.size(); ++k)
            welded += exactWeldInterleaved(interleaved[k], stride, meshes[k], out[k]);
        cpu += processMilliseconds() - before;
        state.PauseTiming();
        out.clear();
        out.resize(meshes.size());
        state.ResumeTiming();
    }
    state.counters["welded"] = double(welded);
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytesOf(meshes)));
}
BENCHMARK(BM_ExactWeldInterleaved)->Arg(1)->Arg(100)->ArgName("nodes")->Unit(benchmark::kMillisecond)->UseRealTime();

int allWorkers() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

void BM_WeldOneNode(benchmark::State& state) { weldBenchmark(state, gridIn(1), int(state.range(0))); }
void BM_Weld100Nodes(benchmark::State& state) { weldBenchmark(state, gridIn(100), int(state.range(0))); }

void workerCounts(benchmark::internal::Benchmark* b) {
    for (int n : {1, 2, 4}) b->Arg(n);
    if (allWorkers() > 4) b->Arg(allWorkers());
}
BENCHMARK(BM_WeldOneNode)->Apply(workerCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("workers");
BENCHMARK(BM_Weld100Nodes)->Apply(workerCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("workers");

// The one-node grid with its vertices in a random order (the indices
// follow): vertex numbers then say nothing about where a vertex lies.
const std::vector<Mesh>& shuffledGrid() {
    static const std::vector<Mesh> meshes = [] {
        std::vector<Mesh> out(1);
        const Mesh& from = gridIn(1).front();
        Mesh& to = out.front();
        const std::uint32_t n = static_cast<std::uint32_t>(from.vertices.getNumVertices());
        std::vector<std::uint32_t> order(n), place(n);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), std::mt19937(1));
        for (std::uint32_t k = 0; k < n; ++k) place[order[k]] = k;
        to.vertices = from.vertices;
        for (auto& entry : to.vertices.attributes()) {
            const std::uint32_t c = entry.second.components;
            const auto& src = from.vertices.getAttribute(entry.first).data;
            auto& dst = entry.second.data.edit();
            for (std::uint32_t k = 0; k < n; ++k)
                std::copy_n(src.begin() + std::uint64_t(order[k]) * c, c, dst.begin() + std::uint64_t(k) * c);
        }
        to.indices = from.indices;
        for (std::uint32_t& v : to.indices.values.edit()) v = place[v];
        return out;
    }();
    return meshes;
}

void BM_WeldOneNodeShuffled(benchmark::State& state) { weldBenchmark(state, shuffledGrid(), 1); }
BENCHMARK(BM_WeldOneNodeShuffled)->Unit(benchmark::kMillisecond)->UseRealTime();

// n vertices, each named once by the indices; place(k, position, uv) gives
// vertex k its position (x, y, z) and texture coordinates.
std::vector<Mesh> placedVertices(std::uint32_t n, void (*place)(std::uint32_t, float*, float*)) {
    Mesh m;
    m.vertices.setFormat(gridFormat());
    auto& pos = m.vertices.getAttribute(model::POSITION0).data;
    auto& nrm = m.vertices.getAttribute(model::NORMAL0).data;
    auto& uv = m.vertices.getAttribute(model::TEXCOORD0).data;
    for (std::uint32_t k = 0; k < n; ++k) {
        float p[3], t[2];
        place(k, p, t);
        pos.insert(pos.end(), {p[0], p[1], p[2], 0.0f});
        nrm.insert(nrm.end(), {0.0f, 0.0f, 1.0f});
        uv.insert(uv.end(), {t[0], t[1]});
        m.indices.values.push_back(k);
    }
    std::vector<Mesh> out;
    out.push_back(std::move(m));
    return out;
}

// On the x axis, 0.6 tolerances apart: each vertex matches its neighbours.
void onALine(std::uint32_t k, float* p, float* t) {
    p[0] = float(k) * 0.6e-5f;
    p[1] = p[2] = 0.0f;
    t[0] = t[1] = 0.0f;
}

// All at one position, with texture coordinates 2e-5 apart (no two match).
void atOnePosition(std::uint32_t k, float* p, float* t) {
    p[0] = 1.0f;
    p[1] = 2.0f;
    p[2] = 3.0f;
    t[0] = float(k % 1000) * 2e-5f;
    t[1] = float(k / 1000) * 2e-5f;
}

// The mesh of n vertices placed by place, made once.
const std::vector<Mesh>& placed(std::uint32_t n, void (*place)(std::uint32_t, float*, float*)) {
    static std::map<std::pair<std::uint32_t, void (*)(std::uint32_t, float*, float*)>, std::vector<Mesh>> made;
    auto found = made.find({n, place});
    if (found == made.end()) found = made.emplace(std::make_pair(n, place), placedVertices(n, place)).first;
    return found->second;
}

// On one worker, at 250,000, 500,000 and 1,000,000 vertices: time per
// vertex stays about the same when the search stays near-linear.
void BM_WeldLine(benchmark::State& state) { weldBenchmark(state, placed(std::uint32_t(state.range(0)), onALine), 1); }
void BM_WeldCoincident(benchmark::State& state) {
    weldBenchmark(state, placed(std::uint32_t(state.range(0)), atOnePosition), 1);
}
void vertexCounts(benchmark::internal::Benchmark* b) {
    for (int n : {250000, 500000, 1000000}) b->Arg(n);
    b->ArgName("vertices");
}
BENCHMARK(BM_WeldLine)->Apply(vertexCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WeldCoincident)->Apply(vertexCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
