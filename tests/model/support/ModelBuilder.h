#pragma once
// A model assembled for the writer tests: a transform tree made through the
// class registry and connectors hanging from it.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "ko/Allocator.h"
#include "model/ArgAnimationNode.h"
#include "model/ArgVisibilityNode.h"
#include "model/ClassRegistry.h"
#include "model/Connector.h"
#include "model/TransformNode.h"
#include "model/io/kov20/WriterTrees20.h"
#include "model/support/RecordBytes.h"
#include "model/support/TreeFixture.h"

namespace writertest {

using test::Bytes;

class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    ~Model() {
        if (root) model::takeTreeApart(root.get());
    }

    // A node of the given class under parent (the tree root when parent is null).
    template <class T = model::Node>
    model::ObjectPtr<T> add(const char* className, const char* name, const model::NodePtr& parent = {}) {
        auto node = treetest::make<T>(className, name);
        EXPECT_TRUE(node) << className;
        if (parent)
            parent->insertChild(model::NodePtr(node), nullptr);
        else
            root = node;
        return node;
    }
    model::NodePtr node(const char* name, const model::NodePtr& parent = {}) {
        return add("model::Node", name, parent);
    }

    model::ObjectPtr<model::Connector> connector(const char* name, const model::NodePtr& control) {
        auto c = model::createAs<model::Connector>(model::ClassRegistry::instance(), "model::Connector");
        c->setName(name);
        c->setParent(0, control);
        connectors.push_back(c);
        return c;
    }

    // What the writer reads of the connectors.
    ko::vector<model::ConnectorControl20> controls() const {
        ko::vector<model::ConnectorControl20> out;
        for (const auto& c : connectors) out.push_back({c.get(), c->getParent(0).get(), c->getName().c_str()});
        return out;
    }

    model::NodePtr root;  // of the transform tree
    ko::vector<model::ObjectPtr<model::Connector>> connectors;
};

inline Bytes tag(const char (&t)[5]) { return Bytes(t, t + 4); }
inline Bytes f32(std::initializer_list<float> v) { return test::floatBytes(ko::vector<float>(v)); }
inline Bytes u64(std::uint64_t v) {
    Bytes b(8);
    for (int i = 0; i < 8; ++i) b[i] = std::uint8_t(v >> (8 * i));
    return b;
}
inline Bytes text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

// The 84 bytes before "BUFF": "KOV2", four zero bytes, the handle count and
// three empty boxes.
inline Bytes emptyHeader(std::uint32_t handles = 0) {
    const Bytes box = f32({FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX});
    return test::cat({tag("KOV2"), test::u32(0), test::u32(handles), box, box, box});
}

// A matrix as the 16 floats of the record.
inline Bytes matrix(const osg::Matrixd& m) {
    ko::vector<float> f;
    for (int i = 0; i < 16; ++i) f.push_back(float(m.ptr()[i]));
    return test::floatBytes(f);
}

}  // namespace writertest
