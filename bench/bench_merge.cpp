// Merging many small render nodes that share one material, each under its own
// transform node (siblings under one parent), and collecting the materials of
// a large model.

#include <benchmark/benchmark.h>

#include "model/ClassRegistry.h"
#include "model/MergeRules.h"
#include "model/Node.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"

namespace {

constexpr int kNodes = 10000;
constexpr int kMaterials = 100;

model::Vertices triangle() {
    model::VertexFormat format;
    format[model::POSITION0] = 4;
    format[model::NORMAL0] = 3;
    model::Vertices v(format);
    v.getAttribute(model::POSITION0).data = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    v.getAttribute(model::NORMAL0).data = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    return v;
}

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
        benchmark::DoNotOptimize(root->materials.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_CollectMaterials)->Unit(benchmark::kMicrosecond);

}  // namespace
