// Merging many small render nodes that share one material, each under its own
// transform node (siblings under one parent), and collecting the materials of
// a large model; and merging the 100 nodes of a large mesh (the 1000 x 1000
// grid of the save benchmarks, 5,988,006 vertices) against a memcpy of the
// merged data measured in the same run, into a buffer made for it (as the
// merge makes its own) and into one already made.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "GridMesh.h"
#include "Triangle.h"

#include "model/ClassRegistry.h"
#include "model/MergeRules.h"
#include "model/Node.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"

namespace {

constexpr int kNodes = 10000;
constexpr int kMaterials = 100;

using bench::triangle;

// A model whose render nodes hang from sibling transform nodes and share one material.
struct SiblingModel {
    model::ObjectPtr<model::RootNode> root = model::createRootNode(model::ClassRegistry::instance());
    ko::vector<model::RenderNodePtr> nodes;

    SiblingModel() {
        auto* registry = model::ClassRegistry::instance();
        model::NodePtr top = model::createNode(registry);
        root->setRoot(top);
        const model::Vertices v = triangle();
        model::Indices i;
        i.values = {0, 1, 2};
        model::MaterialPtr material(new model::PropertiesSet());
        v.getFormat(material->vertexFormat);
        for (int n = 0; n < kNodes; ++n) {
            auto transform = model::createAs<model::Node>(registry, "model::TransformNode");
            top->insertChild(transform, nullptr);
            model::RenderNodePtr node = model::createRenderNode(registry);
            node->setMaterial(material);
            node->addGeometry(v, i);
            node->setParent(0, transform);
            root->addRenderNode(node);
            nodes.push_back(node);
        }
    }
};

// The grouping test of the merging pass against the group's first node.
void BM_CanMergeWithSiblings(benchmark::State& state) {
    SiblingModel model;
    for (auto _ : state) {
        model::MergeStats stats;
        int accepted = 0;
        for (int n = 1; n < kNodes; ++n) accepted += model.nodes.front()->canMergeWith(*model.nodes[n], stats);
        benchmark::DoNotOptimize(accepted);
    }
    state.SetItemsProcessed(state.iterations() * (kNodes - 1));
}
BENCHMARK(BM_CanMergeWithSiblings)->Unit(benchmark::kMillisecond);

void BM_MergeSiblings(benchmark::State& state) {
    SiblingModel model;
    for (auto _ : state) {
        model::RenderNodePtr merged = model::RenderNode::merge(model.nodes);
        benchmark::DoNotOptimize(merged.get());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_MergeSiblings)->Unit(benchmark::kMillisecond);

void BM_CollectMaterials(benchmark::State& state) {
    auto root = model::createRootNode(model::ClassRegistry::instance());
    ko::vector<model::MaterialPtr> materials;
    for (int m = 0; m < kMaterials; ++m) materials.emplace_back(new model::PropertiesSet());
    for (int n = 0; n < kNodes; ++n) {
        model::RenderNodePtr node = model::createRenderNode(model::ClassRegistry::instance());
        node->setMaterial(materials[(n * 37) % kMaterials]);
        root->addRenderNode(node);
    }
    for (auto _ : state) {
        root->collectMaterials();
        benchmark::DoNotOptimize(root->materials().data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_CollectMaterials)->Unit(benchmark::kMicrosecond);

// The 100 nodes of the grid, each on its own link under one parent.
struct GridModel {
    std::vector<model::RenderNodePtr> nodes;
    std::uint64_t bytes = 0;

    GridModel() {
        auto* registry = model::ClassRegistry::instance();
        model::NodePtr top = model::createNode(registry);
        model::MaterialPtr material(new model::PropertiesSet());
        material->vertexFormat = benchgrid::gridFormat();
        const std::vector<benchgrid::Mesh> meshes = benchgrid::grid(1000, 100);
        bytes = benchgrid::bytesOf(meshes);
        for (const benchgrid::Mesh& mesh : meshes) {
            auto transform = model::createAs<model::Node>(registry, "model::TransformNode");
            top->insertChild(transform, nullptr);
            model::RenderNodePtr node = model::createRenderNode(registry);
            node->setMaterial(material);
            node->addGeometry(mesh.vertices, mesh.indices);
            node->setParent(0, transform);
            nodes.push_back(node);
        }
    }
    static const GridModel& instance() {
        static const GridModel model;
        return model;
    }
};

void BM_MergeGrid100(benchmark::State& state) {
    const GridModel& model = GridModel::instance();
    const ko::vector<model::RenderNodePtr> nodes(model.nodes.begin(), model.nodes.end());
    for (auto _ : state) {
        model::RenderNodePtr merged = model::RenderNode::merge(nodes);
        benchmark::DoNotOptimize(merged.get());
        state.PauseTiming();
        merged = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * model.bytes));
}
BENCHMARK(BM_MergeGrid100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The merged data copied once into one buffer, made for each copy (its
// memory first touched by the copy) or made once.
void memcpyGrid100(benchmark::State& state, bool fresh) {
    const GridModel& model = GridModel::instance();
    std::unique_ptr<char[]> kept(fresh ? nullptr : new char[model.bytes]);
    if (kept) std::memset(kept.get(), 0, model.bytes);
    for (auto _ : state) {
        std::unique_ptr<char[]> made(fresh ? new char[model.bytes] : nullptr);
        char* out = fresh ? made.get() : kept.get();
        for (const model::RenderNodePtr& node : model.nodes) {
            for (const auto& entry : node->getVertices()) {
                const auto& d = entry.second.data;
                std::memcpy(out, d.data(), d.size() * sizeof(float));
                out += d.size() * sizeof(float);
            }
            const auto& values = node->getIndices().values;
            std::memcpy(out, values.data(), values.size() * sizeof(std::uint32_t));
            out += values.size() * sizeof(std::uint32_t);
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        made.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * model.bytes));
}
void BM_MemcpyGrid100Fresh(benchmark::State& state) { memcpyGrid100(state, true); }
void BM_MemcpyGrid100(benchmark::State& state) { memcpyGrid100(state, false); }
BENCHMARK(BM_MemcpyGrid100Fresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyGrid100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
