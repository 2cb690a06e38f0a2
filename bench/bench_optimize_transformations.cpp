// The transform-tree pass on large models: as many tree nodes as render
// nodes, in groups of a moved transform, a plain node, an identity transform
// and a key-less animation node, each with a render node linked to it, every
// group hung below a node of an earlier group. Beside it, in the same run:
// building the model alone, a memcpy of the model's vertex data, and the
// link questions the pass asks once per tree node, answered by the walk over
// every leaf link and by the link index.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "Triangle.h"
#include "model/ArgAnimationNode.h"
#include "model/ClassRegistry.h"
#include "model/LeafLinkIndex.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/TransformNode.h"
#include "model/utils/OptimizeTransformations.h"

namespace {

struct LargeModel {
    model::ObjectPtr<model::RootNode> root = model::createRootNode(model::ClassRegistry::instance());
    ko::vector<model::NodePtr> nodes;

    // About `count` tree nodes and `count` render nodes.
    explicit LargeModel(int count) {
        auto* registry = model::ClassRegistry::instance();
        const model::Vertices v = bench::triangle();
        model::Indices triangle;
        triangle.values = {0, 1, 2};
        model::MaterialPtr material(new model::PropertiesSet());
        v.getFormat(material->vertexFormat);

        model::NodePtr top = model::createNode(registry);
        root->setRoot(top);
        nodes.push_back(top);
        std::mt19937 random(7);
        const auto link = [&](const model::NodePtr& control) {
            model::RenderNodePtr node = model::createRenderNode(registry);
            node->setMaterial(material);
            node->addGeometry(v, triangle);
            node->setParent(0, control);
            root->addRenderNode(node);
        };
        for (int group = 0; group < count / 4; ++group) {
            model::NodePtr parent = nodes[std::uniform_int_distribution<std::size_t>(0, nodes.size() - 1)(random)];
            auto moved = model::createAs<model::TransformNode>(registry, "model::TransformNode");
            moved->matrix = osg::Matrixd::translate(group % 7, 1, 2) * osg::Matrixd::rotate(0.1 * group, osg::Vec3d(0, 0, 1));
            auto plain = model::createNode(registry);
            auto identity = model::createAs<model::TransformNode>(registry, "model::TransformNode");
            auto still = model::createAs<model::ArgAnimationNode>(registry, "model::ArgAnimationNode");
            still->position.set(0, 0, 1);
            parent->insertChild(moved, nullptr);
            moved->insertChild(plain, nullptr);
            plain->insertChild(identity, nullptr);
            identity->insertChild(still, nullptr);
            for (const model::NodePtr& n : {model::NodePtr(moved), plain, model::NodePtr(identity), model::NodePtr(still)}) {
                link(n);
                nodes.push_back(n);
            }
        }
    }
};

void BM_OptimizeTransformations(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            LargeModel model(static_cast<int>(state.range(0)));
            model.nodes.clear();
            state.ResumeTiming();
            model::optimizeTransformations(model.root.get());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OptimizeTransformations)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Building (and destroying) the model the pass works on.
void BM_BuildModel(benchmark::State& state) {
    for (auto _ : state) {
        LargeModel model(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(model.root.get());
    }
}
BENCHMARK(BM_BuildModel)->Arg(20000)->Unit(benchmark::kMillisecond);

// Copying the vertex data of every render node of the model, one memcpy each.
void BM_MemcpyVertexData(benchmark::State& state) {
    LargeModel model(static_cast<int>(state.range(0)));
    ko::vector<float> out(model.root->renderNodes.size() * 21);
    for (auto _ : state) {
        float* to = out.data();
        for (const auto& node : model.root->renderNodes) {
            for (const auto& [semantic, attribute] : static_cast<const model::RenderNode&>(*node).getVertices()) {
                std::memcpy(to, attribute.data.data(), attribute.data.size() * sizeof(float));
                to += attribute.data.size();
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyVertexData)->Arg(20000)->Unit(benchmark::kMillisecond);

// One "is any leaf linked here" question per tree node, by the walk over every leaf link.
void BM_IsLinkedByWalk(benchmark::State& state) {
    LargeModel model(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int linked = 0;
        for (const model::NodePtr& n : model.nodes) linked += model.root->isLinked(n.get());
        benchmark::DoNotOptimize(linked);
    }
}
BENCHMARK(BM_IsLinkedByWalk)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same questions through the link index, the index built included.
void BM_IsLinkedByIndex(benchmark::State& state) {
    LargeModel model(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        model::LeafLinkIndex index(*model.root);
        int linked = 0;
        for (const model::NodePtr& n : model.nodes) linked += index.isLinked(n.get());
        benchmark::DoNotOptimize(linked);
    }
}
BENCHMARK(BM_IsLinkedByIndex)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
