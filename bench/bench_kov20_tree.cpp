// Model::save of a large transform tree in generation 20, at 20,000, 80,000
// and 320,000 nodes, against the generation-10 save of the same tree (the
// baseline, measured in the same run) and a memcpy of as many bytes as the
// generation-20 file holds.
//
// The shape, as a script builds it: nodes "n<i>" under the root in chains of
// 50 (each chain hangs from the root, each node from the one before it);
// every tenth node a visibility node with one argument, the others animation
// nodes with one position channel of 20 keys of varied values; a connector
// "c<k>" on the last node of each chain. bench/kov20_tree_save.py measures
// the same shape from Python.
//
// Counters: file_MB, the file's size; saving_MB, the peak resident memory
// during the save above what the process held before it; per_byte, saving
// over the file's bytes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "ko/TaskQueueManager.h"
#include "pykov/AnimationNode.h"
#include "pykov/Connector.h"
#include "pykov/Model.h"
#include "pykov/VisibilityNode.h"

namespace {

constexpr int kChain = 50;
constexpr int kKeys = 20;

struct Shape {
    pykov::Model model;
    std::vector<std::unique_ptr<pykov::Node>> nodes;
    std::vector<std::unique_ptr<pykov::Connector>> connectors;
};

std::unique_ptr<Shape> chains(std::int64_t count) {
    auto shape = std::make_unique<Shape>();
    pykov::Node* root = shape->model.getRootTransform();
    pykov::Node* below = root;
    for (std::int64_t i = 0; i < count; ++i) {
        if (i % kChain == 0) below = root;
        const std::string name = "n" + std::to_string(i);
        std::unique_ptr<pykov::Node> node;
        if (i % 10 == 9) {
            auto v = std::make_unique<pykov::VisibilityNode>(name.c_str());
            v->setArguments({{std::uint32_t(i % 7), {{0.0f, 1.0f}, {0.5f, 0.0f}}}});
            node = std::move(v);
        } else {
            auto a = std::make_unique<pykov::AnimationNode>(name.c_str());
            std::vector<pykov::Vec3KeyTuple> keys;
            for (int k = 0; k < kKeys; ++k) {
                const std::uint64_t h = (std::uint64_t(i) * 2654435761u + std::uint64_t(k) * 40503u) % 1000003u;
                keys.push_back({float(k * 0.05), {float(h * 0.001), float((h % 977) * 0.01 + k),
                                                  float(((h >> 3) % 101) * 0.1 - double(i) * 0.001)}});
            }
            a->setPositionAnimation({{std::uint32_t(i % 13), keys}});
            node = std::move(a);
        }
        below->addChild(node.get());
        below = node.get();
        shape->nodes.push_back(std::move(node));
        if (i % kChain == kChain - 1 || i == count - 1) {
            auto hub = std::make_unique<pykov::Connector>(("c" + std::to_string(i / kChain)).c_str());
            hub->setControlNode(below);
            shape->model.addConnector(hub.get());
            shape->connectors.push_back(std::move(hub));
        }
    }
    return shape;
}

std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The peak resident memory starts again from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::int64_t peakBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}

std::uint64_t g_file20 = 0;  // the size of the last generation-20 file, for the memcpy baseline

void saveLoop(benchmark::State& state, std::uint32_t version) {
    const auto shape = chains(state.range(0));
    const bench::OutputFile file("bench_kov20_tree");
    ko::TaskQueueManager::createInstance();
    std::int64_t saving = 0;
    for (auto _ : state) {
        const std::int64_t before = residentBytes();
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        const std::string problem = shape->model.save(file.path().c_str(), version);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        saving = std::max(saving, peakBytes() - before);
        if (!problem.empty()) state.SkipWithError(problem.c_str());
    }
    ko::TaskQueueManager::destroyInstance();
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(file.path()));
    if (version == 20) g_file20 = size;
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["saving_MB"] = double(saving) / 1e6;
    state.counters["per_byte"] = double(saving) / double(size);
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}

void BM_Kov20TreeSave(benchmark::State& state) { saveLoop(state, 20); }
void BM_Kov20TreeSaveGeneration10(benchmark::State& state) { saveLoop(state, 10); }

// Baseline: as many bytes as the last generation-20 file, copied once.
void BM_Kov20TreeMemcpy(benchmark::State& state) {
    const std::vector<char> from(g_file20 ? g_file20 : 1, 'k');
    std::vector<char> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * from.size()));
}

}  // namespace

// Each size: generation 20, generation 10, then the memcpy of the
// generation-20 file's bytes.
BENCHMARK(BM_Kov20TreeSave)->ArgName("nodes")->Arg(20000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kov20TreeSaveGeneration10)->ArgName("nodes")->Arg(20000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kov20TreeMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kov20TreeSave)->ArgName("nodes")->Arg(80000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kov20TreeSaveGeneration10)->ArgName("nodes")->Arg(80000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kov20TreeMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kov20TreeSave)->ArgName("nodes")->Arg(320000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kov20TreeSaveGeneration10)->ArgName("nodes")->Arg(320000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kov20TreeMemcpy)->Unit(benchmark::kMillisecond);
