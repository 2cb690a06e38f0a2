// The render-node merging pass of the save on 20,000 small render nodes
// (two triangles each) under sibling transform nodes, using eight material
// objects of which each pair is equal (four distinct materials), against a
// memcpy of the nodes' geometry measured in the same run; and on 5,000 and
// 80,000 nodes, to show how the time grows with the node count.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/ClassRegistry.h"
#include "model/Node.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/utils/MergeRenderNodes.h"

namespace {

constexpr int kMaterials = 8;

model::Vertices quad() {
    model::VertexFormat format;
    format[model::POSITION0] = 4;
    format[model::NORMAL0] = 3;
    format[model::TEXCOORD0] = 2;
    model::Vertices v(format);
    v.getAttribute(model::POSITION0).data = {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0};
    v.getAttribute(model::NORMAL0).data = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    v.getAttribute(model::TEXCOORD0).data = {0, 0, 1, 0, 1, 1, 0, 1};
    return v;
}

class Model {
public:
    explicit Model(int nodes) {
        auto* registry = model::ClassRegistry::instance();
        const model::Vertices v = quad();
        model::Indices indices;
        indices.values = {0, 1, 2, 0, 2, 3};
        std::vector<model::MaterialPtr> materials;
        for (int m = 0; m < kMaterials; ++m) {
            model::MaterialPtr material(new model::PropertiesSet());
            v.getFormat(material->vertexFormat);
            material->name = std::to_string(m / 2).c_str();
            materials.push_back(material);
        }
        model::NodePtr top = model::createNode(registry);
        m_root->setRoot(top);
        for (int n = 0; n < nodes; ++n) {
            auto transform = model::createAs<model::Node>(registry, "model::TransformNode");
            top->insertChild(transform, nullptr);
            model::RenderNodePtr node = model::createRenderNode(registry);
            node->setMaterial(materials[n % kMaterials]);
            node->addGeometry(v, indices);
            node->setParent(0, transform);
            m_root->addRenderNode(node);
        }
    }
    model::RootNode& root() { return *m_root; }

private:
    model::ObjectPtr<model::RootNode> m_root = model::createRootNode(model::ClassRegistry::instance());
};

std::uint64_t geometryBytes(model::RootNode& root) {
    std::uint64_t n = 0;
    for (const auto& node : root.renderNodes) {
        const auto& mesh = static_cast<const model::RenderNode&>(*node);
        for (const auto& entry : mesh.getVertices()) n += entry.second.data.size() * sizeof(float);
        n += mesh.getIndices().values.size() * sizeof(std::uint32_t);
    }
    return n;
}

// The baseline: every node's vertices and indices copied once.
void BM_MemcpyNodeGeometry(benchmark::State& state) {
    Model model(20000);
    std::vector<char> out(geometryBytes(model.root()));
    for (auto _ : state) {
        char* dst = out.data();
        for (const auto& node : model.root().renderNodes) {
            const auto& mesh = static_cast<const model::RenderNode&>(*node);
            for (const auto& entry : mesh.getVertices()) {
                const auto& d = entry.second.data;
                std::memcpy(dst, d.data(), d.size() * sizeof(float));
                dst += d.size() * sizeof(float);
            }
            const auto& i = mesh.getIndices().values;
            std::memcpy(dst, i.data(), i.size() * sizeof(std::uint32_t));
            dst += i.size() * sizeof(std::uint32_t);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * out.size()));
}
BENCHMARK(BM_MemcpyNodeGeometry)->Unit(benchmark::kMillisecond);

void BM_MergeRenderNodes(benchmark::State& state) {
    std::size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<Model>(int(state.range(0)));
        state.ResumeTiming();
        model::utils::mergeRenderNodes(model->root());
        state.PauseTiming();
        left = model->root().renderNodes.size();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["nodes_left"] = double(left);
}
BENCHMARK(BM_MergeRenderNodes)->Arg(20000)->Arg(5000)->Arg(80000)->ArgName("nodes")->Unit(benchmark::kMillisecond);

// Beside the pass, at each size: building the same model and dropping it,
// which touches every node and its memory about as often as the pass does.
void BM_BuildAndDropModel(benchmark::State& state) {
    for (auto _ : state) {
        auto model = std::make_unique<Model>(int(state.range(0)));
        benchmark::DoNotOptimize(model.get());
        model.reset();
    }
}
BENCHMARK(BM_BuildAndDropModel)->Arg(20000)->Arg(5000)->Arg(80000)->ArgName("nodes")->Unit(benchmark::kMillisecond);

}  // namespace
