// Writing whole models as generation-10 files in memory:
// - 10^6 vertices (position, normal, one texture-coordinate set) in 100
//   render nodes under one transform, one material each of ten;
// - 10^4 transforms below one root, each with a distinctly named property
//   and a small render node of its own (string pool and tree costs).
// Bytes per second count the bytes of the written file.

#include <benchmark/benchmark.h>

#include <string>

#include "model/ClassRegistry.h"
#include "model/Node.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/TransformNode.h"
#include "model/io/kov10/ClassWriter10.h"

namespace {

// Creates an object of the named class through the shared class registry, typed as T.
template <class T>
model::ObjectPtr<T> make(const char* className) {
    return model::createAs<T>(model::ClassRegistry::instance(), className);
}

// Three position, three normal and two texture floats a vertex, 32 bytes; the render nodes'
// geometry and the materials in both benchmarks take this format.
model::VertexFormat meshFormat() {
    model::VertexFormat f;
    f[model::POSITION0] = 3;
    f[model::NORMAL0] = 3;
    f[model::TEXCOORD0] = 2;
    return f;
}

// A triangle list over n vertices (n a multiple of 3).
void mesh(std::uint64_t n, model::Vertices& v, model::Indices& i) {
    // The format is set first, so that the loop below walks each of its three attributes.
    v.setFormat(meshFormat());
    for (auto& [id, attr] : v) {
        ko::vector<float>& data = attr.data.edit();
        // Each attribute gets n times its component count; for n = 3 that is 9 position, 9 normal
        // and 6 texture floats.
        data.resize(n * attr.components);
        // The values repeat every 977 floats, from 0 to 9.76, so the data is not all one value.
        for (std::uint64_t k = 0; k < data.size(); ++k) data[k] = static_cast<float>(k % 977) * 0.01f;
    }
    i.type = model::PRIMITIVE_TRIANGLE_LIST;
    ko::vector<std::uint32_t>& values = i.values.edit();
    values.resize(n);
    // Each vertex is indexed once, in order.
    for (std::uint64_t k = 0; k < n; ++k) values[k] = static_cast<std::uint32_t>(k);
}

model::ObjectPtr<model::RenderNode> renderNode(const model::MaterialPtr& material, const model::NodePtr& control,
                                               std::uint64_t vertices) {
    auto r = make<model::RenderNode>("model::RenderNode");
    model::Vertices v;
    model::Indices i;
    mesh(vertices, v, i);
    r->setMaterial(material);
    r->setGeometry(v, i, {{control, -1, {}}});
    return r;
}

// Each iteration makes a new writer and a new output vector, so no buffer is reused between writes
// and every write pays its own allocation.
void run(benchmark::State& state, model::RootNode& root) {
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        model::ClassWriter10 writer;
        ko::vector<char> out;
        writer.write(root, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // file_MB is the mean file size per iteration: for example, three writes of 10 MB sum to 30e6
    // bytes, and 30e6 / 3 / 1e6 gives 10.
    state.counters["file_MB"] = static_cast<double>(bytes) / state.iterations() / 1e6;
}

void BM_LargeMeshes(benchmark::State& state) {
    auto root = make<model::RootNode>("model::RootNode");
    auto top = make<model::TransformNode>("model::TransformNode");
    root->setRoot(model::NodePtr(top));
    ko::vector<model::MaterialPtr> materials;
    for (int m = 0; m < 10; ++m) {
        materials.emplace_back(new model::PropertiesSet());
        materials.back()->vertexFormat = meshFormat();
    }
    // 100 nodes of 10000 vertices make the 10^6; k % 10 gives each of the ten materials to ten
    // nodes.
    for (int k = 0; k < 100; ++k)
        root->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(
            renderNode(materials[k % 10], model::NodePtr(top), 10000)));
    run(state, *root);
}
BENCHMARK(BM_LargeMeshes)->Unit(benchmark::kMillisecond);

void BM_ManySmallNodes(benchmark::State& state) {
    auto root = make<model::RootNode>("model::RootNode");
    auto top = make<model::Node>("model::Node");
    root->setRoot(top);
    model::MaterialPtr material(new model::PropertiesSet());
    material->vertexFormat = meshFormat();
    // Every transform gets its own name "t<k>" and property "p<k>", so the writer meets 20000
    // different strings, plus one 3-vertex render node linked to that transform.
    for (int k = 0; k < 10000; ++k) {
        auto t = make<model::TransformNode>("model::TransformNode");
        t->setName(("t" + std::to_string(k)).c_str());
        auto p = make<model::FloatProperty>(model::FloatProperty::CLASS_NAME);
        p->name = ("p" + std::to_string(k)).c_str();
        t->getProperties().push_back(model::PropertyPtr(p));
        top->insertChild(model::NodePtr(t), nullptr);
        root->addRenderNode(model::ObjectPtr<model::BaseRenderNode>(renderNode(material, model::NodePtr(t), 3)));
    }
    run(state, *root);
}
BENCHMARK(BM_ManySmallNodes)->Unit(benchmark::kMillisecond);

}  // namespace
