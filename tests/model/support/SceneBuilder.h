#pragma once
// A model for the save-pass tests: a transform tree made through the class
// registry, render, shell, light and connector leaves hanging from it, and a
// one-line text of the tree's shape to compare with.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ko/Allocator.h"
#include "model/ArgAnimationNode.h"
#include "model/ClassRegistry.h"
#include "model/LightNode.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/ShellNode.h"
#include "model/SkinNode.h"
#include "model/TransformNode.h"
#include "model/support/LeafHelpers.h"

namespace scenetest {

// A render-node link to control, without a value and with an empty box.
inline model::RenderLink linkTo(model::NodePtr control) {
    model::RenderLink link;
    link.control = std::move(control);
    return link;
}

// Registry-made model with its tree root; every node the test makes is also
// kept in `made`, so that nodes the passes take out can still be asked.
class Scene {
public:
    Scene() : model(model::createRootNode(model::ClassRegistry::instance())) {}
    Scene(const Scene&) = delete;

    // A tree node of the class under parent; the model's tree root when parent is null.
    template <class T = model::Node>
    model::ObjectPtr<T> add(const char* className, const char* name, const model::NodePtr& parent = {}) {
        auto node = leaftest::make<T>(className);
        EXPECT_TRUE(node) << className;
        node->setName(name);
        if (parent)
            parent->insertChild(model::NodePtr(node), nullptr);
        else
            model->setRoot(node);
        made.emplace_back(node);
        return node;
    }
    model::NodePtr node(const char* name, const model::NodePtr& parent = {}) {
        return add("model::Node", name, parent);
    }
    model::ObjectPtr<model::TransformNode> transform(const char* name, const osg::Matrixd& m,
                                                     const model::NodePtr& parent = {}) {
        auto t = add<model::TransformNode>("model::TransformNode", name, parent);
        t->matrix = m;
        return t;
    }

    // A render node with three-component positions (every vertex on every
    // link), the given triangle list and one link to control.
    model::RenderNodePtr render(const char* name, const model::NodePtr& control, std::vector<float> positions,
                                std::vector<std::uint32_t> triangles = {0, 1, 2}) {
        model::Vertices v = leaftest::vertices({{model::POSITION0, 3, positions}});
        model::Indices i;
        i.values.assign(triangles.begin(), triangles.end());
        auto node = leaftest::make<model::RenderNode>("model::RenderNode");
        node->setName(name);
        node->setMaterial(leaftest::materialFor(v));
        node->setGeometry(v, i, {linkTo(control)});
        model->addRenderNode(node);
        return node;
    }
    model::ObjectPtr<model::LightNode> light(const char* name, const model::NodePtr& control) {
        auto l = leaftest::make<model::LightNode>("model::LightNode");
        l->setName(name);
        l->setParent(0, control);
        model->lights.push_back(l);
        return l;
    }
    model::ObjectPtr<model::Connector> connector(const char* name, const model::NodePtr& control) {
        auto c = leaftest::make<model::Connector>("model::Connector");
        c->setName(name);
        c->setParent(0, control);
        model->connectors.push_back(c);
        return c;
    }
    model::ObjectPtr<model::ShellNode> shell(const char* name, const model::NodePtr& control,
                                             std::vector<float> positions) {
        auto s = leaftest::make<model::ShellNode>("model::ShellNode");
        s->setName(name);
        model::Vertices v = leaftest::vertices({{model::POSITION0, 3, positions}});
        model::VertexFormat f;
        v.getFormat(f);
        model::Indices i;
        for (std::uint32_t k = 0; k < positions.size() / 3; ++k) i.values.push_back(k);
        s->setGeometry(f, v, i);
        s->setParent(0, control);
        model->addShellNode(s);
        return s;
    }
    // A skin node bound to the given bones.
    model::ObjectPtr<model::SkinNode> skin(const char* name, std::initializer_list<model::NodePtr> bones) {
        auto s = leaftest::make<model::SkinNode>("model::SkinNode");
        s->setName(name);
        s->resizeBones(bones.size());
        std::uint64_t k = 0;
        for (const model::NodePtr& b : bones) s->setParent(k++, b);
        model->addRenderNode(s);
        return s;
    }

    // The tree as text: each node as its kind, ':' and its name, then the
    // names of the leaves linked to it in brackets ("#i" after the name for
    // a link i > 0), then its children in parentheses. Kinds: N plain, T
    // transform, A animation, AB animated bone, B bone, V visibility, L
    // level of detail, W billboard, R number root.
    std::string shape() const { return shapeOf(*model); }
    // The same of any model.
    static std::string shapeOf(const model::RootNode& of) { return of.root ? shapeOf(of, *of.root) : std::string("-"); }

    // The names of the nodes of `made` that are out of the tree now, in the order made.
    std::vector<std::string> outside() const {
        std::vector<std::string> names;
        for (const model::NodePtr& n : made) {
            if (!inTree(n.get())) names.emplace_back(n->getName());
        }
        return names;
    }

    bool inTree(const model::Node* node) const {
        bool found = false;
        model::traverseNodes(model->root.get(), [&](const model::Node* n) {
            found = found || n == node;
            return !found;
        });
        return found;
    }

    model::ObjectPtr<model::RootNode> model;
    ko::vector<model::NodePtr> made;

private:
    static const char* kind(std::uint32_t type) {
        switch (type) {
        case model::NODE_ID: return "N";
        case model::TRANSFORM_NODE_ID: return "T";
        case model::ARG_ANIMATION_NODE_ID: return "A";
        case model::ARG_ANIMATED_BONE_ID: return "AB";
        case model::BONE_ID: return "B";
        case model::ARG_VISIBILITY_NODE_ID: return "V";
        case model::LOD_NODE_ID: return "L";
        case model::BILLBOARD_NODE_ID: return "W";
        case model::TMP_NUMBER_ROOT_ID: return "R";
        default: return "?";
        }
    }
    static std::string shapeOf(const model::RootNode& of, const model::Node& n) {
        std::string s = std::string(kind(n.getType())) + ":" + n.getName();
        std::string leaves;
        for (const auto& [leaf, link] : of.getLinksTo(&n)) {
            if (!leaves.empty()) leaves += ',';
            leaves += leaf->getName().c_str();
            if (link > 0) leaves += "#" + std::to_string(link);
        }
        if (!leaves.empty()) s += "[" + leaves + "]";
        std::string children;
        for (const model::NodePtr& c : model::getChildren(&n)) {
            if (!children.empty()) children += ' ';
            children += shapeOf(of, *c);
        }
        if (!children.empty()) s += "(" + children + ")";
        return s;
    }
};

}  // namespace scenetest
