// Model::save of about 10^6 triangles (a 708 x 708 grid of quads whose
// corners are each their own vertex: four-component positions, normals, one
// texture-coordinate set) in one render node and in 100, written in
// generation 10, with the time of each step of the save reported as a
// counter (milliseconds per iteration). The baselines, measured in the same
// run: a memcpy of the model's vertex and index bytes, and a plain write of
// as many bytes to a file as the save wrote.
//
// The meshes reach the model as a script gives them: the arrays of each mesh
// copied once into a PBR node's base block (positions, normals, albedo
// coordinates) and index list, built by addRenderNode (build_ms). The task
// system runs on every processor, as after init().

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GridMesh.h"
#include "OutputFile.h"
#include "ko/TaskQueueManager.h"
#include "model/ModelCopy.h"
#include "pykov/BaseBlock.h"
#include "pykov/Model.h"
#include "pykov/PBRNode.h"

namespace {

constexpr std::uint32_t kGrid = 708;  // grid points per side: 707 * 707 * 2 triangles

using benchgrid::Mesh;

const std::vector<Mesh>& gridIn(std::uint32_t nodes) {
    static const std::vector<Mesh> one = benchgrid::grid(kGrid, 1);
    static const std::vector<Mesh> hundred = benchgrid::grid(kGrid, 100);
    return nodes == 1 ? one : hundred;
}

// The arrays a script hands to a PBR node for one mesh.
struct Arrays {
    ko::vector<float> positions;  // x, y, z
    ko::vector<float> normals;
    ko::vector<float> uvs;
    ko::vector<std::uint32_t> indices;
};

std::vector<Arrays> arraysOf(const std::vector<Mesh>& meshes) {
    std::vector<Arrays> out;
    for (const Mesh& m : meshes) {
        Arrays a;
        const auto& pos = m.vertices.getAttribute(model::POSITION0).data;
        for (std::size_t i = 0; i < pos.size(); i += 4) a.positions.insert(a.positions.end(), &pos[i], &pos[i] + 3);
        a.normals = m.vertices.getAttribute(model::NORMAL0).data;
        a.uvs = m.vertices.getAttribute(model::TEXCOORD0).data;
        a.indices = m.indices.values;
        out.push_back(std::move(a));
    }
    return out;
}

const std::vector<Arrays>& arraysIn(std::uint32_t nodes) {
    static const std::vector<Arrays> one = arraysOf(gridIn(1));
    static const std::vector<Arrays> hundred = arraysOf(gridIn(100));
    return nodes == 1 ? one : hundred;
}

// One mesh as a script builds it.
struct Builder {
    pykov::BaseBlock block;
    pykov::PBRNode node;

    Builder(const Arrays& a, pykov::Node* control) : node("mesh", "def_material") {
        block.setPositions(a.positions);
        block.setNormals(a.normals);
        block.setAlbedoMapUV(a.uvs);
        block.setAlbedoMap("paint.dds");
        node.addBlock(&block);
        node.setIndices(a.indices);
        node.setControlNode(control);
    }
};

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string counterName(const char* step) {
    std::string name = step;
    for (char& c : name)
        if (c == ' ' || c == '-') c = '_';
    return name + "_ms";
}

// The file the benchmarks write, removed at exit.
const std::string& outputPath() {
    static const bench::OutputFile file("bench_model_save");
    return file.path();
}

std::uint64_t g_savedBytes = 0;  // of the last save, for the write baseline

// Every step of the save timed on its own, the copy of the model that the
// steps run on first; the iteration time is the whole save (copy, steps,
// writer and the copy's end, timed with the writer); the model's building is
// reported apart.
void BM_ModelSave(benchmark::State& state) {
    const std::vector<Mesh>& meshes = gridIn(static_cast<std::uint32_t>(state.range(0)));
    const std::vector<Arrays>& arrays = arraysIn(static_cast<std::uint32_t>(state.range(0)));
    ko::TaskQueueManager::createInstance();
    const auto steps = pykov::Model::getSaveSteps();
    std::vector<double> stepMs(steps.size(), 0.0);
    double buildMs = 0.0, copyMs = 0.0, writeMs = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pykov::Model model;
        std::vector<std::unique_ptr<Builder>> builders;
        for (const Arrays& a : arrays) {
            builders.push_back(std::make_unique<Builder>(a, model.getRootTransform()));
            const std::string problem = model.addRenderNode(&builders.back()->node);
            if (!problem.empty()) state.SkipWithError(problem.c_str());
        }
        buildMs += milliseconds(std::chrono::steady_clock::now() - start);

        start = std::chrono::steady_clock::now();
        auto copy = std::make_unique<model::ModelCopy>(*model.getModel());
        double total = milliseconds(std::chrono::steady_clock::now() - start);
        copyMs += total;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            start = std::chrono::steady_clock::now();
            const std::string problem = steps[i].run(copy->root());
            const double ms = milliseconds(std::chrono::steady_clock::now() - start);
            if (!problem.empty()) state.SkipWithError(problem.c_str());
            stepMs[i] += ms;
            total += ms;
        }
        start = std::chrono::steady_clock::now();
        copy->root().save(outputPath().c_str(), 10);
        copy.reset();  // the save ends with its copy
        const double ms = milliseconds(std::chrono::steady_clock::now() - start);
        writeMs += ms;
        state.SetIterationTime((total + ms) / 1e3);
    }
    ko::TaskQueueManager::destroyInstance();
    const double n = double(state.iterations());
    state.counters["build_ms"] = buildMs / n;
    state.counters["copy_ms"] = copyMs / n;
    for (std::size_t i = 0; i < steps.size(); ++i) state.counters[counterName(steps[i].name)] = stepMs[i] / n;
    state.counters["write_ms"] = writeMs / n;
    g_savedBytes = static_cast<std::uint64_t>(std::filesystem::file_size(outputPath()));
    state.counters["file_MB"] = double(g_savedBytes) / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations() * benchgrid::bytesOf(meshes)));
}
BENCHMARK(BM_ModelSave)->Arg(1)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: every byte of the model's input copied once.
void BM_MemcpyInput(benchmark::State& state) {
    const std::vector<Mesh>& meshes = gridIn(1);
    std::vector<char> out(benchgrid::bytesOf(meshes));
    for (auto _ : state) {
        benchgrid::copyBytes(meshes, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * benchgrid::bytesOf(meshes)));
}
BENCHMARK(BM_MemcpyInput)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: as many bytes as the last save wrote, written to a file with
// plain writes.
void BM_PlainWrite(benchmark::State& state) {
    const std::vector<char> bytes(g_savedBytes ? g_savedBytes : benchgrid::bytesOf(gridIn(1)), 'k');
    for (auto _ : state) {
        const int fd = open(outputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
