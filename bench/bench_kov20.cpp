// Saving models to disk: generation 20 with a large transform tree and many
// animation keys, generation 10 with one large mesh. Bytes per second are
// those of the file written.
//
// The whole save of a script's model (pykov::Model::save: the copy, the
// passes and the writer) of chains of animation and visibility nodes with
// connectors, at 20,000, 80,000 and 320,000 nodes, in generation 20 and, as
// the baseline, in generation 10; with the peak resident memory the save
// adds (saving_MB, and per_byte of the generation-20 file).
//
// The baseline, in the same run: the bytes of each save written with plain
// write(2) calls to a file in the same directory, without (sync:0) and with
// (sync:1) the flushes to the device that a save makes (the file before it
// is named, the directory after). What a save pays for durability is the
// difference between the two.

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

#include "OutputFile.h"
#include "ResidentMemory.h"
#include "ko/TaskQueueManager.h"
#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/io/ClassWriterFactory.h"
#include "model/io/IClassWriter.h"
#include "pykov/AnimationNode.h"
#include "pykov/Connector.h"
#include "pykov/Model.h"
#include "pykov/VisibilityNode.h"

namespace {

constexpr int kNodes = 10000;
constexpr int kKeysPerNode = 10;  // 10^5 keys in all
constexpr std::uint64_t kVertices = 1000000;

std::string benchPath(const char* name) {
    return "/tmp/" + std::string(name) + "-" + std::to_string(::getpid()) + ".kov";
}

// A tree of `count` nodes (10^4 by default), each attached to an earlier one:
// animation nodes with one position channel of ten keys, every tenth a
// visibility node.
model::ObjectPtr<model::RootNode> bigTree(int count = kNodes) {
    auto* registry = model::ClassRegistry::instance();
    auto root = model::createRootNode(registry);
    ko::vector<model::NodePtr> nodes;
    std::uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        const std::string name = "node" + std::to_string(i);
        model::NodePtr node;
        if (i % 10 == 9) {
            auto v = model::createAs<model::ArgVisibilityNode>(registry, "model::ArgVisibilityNode");
            ko::vector<model::VisibilityEntry> entries(1);
            entries[0].argument = i % 7;
            entries[0].ranges.push_back({0.0, 0.5});
            v->setRanges(entries);
            node = v;
        } else {
            auto a = model::createAs<model::ArgAnimationNode>(registry, "model::ArgAnimationNode");
            model::PositionChannel channel;
            channel.argument = i % 13;
            for (int k = 0; k < kKeysPerNode; ++k)
                channel.keys.push_back({k * 0.1, osg::Vec3d(i, k, i * 0.5 + k)});
            a->setPositionChannels({channel});
            node = a;
        }
        node->setName(name.c_str());
        if (nodes.empty()) {
            root->setRoot(node);
        } else {
            seed = seed * 1664525u + 1013904223u;
            nodes[(seed >> 8) % nodes.size()]->insertChild(node, nullptr);
        }
        nodes.push_back(node);
    }
    return root;
}

model::ObjectPtr<model::RootNode> bigMesh() {
    auto* registry = model::ClassRegistry::instance();
    auto root = model::createRootNode(registry);
    model::NodePtr top = model::createNode(registry);
    top->setName("root");
    root->setRoot(top);
    model::MaterialPtr material(new model::PropertiesSet());
    material->vertexFormat[model::POSITION0] = 3;
    material->vertexFormat[model::NORMAL0] = 3;
    material->vertexFormat[model::TEXCOORD0] = 2;
    model::Vertices vertices(material->vertexFormat);
    for (auto& [id, attr] : vertices) {
        ko::vector<float>& data = attr.data.edit();
        data.resize(kVertices * attr.components);
        for (std::uint64_t i = 0; i < data.size(); ++i) data[i] = float((i * 7919) % 1000) * 0.001f;
    }
    model::Indices indices;
    indices.type = model::PRIMITIVE_TRIANGLE_LIST;
    for (std::uint32_t i = 0; i + 2 < kVertices; i += 3) indices.values.insert(indices.values.end(), {i, i + 1, i + 2});
    auto mesh = model::createAs<model::RenderNode>(registry, "model::RenderNode");
    mesh->setName("mesh");
    mesh->setMaterial(material);
    mesh->addGeometry(vertices, indices);
    mesh->setParent(0, top);
    root->addRenderNode(mesh);
    return root;
}

void saveLoop(benchmark::State& state, model::RootNode& root, std::uint16_t version, const char* name) {
    if (!model::createClassWriter(version)) {
        state.SkipWithError("no writer for this version");
        return;
    }
    const std::string path = benchPath(name);
    for (auto _ : state) root.save(path.c_str(), version);
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        state.SetBytesProcessed(state.iterations() * std::ftell(f));
        std::fclose(f);
    }
    std::remove(path.c_str());
}

void BM_SaveGeneration20Tree(benchmark::State& state) {
    const auto root = bigTree(static_cast<int>(state.range(0)));
    saveLoop(state, *root, 20, "bench_kov20");
}
BENCHMARK(BM_SaveGeneration20Tree)->ArgName("nodes")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveGeneration10Mesh(benchmark::State& state) {
    const auto root = bigMesh();
    saveLoop(state, *root, 10, "bench_kov10");
}
BENCHMARK(BM_SaveGeneration10Mesh)->Unit(benchmark::kMillisecond);

// The bytes a save of the model writes.
ko::vector<char> fileBytes(const model::RootNode& root, std::uint16_t version) {
    ko::vector<char> bytes;
    if (auto writer = model::createClassWriter(version)) writer->write(root, bytes);
    return bytes;
}

void writeLoop(benchmark::State& state, const ko::vector<char>& bytes, const char* name) {
    if (bytes.empty()) {
        state.SkipWithError("no writer for this version");
        return;
    }
    const bool sync = state.range(0) != 0;
    const std::string path = benchPath(name);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (sync) (void)!::fsync(fd);
        ::close(fd);
        if (sync) {
            const int dir = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            (void)!::fsync(dir);
            ::close(dir);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    std::remove(path.c_str());
}

void BM_WriteGeneration20TreeBytes(benchmark::State& state) {
    static const ko::vector<char> bytes = fileBytes(*bigTree(), 20);
    writeLoop(state, bytes, "bench_write20");
}
BENCHMARK(BM_WriteGeneration20TreeBytes)->ArgName("sync")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WriteGeneration10MeshBytes(benchmark::State& state) {
    static const ko::vector<char> bytes = fileBytes(*bigMesh(), 10);
    writeLoop(state, bytes, "bench_write10");
}
BENCHMARK(BM_WriteGeneration10MeshBytes)->ArgName("sync")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A script's model: chains of animation and visibility nodes with connectors.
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

std::uint64_t g_file20 = 0;  // the size of the last generation-20 file, for the memcpy baseline

void scriptSaveLoop(benchmark::State& state, std::uint32_t version) {
    const auto shape = chains(state.range(0));
    const bench::OutputFile file("bench_kov20_chains");
    ko::TaskQueueManager::createInstance();
    std::uint64_t saving = 0;
    for (auto _ : state) {
        bench::resetPeak();
        const std::uint64_t before = bench::residentBytes();
        const auto start = std::chrono::steady_clock::now();
        const std::string problem = shape->model.save(file.path().c_str(), version);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const std::uint64_t peak = bench::peakResidentBytes();
        saving = std::max(saving, peak > before ? peak - before : 0);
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

void BM_ScriptSaveChains(benchmark::State& state) { scriptSaveLoop(state, 20); }
void BM_ScriptSaveChainsGeneration10(benchmark::State& state) { scriptSaveLoop(state, 10); }

// Baseline: as many bytes as the last generation-20 file, copied once (the
// argument names the size whose file it is).
void BM_ScriptSaveChainsMemcpy(benchmark::State& state) {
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
BENCHMARK(BM_ScriptSaveChains)->ArgName("nodes")->Arg(20000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSaveChainsGeneration10)->ArgName("nodes")->Arg(20000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSaveChainsMemcpy)->ArgName("nodes")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSaveChains)->ArgName("nodes")->Arg(80000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSaveChainsGeneration10)->ArgName("nodes")->Arg(80000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSaveChainsMemcpy)->ArgName("nodes")->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSaveChains)->ArgName("nodes")->Arg(320000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSaveChainsGeneration10)->ArgName("nodes")->Arg(320000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSaveChainsMemcpy)->ArgName("nodes")->Arg(320000)->Unit(benchmark::kMillisecond);
