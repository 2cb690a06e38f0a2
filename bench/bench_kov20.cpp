// Saving models to disk: generation 20 with a large transform tree and many
// animation keys, generation 10 with one large mesh. Bytes per second are
// those of the file written.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/io/ClassWriterFactory.h"

namespace {

constexpr int kNodes = 10000;
constexpr int kKeysPerNode = 10;  // 10^5 keys in all
constexpr std::uint64_t kVertices = 1000000;

std::string benchPath(const char* name) {
    return "/tmp/" + std::string(name) + "-" + std::to_string(::getpid()) + ".kov";
}

// A tree of 10^4 nodes, each attached to an earlier one: animation nodes with
// one position channel of ten keys, every tenth a visibility node.
model::ObjectPtr<model::RootNode> bigTree() {
    auto* registry = model::ClassRegistry::instance();
    auto root = model::createRootNode(registry);
    ko::vector<model::NodePtr> nodes;
    std::uint32_t seed = 12345;
    for (int i = 0; i < kNodes; ++i) {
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
        attr.data.resize(kVertices * attr.components);
        for (std::uint64_t i = 0; i < attr.data.size(); ++i) attr.data[i] = float((i * 7919) % 1000) * 0.001f;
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
    const auto root = bigTree();
    saveLoop(state, *root, 20, "bench_kov20");
}
BENCHMARK(BM_SaveGeneration20Tree)->Unit(benchmark::kMillisecond);

void BM_SaveGeneration10Mesh(benchmark::State& state) {
    const auto root = bigMesh();
    saveLoop(state, *root, 10, "bench_kov10");
}
BENCHMARK(BM_SaveGeneration10Mesh)->Unit(benchmark::kMillisecond);

}  // namespace
