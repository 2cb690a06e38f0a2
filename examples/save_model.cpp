// Builds a small model through the model library and saves it in both file
// generations: a transform tree with a transform, an animation node and a
// visibility node, a render node with a material, a connector and a light.
//
//     save_model [output directory]     (default: the current directory)

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ko/Exception.h"
#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/Connector.h"
#include "model/LightNode.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/TransformNode.h"

namespace {

// Creates an object of the named class through the class registry as a T. A null result throws
// std::runtime_error naming the class, so callers never get a null object, and the name is set
// only on success.
template <class T>
model::ObjectPtr<T> make(const char* className, const char* name) {
    auto object = model::createAs<T>(model::ClassRegistry::instance(), className);
    if (!object) throw std::runtime_error(std::string("can't create ") + className);
    object->setName(name);
    return object;
}

// Makes the node as make does, inserts it under parent and returns it, so the caller can fill it
// in and hang further nodes below it.
template <class T>
model::ObjectPtr<T> child(const char* className, const char* name, const model::NodePtr& parent) {
    auto node = make<T>(className, name);
    parent->insertChild(model::NodePtr(node), nullptr);
    return node;
}

model::ObjectPtr<model::RootNode> buildModel() {
    auto* registry = model::ClassRegistry::instance();
    auto root = model::createRootNode(registry);
    root->setName("demo");

    // The transform tree: root -> body (transform) -> wheel (animation node)
    //                           -> lamp (visibility node) -> socket
    auto top = make<model::Node>("model::Node", "root");
    // The node named "root" becomes the top of the transform tree; the RootNode itself is named
    // "demo".
    root->setRoot(top);
    auto body = child<model::TransformNode>("model::TransformNode", "body", top);
    body->matrix.makeTranslate(0.0, 1.0, 0.0);

    auto wheel = child<model::ArgAnimationNode>("model::ArgAnimationNode", "wheel", body);
    // The rotation follows argument 1: no turn at key 0, and at key 1 a turn of 3.14159 radians
    // (about half a turn) about the z axis.
    model::RotationChannel spin;
    spin.argument = 1;
    spin.keys.push_back({0.0, osg::Quat(0.0, osg::Vec3d(0, 0, 1))});
    spin.keys.push_back({1.0, osg::Quat(3.14159, osg::Vec3d(0, 0, 1))});
    wheel->setRotationChannels({spin});

    auto lamp = child<model::ArgVisibilityNode>("model::ArgVisibilityNode", "lamp", top);
    // The lamp's visibility follows argument 2 over the range 0.5 to 1.0.
    model::VisibilityEntry shown;
    shown.argument = 2;
    shown.ranges.push_back({0.5, 1.0});
    lamp->setRanges({shown});
    auto socket = child<model::Node>("model::Node", "socket", lamp);

    // A render node: one triangle with a material, hanging from the wheel.
    model::MaterialPtr material(new model::PropertiesSet());
    material->name = "paint";
    material->setMaterialName("def_material");
    // Three position components per vertex, so the nine floats below are three vertices: (0,0,0),
    // (1,0,0) and (0,1,0).
    material->vertexFormat[model::POSITION0] = 3;
    model::Vertices vertices(material->vertexFormat);
    vertices.getAttribute(model::POSITION0).data.assign({0, 0, 0, 1, 0, 0, 0, 1, 0});
    model::Indices indices;
    indices.type = model::PRIMITIVE_TRIANGLE_LIST;
    indices.values.assign({0, 1, 2});
    auto mesh = make<model::RenderNode>("model::RenderNode", "triangle");
    mesh->setMaterial(material);
    mesh->addGeometry(vertices, indices);
    mesh->setParent(0, wheel);
    root->addRenderNode(mesh);

    // A connector below the visibility node, a light on the body.
    auto connector = make<model::Connector>("model::Connector", "hook");
    connector->setParent(0, socket);
    connector->getProperties().push_back(registry->createFloatProperty("length", 2.5f));
    root->connectors.push_back(connector);

    auto light = make<model::LightNode>("model::LightNode", "headlight");
    light->setParent(0, body);
    root->lights.push_back(light);

    // The boxes that the save passes would otherwise compute.
    root->boundingBox = {0.0f, 1.0f, 0.0f, 1.0f, 2.0f, 0.0f};
    root->userBox = root->boundingBox;
    root->lightBox = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    return root;
}

// Reads four bytes at offset at in host byte order. When those four bytes pass the end it gives 0
// instead of failing, so at 88 in a 90-byte file reads 0 and a short file prints zeros.
std::uint32_t readU32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A few facts read back from the file.
void describe(const std::string& path) {
    // A path that can't be read gives an empty string, which prints 0 bytes and matches neither
    // tag.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::printf("  %s: %zu bytes\n", path.c_str(), bytes.size());
    // "KOV2" is tested first because it also begins with "KOV".
    if (bytes.compare(0, 4, "KOV2") == 0) {
        // The last count lies past the blob, so its offset moves with the blob size read here: a
        // blob of 40 bytes puts it at 144.
        const std::uint32_t blob = readU32(bytes, 88);
        std::printf("    generation 20: %u argument handles, %u bytes of names and keys, %u nodes in the rest tree\n",
                    readU32(bytes, 8), blob, readU32(bytes, 104 + blob));
    } else if (bytes.compare(0, 3, "KOV") == 0 && bytes.size() >= 5) {
        // The size check keeps the two-byte version, which follows the three-letter tag, inside
        // the file; its bytes are read in host order.
        std::uint16_t version = 0;
        std::memcpy(&version, bytes.data() + 3, 2);
        std::printf("    generation %u\n", version);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    // Counted before the block below, so the second count, taken after root goes out of scope, can
    // be set against it.
    const auto before = model::ClassRegistry::instance()->getNumAlivedObjects();
    int failures = 0;
    {
        const auto root = buildModel();
        std::printf("model \"%s\": %zu render node, %zu connector, %zu light, %u argument handles\n",
                    root->getName().c_str(), root->renderNodes.size(), root->connectors.size(), root->lights.size(),
                    root->calcNumHandles());
        // Saves demo10.kov and demo20.kov into dir.
        for (const std::uint16_t version : {10, 20}) {
            const std::string path = dir + "/demo" + std::to_string(version) + ".kov";
            try {
                root->save(path.c_str(), version);
                describe(path);
            } catch (const ko::ExtException& e) {
                std::printf("  %s: not saved: %s\n", path.c_str(), e.what());
                ++failures;
            }
        }
    }
    std::printf("live model objects: %llu before, %llu after\n", static_cast<unsigned long long>(before),
                static_cast<unsigned long long>(model::ClassRegistry::instance()->getNumAlivedObjects()));
    // Exit status 1 when any save failed.
    return failures ? 1 : 0;
}
