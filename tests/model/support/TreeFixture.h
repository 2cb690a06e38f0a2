#pragma once
// Test helpers for transform trees: nodes made through the class registry,
// and a holder that takes every tree it made apart at the end (tree links are
// counted both ways, so a tree otherwise outlives its test; see
// model::takeTreeApart).

#include <gtest/gtest.h>

#include <string>

#include "model/ClassRegistry.h"
#include "model/Node.h"

namespace treetest {

template <class T = model::Node>
model::ObjectPtr<T> make(const char* className, const char* name = "") {
    auto node = model::createAs<T>(model::ClassRegistry::instance(), className);
    if (node) node->setName(name);
    return node;
}

// Holds the nodes a test makes and takes them apart at the end.
class Nodes {
public:
    ~Nodes() {
        for (auto& n : m_all) model::takeTreeApart(n.get());
    }
    template <class T = model::Node>
    model::ObjectPtr<T> add(const char* className, const char* name = "") {
        auto node = make<T>(className, name);
        EXPECT_TRUE(node) << className;
        m_all.emplace_back(node);
        return node;
    }
    model::NodePtr node(const char* name = "") { return add<model::Node>("model::Node", name); }

private:
    ko::vector<model::NodePtr> m_all;
};

// Names of the nodes a pre-order walk visits, separated by blanks.
inline std::string names(const ko::vector<const model::Node*>& nodes) {
    std::string s;
    for (const model::Node* n : nodes) {
        if (!s.empty()) s += ' ';
        s += n->getName();
    }
    return s;
}

}  // namespace treetest
