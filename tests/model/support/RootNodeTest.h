#pragma once
// A test holding a registry-made root node (the live-object check of the
// model test programs then covers everything hanging from it).

#include <gtest/gtest.h>

#include "model/ClassRegistry.h"
#include "model/RootNode.h"

namespace roottest {

class RootNodeTest : public testing::Test {
protected:
    model::ObjectPtr<model::RootNode> root = model::createRootNode(model::ClassRegistry::instance());
};

}  // namespace roottest
