// Shapes whose cost must grow about as fast as their size, each at N and 4N
// (time(4N) / time(N) stays near 4 when it does), most also at 16N, where
// both sizes are past the caches:
// - the transform-tree pass on a chain of N unlinked bones under the root;
// - the generation-20 writer (into memory) on a tree of N animation nodes
//   with ten position keys each;
// - N connectors, and N omni lights, added to one model;
// - N float properties of different names set on one connector;
// - setting an animation track of N position keys (sorting and reduction
//   with the animation tolerance) where every key is kept;
// - Model::save in generation 10 (the save chain and the writer, into a
//   file) of N colour nodes of one triangle each, each its own colour, all of
//   one material name, on the root transform: N distinct materials, nothing
//   merges.
// Baseline in the same run: a memcpy of 64 bytes per item, at the same counts
// (its own ratios show what the caches alone do to a size four times larger).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "ResidentMemory.h"
#include "ko/TaskQueueManager.h"
#include "model/ArgAnimationNode.h"
#include "model/ClassRegistry.h"
#include "model/RootNode.h"
#include "model/io/ClassWriterFactory.h"
#include "model/utils/OptimizeTransformations.h"
#include "pykov/ColorNode.h"
#include "pykov/Connector.h"
#include "pykov/KeyTracks.h"
#include "pykov/Model.h"
#include "pykov/OmniLight.h"

namespace {

// A model whose tree is a plain root with a chain of count bones below it,
// none linked to a leaf.
model::ObjectPtr<model::RootNode> boneChain(std::int64_t count) {
    auto* registry = model::ClassRegistry::instance();
    auto root = model::createRootNode(registry);
    model::NodePtr below = model::createNode(registry);
    below->setName("root");
    root->setRoot(below);
    for (std::int64_t i = 0; i < count; ++i) {
        model::NodePtr bone = model::createAs<model::Node>(registry, "model::Bone");
        bone->setName("bone");
        below->insertChild(bone, nullptr);
        below = bone;
    }
    return root;
}

void BM_DeadEndChain(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto root = boneChain(state.range(0));
            state.ResumeTiming();
            model::optimizeTransformations(root.get());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeadEndChain)->ArgName("bones")->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

// count animation nodes named "node<i>", each with ten position keys, each
// hung below a pseudo-random earlier one.
model::ObjectPtr<model::RootNode> animationTree(std::int64_t count) {
    auto* registry = model::ClassRegistry::instance();
    auto root = model::createRootNode(registry);
    ko::vector<model::NodePtr> nodes;
    std::uint32_t seed = 12345;
    for (std::int64_t i = 0; i < count; ++i) {
        auto a = model::createAs<model::ArgAnimationNode>(registry, "model::ArgAnimationNode");
        model::PositionChannel channel;
        channel.argument = static_cast<std::uint32_t>(i % 13);
        for (int k = 0; k < 10; ++k) channel.keys.push_back({k * 0.1, osg::Vec3d(double(i), k, i * 0.5 + k)});
        a->setPositionChannels({channel});
        a->setName(("node" + std::to_string(i)).c_str());
        if (nodes.empty()) {
            root->setRoot(a);
        } else {
            seed = seed * 1664525u + 1013904223u;
            nodes[(seed >> 8) % nodes.size()]->insertChild(a, nullptr);
        }
        nodes.push_back(a);
    }
    return root;
}

void BM_Generation20Tree(benchmark::State& state) {
    const auto root = animationTree(state.range(0));
    ko::vector<char> bytes;
    for (auto _ : state) {
        model::createClassWriter(20)->write(*root, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Generation20Tree)->ArgName("nodes")->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

template <class Item, class Add>
void addLoop(benchmark::State& state, Add add) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto model = std::make_unique<pykov::Model>();
            std::vector<std::unique_ptr<Item>> items;
            for (std::int64_t i = 0; i < state.range(0); ++i) items.push_back(std::make_unique<Item>("item"));
            state.ResumeTiming();
            for (const auto& item : items) add(*model, item.get());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AddConnectors(benchmark::State& state) {
    addLoop<pykov::Connector>(state, [](pykov::Model& m, pykov::Connector* c) { m.addConnector(c); });
}
BENCHMARK(BM_AddConnectors)->ArgName("connectors")->Arg(50000)->Arg(200000)->Arg(800000)->Unit(benchmark::kMillisecond);

void BM_AddLights(benchmark::State& state) {
    addLoop<pykov::OmniLight>(state, [](pykov::Model& m, pykov::OmniLight* l) { m.addLight(l); });
}
BENCHMARK(BM_AddLights)->ArgName("lights")->Arg(50000)->Arg(200000)->Arg(800000)->Unit(benchmark::kMillisecond);

void BM_ConnectorProperties(benchmark::State& state) {
    std::vector<std::string> names;
    for (std::int64_t i = 0; i < state.range(0); ++i) names.push_back("property" + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        {
            pykov::Connector connector("c");
            state.ResumeTiming();
            for (const std::string& name : names) connector.setPropertyFloat(name.c_str(), 1.0f);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConnectorProperties)->ArgName("properties")->Arg(20000)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);

void BM_AnimationTrack(benchmark::State& state) {
    ko::vector<pykov::Vec3dKey> keys;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const double t = double(i);
        keys.push_back({t, osg::Vec3d(std::sin(t), std::cos(t * 0.7), 0.001 * t)});
    }
    ko::vector<pykov::Vec3dKey> track;
    for (auto _ : state) {
        pykov::sortVec3dKeys(track, keys, pykov::kAnimationTolerance, true);
        benchmark::DoNotOptimize(track.data());
    }
    state.counters["kept"] = static_cast<double>(track.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimationTrack)->ArgName("keys")->Arg(50000)->Arg(200000)->Arg(800000)->Unit(benchmark::kMillisecond);

// count colour nodes "n<i>" with the material name "paint", each one
// triangle hung on the root transform and its own colour, added to model.
std::vector<std::unique_ptr<pykov::ColorNode>> addColourNodes(pykov::Model& model, std::int64_t count) {
    std::vector<std::unique_ptr<pykov::ColorNode>> nodes;
    for (std::int64_t i = 0; i < count; ++i) {
        auto node = std::make_unique<pykov::ColorNode>(("n" + std::to_string(i)).c_str(), "paint");
        node->setPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
        node->setNormals({0, 0, 1, 0, 0, 1, 0, 0, 1});
        node->setIndices({0, 1, 2});
        node->setColor(float(i % 256) / 255.0f, float(i / 256 % 256) / 255.0f, float(i / 65536) / 255.0f);
        node->setControlNode(model.getRootTransform());
        if (!model.addRenderNode(node.get()).empty()) return {};
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// The model is built once: a save leaves it as it was. Three saves at every
// size (one save of the larger sizes varies by a quarter on a shared
// machine). The task system runs on every processor, as after init(). Counters: file_MB, and peak_MB, the
// largest growth of the resident memory during one save.
void BM_ColourNodesSave(benchmark::State& state) {
    static const bench::OutputFile file("bench_growth_colours");
    ko::TaskQueueManager::createInstance();
    std::uint64_t peak = 0;
    {
        pykov::Model model;
        const auto nodes = addColourNodes(model, state.range(0));
        if (nodes.empty()) state.SkipWithError("a colour node was refused");
        for (auto _ : state) {
            state.PauseTiming();
            bench::resetPeak();
            const std::uint64_t before = bench::residentBytes();
            state.ResumeTiming();
            const std::string problem = model.save(file.path().c_str(), 10);
            state.PauseTiming();
            if (!problem.empty()) state.SkipWithError(problem.c_str());
            const std::uint64_t top = bench::peakResidentBytes();
            peak = std::max(peak, top > before ? top - before : 0);
            state.ResumeTiming();
        }
    }
    ko::TaskQueueManager::destroyInstance();
    state.counters["file_MB"] = double(std::filesystem::file_size(file.path())) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ColourNodesSave)
    ->ArgName("nodes")
    ->Arg(16000)
    ->Arg(64000)
    ->Arg(256000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Baseline: 64 bytes per item copied with one memcpy.
void BM_MemcpyBaseline(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0)) * 64;
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemcpyBaseline)
    ->ArgName("items")
    ->Arg(16000)
    ->Arg(20000)
    ->Arg(50000)
    ->Arg(64000)
    ->Arg(80000)
    ->Arg(200000)
    ->Arg(256000)
    ->Arg(320000)
    ->Arg(800000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
