#pragma once
// A test holding a registry-made root node; afterwards the root is dropped
// and every model object the test made must be gone.

#include <gtest/gtest.h>

#include <cstdint>

#include "model/ClassRegistry.h"
#include "model/RootNode.h"

namespace roottest {

inline std::uint64_t liveCount() { return model::ClassRegistry::instance()->getNumAlivedObjects(); }

class RootNodeTest : public testing::Test {
protected:
    void TearDown() override {
        root = nullptr;
        EXPECT_EQ(liveCount(), m_live);
    }

private:
    std::uint64_t m_live = liveCount();

protected:
    model::ObjectPtr<model::RootNode> root = model::createRootNode(model::ClassRegistry::instance());
};

}  // namespace roottest
