// Model::save of about 10^6 triangles (a 708 x 708 grid of quads whose
// corners are each their own vertex: four-component positions, normals, one
// texture-coordinate set) in one render node and in 100, written in
// generation 10, with the time of each step of the save reported as a
// counter (milliseconds per iteration). The baselines, measured in the same
// run: a memcpy of the model's vertex and index bytes, and a plain write of
// as many bytes to a file as the save wrote.
//
// The meshes reach the model the way a render-node builder files them: the
// builder's arrays handed over to its render node by addRenderNode. The task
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

#include "ko/TaskQueueManager.h"
#include "model/ClassRegistry.h"
#include "model/RenderNode.h"
#include "pykov/IRenderNode.h"
#include "pykov/Model.h"

namespace {

constexpr std::uint32_t kGrid = 708;  // grid points per side: 707 * 707 * 2 triangles

struct Mesh {
    model::Vertices vertices;
    model::Indices indices;
    std::uint64_t bytes() const {
        std::uint64_t n = indices.values.size() * sizeof(std::uint32_t);
        for (const auto& entry : vertices) n += entry.second.data.size() * sizeof(float);
        return n;
    }
};

model::VertexFormat gridFormat() {
    model::VertexFormat format;
    format[model::POSITION0] = 4;
    format[model::NORMAL0] = 3;
    format[model::TEXCOORD0] = 2;
    return format;
}

// Rows [row0, row1) of quads of the grid, six corner vertices per quad.
Mesh gridRows(std::uint32_t row0, std::uint32_t row1) {
    Mesh m;
    m.vertices.setFormat(gridFormat());
    auto& pos = m.vertices.getAttribute(model::POSITION0).data;
    auto& nrm = m.vertices.getAttribute(model::NORMAL0).data;
    auto& uv = m.vertices.getAttribute(model::TEXCOORD0).data;
    const float step = 1.0f / float(kGrid - 1);
    static const std::uint32_t corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (std::uint32_t y = row0; y < row1; ++y) {
        for (std::uint32_t x = 0; x + 1 < kGrid; ++x) {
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

const std::vector<Mesh>& gridIn(std::uint32_t nodes) {
    static const auto split = [](std::uint32_t count) {
        std::vector<Mesh> out;
        for (std::uint32_t k = 0; k < count; ++k)
            out.push_back(gridRows(k * (kGrid - 1) / count, (k + 1) * (kGrid - 1) / count));
        return out;
    };
    static const std::vector<Mesh> one = split(1);
    static const std::vector<Mesh> hundred = split(100);
    return nodes == 1 ? one : hundred;
}

std::uint64_t bytesOf(const std::vector<Mesh>& meshes) {
    std::uint64_t n = 0;
    for (const Mesh& m : meshes) n += m.bytes();
    return n;
}

// A render-node builder holding a copy of one mesh, which its build hands
// over to its render node.
class MeshBuilder : public pykov::IRenderNode {
public:
    MeshBuilder(const Mesh& mesh, const model::MaterialPtr& material, const model::NodePtr& control)
        : m_mesh(mesh), m_node(model::createRenderNode(model::ClassRegistry::instance())) {
        m_node->setMaterial(material);
        m_node->setParent(0, control);
    }
    std::string build() override {
        m_node->addGeometry(std::move(m_mesh.vertices), std::move(m_mesh.indices));
        return {};
    }
    pykov::RenderNodeList getNodes() override { return {m_node}; }

private:
    Mesh m_mesh;
    model::RenderNodePtr m_node;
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
class OutputFile {
public:
    OutputFile() {
        char pattern[] = "/tmp/bench_model_saveXXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        m_path = pattern;
    }
    ~OutputFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& outputPath() {
    static const OutputFile file;
    return file.path();
}

std::uint64_t g_savedBytes = 0;  // of the last save, for the write baseline

// Every step of the save timed on its own; the iteration time is the whole
// save (steps and writer); the model's building is reported apart.
void BM_ModelSave(benchmark::State& state) {
    const std::vector<Mesh>& meshes = gridIn(static_cast<std::uint32_t>(state.range(0)));
    ko::TaskQueueManager::createInstance();
    const auto steps = pykov::Model::getSaveSteps();
    std::vector<double> stepMs(steps.size(), 0.0);
    double buildMs = 0.0, writeMs = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pykov::Model model;
        model::MaterialPtr material(new model::PropertiesSet());
        material->vertexFormat = gridFormat();
        std::vector<std::unique_ptr<MeshBuilder>> builders;
        for (const Mesh& m : meshes) {
            builders.push_back(std::make_unique<MeshBuilder>(m, material, model.getRootTransform()->getModelNode()));
            model.addRenderNode(builders.back().get());
        }
        buildMs += milliseconds(std::chrono::steady_clock::now() - start);

        double total = 0.0;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            start = std::chrono::steady_clock::now();
            const std::string problem = steps[i].run(*model.getModel());
            const double ms = milliseconds(std::chrono::steady_clock::now() - start);
            if (!problem.empty()) state.SkipWithError(problem.c_str());
            stepMs[i] += ms;
            total += ms;
        }
        start = std::chrono::steady_clock::now();
        model.getModel()->save(outputPath().c_str(), 10);
        const double ms = milliseconds(std::chrono::steady_clock::now() - start);
        writeMs += ms;
        state.SetIterationTime((total + ms) / 1e3);
    }
    ko::TaskQueueManager::destroyInstance();
    const double n = double(state.iterations());
    state.counters["build_ms"] = buildMs / n;
    for (std::size_t i = 0; i < steps.size(); ++i) state.counters[counterName(steps[i].name)] = stepMs[i] / n;
    state.counters["write_ms"] = writeMs / n;
    g_savedBytes = static_cast<std::uint64_t>(std::filesystem::file_size(outputPath()));
    state.counters["file_MB"] = double(g_savedBytes) / 1e6;
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytesOf(meshes)));
}
BENCHMARK(BM_ModelSave)->Arg(1)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Baseline: every byte of the model's input copied once.
void BM_MemcpyInput(benchmark::State& state) {
    const std::vector<Mesh>& meshes = gridIn(1);
    std::vector<char> out(bytesOf(meshes));
    for (auto _ : state) {
        char* dst = out.data();
        for (const Mesh& m : meshes) {
            for (const auto& entry : m.vertices) {
                const auto& d = entry.second.data;
                std::memcpy(dst, d.data(), d.size() * sizeof(float));
                dst += d.size() * sizeof(float);
            }
            std::memcpy(dst, m.indices.values.data(), m.indices.values.size() * sizeof(std::uint32_t));
            dst += m.indices.values.size() * sizeof(std::uint32_t);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytesOf(meshes)));
}
BENCHMARK(BM_MemcpyInput)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: as many bytes as the last save wrote, written to a file with
// plain writes.
void BM_PlainWrite(benchmark::State& state) {
    const std::vector<char> bytes(g_savedBytes ? g_savedBytes : bytesOf(gridIn(1)), 'k');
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
