// How the merging steps of the save grow with the number of render nodes, on
// shapes where nothing merges and on friendly shapes of the same node count
// where everything does:
//
//   colours     N nodes of the colour kind, one material name, each node its
//               own material object with its own colour;
//   one colour  the same with one colour (equal materials, all merged);
//   visibility  N nodes of one material, each under its own visibility node;
//   billboards  N nodes of one material, each under its own billboard node;
//   blending    N nodes of one material drawn with blending 1, on the root;
//   root        N nodes of one material on the root (all merged).
//
// Each size is run at N and 4N. A fresh model is built for every iteration
// (not timed). The iteration time is the two merging steps of the save: the
// equal materials, then the render-node merging, as processor time of the
// thread that runs them (both run on the calling thread; on a shared machine
// its wall time mostly measures the other processes). The whole chain of
// save steps and the writer (generation 10, into a file) then run on a fresh
// model and are reported as save_ms, in wall time. The task system runs on
// every processor, as after init().

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "OutputFile.h"
#include "Triangle.h"
#include "ko/TaskQueueManager.h"
#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/Node.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/utils/MergeEqualPropertiesSets.h"
#include "model/utils/MergeRenderNodes.h"
#include "pykov/Model.h"

namespace {

enum class Shape { Colours, OneColour, Visibility, Billboards, Blending, Root };

using bench::triangle;

// A material of the colour kind, named "paint", with the uniform "color".
model::MaterialPtr colourMaterial(const model::Vertices& v, float r, float g, float b) {
    model::MaterialPtr material(new model::PropertiesSet());
    v.getFormat(material->vertexFormat);
    material->name = "paint";
    material->setMaterialName("color_material");
    auto colour = model::createAs<model::Vec3fProperty>(model::ClassRegistry::instance(), "model::Property<osg::Vec3f>");
    colour->name = "color";
    colour->value.set(r, g, b);
    model::setProperty(material->getUniforms(), model::PropertyPtr(colour));
    return material;
}

// The tree node a render node of the shape hangs on: the root itself, or a
// new visibility (with one range) or billboard node under it.
model::NodePtr controlFor(Shape shape, const model::NodePtr& top, int n) {
    auto* registry = model::ClassRegistry::instance();
    if (shape == Shape::Visibility) {
        auto node = model::createAs<model::ArgVisibilityNode>(registry, "model::ArgVisibilityNode");
        model::VisibilityEntry entry;
        entry.argument = static_cast<std::uint32_t>(n % 100);
        entry.ranges.push_back({0.0, 1.0});
        node->setRanges({entry});
        top->insertChild(node, nullptr);
        return node;
    }
    if (shape == Shape::Billboards) {
        auto node = model::createAs<model::Node>(registry, "model::BillboardNode");
        top->insertChild(node, nullptr);
        return node;
    }
    return top;
}

model::ObjectPtr<model::RootNode> build(Shape shape, int nodes) {
    auto* registry = model::ClassRegistry::instance();
    auto root = model::createRootNode(registry);
    const model::Vertices v = triangle();
    model::Indices indices;
    indices.values = {0, 1, 2};
    model::NodePtr top = model::createNode(registry);
    root->setRoot(top);
    model::MaterialPtr shared = colourMaterial(v, 1, 0, 0);
    if (shape == Shape::Blending) shared->blending = 1;
    for (int n = 0; n < nodes; ++n) {
        model::MaterialPtr material = shared;
        if (shape == Shape::Colours)
            material = colourMaterial(v, float(n % 256) / 255.0f, float(n / 256 % 256) / 255.0f, 0.5f);
        else if (shape == Shape::OneColour)
            material = colourMaterial(v, 1, 0, 0);
        model::RenderNodePtr node = model::createRenderNode(registry);
        node->setName(("node" + std::to_string(n)).c_str());
        node->setMaterial(material);
        node->addGeometry(v, indices);
        node->setParent(0, controlFor(shape, top, n));
        root->addRenderNode(node);
    }
    return root;
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Processor time of the calling thread, in seconds.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The file the save writes, removed at exit.
const char* outputPath() {
    static const bench::OutputFile file("bench_merge_growth");
    return file.path().c_str();
}

void runShape(benchmark::State& state, Shape shape) {
    const int nodes = static_cast<int>(state.range(0));
    ko::TaskQueueManager::createInstance();
    double saveMs = 0.0;
    std::size_t left = 0;
    for (auto _ : state) {
        auto root = build(shape, nodes);
        const double begin = threadSeconds();
        model::utils::mergeEqualPropertiesSets(*root);
        model::utils::mergeRenderNodes(*root);
        state.SetIterationTime(threadSeconds() - begin);
        left = root->renderNodes.size();

        root = build(shape, nodes);
        const auto start = std::chrono::steady_clock::now();
        for (const pykov::SaveStep& step : pykov::Model::getSaveSteps()) {
            const std::string problem = step.run(*root);
            if (!problem.empty()) state.SkipWithError(problem.c_str());
        }
        root->save(outputPath(), 10);
        saveMs += milliseconds(std::chrono::steady_clock::now() - start);
    }
    ko::TaskQueueManager::destroyInstance();
    state.counters["nodes_left"] = double(left);
    state.counters["save_ms"] = saveMs / double(state.iterations());
}

void BM_Colours(benchmark::State& state) { runShape(state, Shape::Colours); }
void BM_OneColour(benchmark::State& state) { runShape(state, Shape::OneColour); }
void BM_Visibility(benchmark::State& state) { runShape(state, Shape::Visibility); }
void BM_Billboards(benchmark::State& state) { runShape(state, Shape::Billboards); }
void BM_Blending(benchmark::State& state) { runShape(state, Shape::Blending); }
void BM_Root(benchmark::State& state) { runShape(state, Shape::Root); }

BENCHMARK(BM_Colours)->ArgName("nodes")->Arg(2000)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneColour)->ArgName("nodes")->Arg(2000)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Visibility)->ArgName("nodes")->Arg(4000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Billboards)->ArgName("nodes")->Arg(4000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blending)->ArgName("nodes")->Arg(8000)->Arg(32000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Root)
    ->ArgName("nodes")
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Arg(32000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
