// The leaf-node base and the parent links of every leaf kind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/Connector.h"
#include "model/LightNode.h"
#include "model/RenderNode.h"
#include "model/ShellNode.h"
#include "model/SkinNode.h"
#include "model/TransformNode.h"
#include "model/support/LeafHelpers.h"
#include "model/support/RecordingVisitor.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::arguments;
using leaftest::make;
using model::BaseNode;
using model::NodePtr;
using model::ObjectPtr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Expected registration data for one leaf class. visit is the number RecordingVisitor records for
// the overload that accept reaches.
struct Kind {
    const char* className;
    std::uint32_t type;
    int visit;  // the overload of RecordingVisitor reached
    std::int32_t version;
};

// The number node records 4 and the render node 6, although a number node is a render node to C++.
// Only the light node has version 2.
const Kind kKinds[] = {
    {"model::Connector", model::CONNECTOR_ID, 2, 0},
    {"model::LightNode", model::LIGHT_NODE_ID, 3, 2},
    {"model::NumberNode", model::NUMBER_NODE_ID, 4, 0},
    {"model::SkinNode", model::SKIN_NODE_ID, 5, 0},
    {"model::RenderNode", model::RENDER_NODE_ID, 6, 0},
    {"model::SegmentsNode", model::SEGMENTS_NODE_ID, 11, 0},
    {"model::ShellSkinNode", model::SHELL_SKIN_NODE_ID, 12, 0},
    {"model::ShellNode", model::SHELL_NODE_ID, 13, 0},
};

// Creates a leaf by class name through leaftest::make and returns it as the base type.
ObjectPtr<BaseNode> makeLeaf(const char* className) { return make<BaseNode>(className); }

// Checks each kind when freshly made: empty name, no properties, no root, and accept reaching
// exactly one overload once.
TEST(LeafNode, EveryKindIsRegisteredWithItsTypeVisitAndVersion) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.className);
        ObjectPtr<BaseNode> node = makeLeaf(k.className);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->getType(), k.type);
        EXPECT_STREQ(model::getNodeClassName(node->getType()), k.className);
        EXPECT_EQ(node->getVersion(), k.version);
        EXPECT_EQ(node->getName(), "");
        EXPECT_TRUE(node->getProperties().empty());
        EXPECT_EQ(node->getRoot(), nullptr);
        treetest::RecordingVisitor visitor;
        node->accept(visitor);
        EXPECT_EQ(visitor.calls, std::vector<int>{k.visit});  // its own overload, once

        // The copy is of the same class, and counted once.
        const std::uint64_t live = model::ClassRegistry::instance()->getNumAlivedObjects();
        ObjectPtr<model::INode> copy = node->clone();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getType(), k.type);
        EXPECT_EQ(copy->refCount(), 1u);
        EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), live + 1);
    }
}

// A number node is a render node to C++, but visitors tell it apart: it
// reaches visit(const NumberNode&) alone, never visit(const RenderNode&),
// whatever the static type it is reached through, and so does its clone.
TEST(LeafNode, NumberNodeReachesOnlyItsOwnVisit) {
    // Created by its own class name but held through the RenderNode static type.
    auto number = make<model::RenderNode>("model::NumberNode");
    ASSERT_TRUE(number);
    ObjectPtr<model::INode> copy = number->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getType(), model::NUMBER_NODE_ID);

    treetest::RecordingVisitor visitor;
    // Three routes reach the node: a RenderNode reference, an INode reference and the clone
    // through INode. All three must record 4.
    const model::RenderNode& asRender = *number;
    asRender.accept(visitor);
    static_cast<const model::INode&>(*number).accept(visitor);
    copy->accept(visitor);
    EXPECT_EQ(visitor.calls, (std::vector<int>{4, 4, 4}));
}

TEST(LeafNode, NullNameIsEmpty) {
    ObjectPtr<BaseNode> node = makeLeaf("model::Connector");
    node->setName("hook");
    EXPECT_EQ(node->getName(), "hook");
    // A null name must come back as an empty string.
    node->setName(nullptr);
    EXPECT_EQ(node->getName(), "");
}

// Kinds with one control node: one link, whatever index is given.
TEST(ParentLinks, SingleControlKindsIgnoreTheIndex) {
    // One tree serves every class; each pass makes a new node named "n".
    treetest::Nodes tree;
    for (const char* className : {"model::Connector", "model::LightNode", "model::ShellNode", "model::SegmentsNode"}) {
        SCOPED_TRACE(className);
        ObjectPtr<BaseNode> leaf = makeLeaf(className);
        EXPECT_EQ(leaf->getNumParents(), 1u);
        EXPECT_FALSE(leaf->getParent(0));
        NodePtr n = tree.node("n");
        const std::uint32_t before = n->refCount();
        // Index 5 is accepted and sets the single link. Afterwards getParent returns it for any
        // index, as the reads at 0, 5 and 3 show.
        leaf->setParent(5, n);
        EXPECT_EQ(n->refCount(), before + 1);  // the link alone took a reference
        EXPECT_EQ(leaf->getParent(0), n);
        EXPECT_EQ(leaf->getParent(5), n);
        EXPECT_EQ(leaf->getNumParents(), 1u);
        // Setting null releases the reference the link took, bringing the count back to before.
        leaf->setParent(0, nullptr);
        EXPECT_FALSE(leaf->getParent(3));
        EXPECT_EQ(n->refCount(), before);
    }
}

// Render kinds keep per-link data: a value, -1 by default, and a box, unset by default. setParent
// replaces only the node and leaves the value and box alone. An index past the link list throws
// std::out_of_range.
TEST(ParentLinks, RenderKindsTestTheIndexAndKeepTheLinkData) {
    treetest::Nodes tree;
    for (const char* className : {"model::RenderNode", "model::NumberNode"}) {
        SCOPED_TRACE(className);
        auto leaf = make<model::RenderNode>(className);
        ASSERT_EQ(leaf->getNumParents(), 1u);
        EXPECT_FALSE(leaf->getParent(0));
        EXPECT_EQ(leaf->getLinkValue(0), -1);
        EXPECT_FALSE(leaf->getLinks()[0].box.isSet());

        // Value and box are set before the node, to show that setParent keeps them.
        leaf->setLinkValue(0, 7);
        leaf->getLinks()[0].box.expandBy(1, 2, 3);
        const model::BoundingBox box = leaf->getLinks()[0].box;
        NodePtr n = tree.node("n");
        const std::uint32_t before = n->refCount();
        leaf->setParent(0, n);
        EXPECT_EQ(leaf->getParent(0), n);
        EXPECT_EQ(leaf->getLinkValue(0), 7);
        EXPECT_EQ(leaf->getLinks()[0].box, box);

        // Out of range: thrown, nothing changed, the argument still released.
        NodePtr other = tree.node("other");
        const std::uint32_t otherBefore = other->refCount();
        // The inner handler checks the message and rethrows, so EXPECT_THROW still sees the
        // exception type.
        EXPECT_THROW(
            {
                try {
                    leaf->setParent(1, other);
                } catch (const std::out_of_range& e) {
                    EXPECT_STREQ(e.what(), "invalid vector subscript");
                    throw;
                }
            },
            std::out_of_range);
        // The failed call must not keep a reference to its argument.
        EXPECT_EQ(other->refCount(), otherBefore);
        EXPECT_THROW(leaf->getParent(1), std::out_of_range);
        EXPECT_THROW(leaf->setLinkValue(1, 3), std::out_of_range);
        EXPECT_THROW(leaf->getLinkValue(1), std::out_of_range);
        EXPECT_EQ(leaf->getParent(0), n);
        EXPECT_EQ(n->refCount(), before + 1);
    }
}

// The skin kinds' links are bones; anything else is ignored.
template <class Skin>
void checkBoneLinks(const char* className) {
    SCOPED_TRACE(className);
    treetest::Nodes tree;
    auto skin = make<Skin>(className);
    NodePtr plain = tree.node("plain");
    NodePtr bone = tree.add("model::Bone", "bone");
    NodePtr animatedBone = tree.add("model::ArgAnimatedBone", "animated");

    EXPECT_EQ(skin->getNumParents(), 0u);
    skin->setParent(0, plain);  // not a bone: the index is not even looked at
    skin->setParent(9, nullptr);
    EXPECT_EQ(skin->getNumParents(), 0u);
    EXPECT_THROW(skin->setParent(0, bone), std::out_of_range);
    EXPECT_THROW(skin->getParent(0), std::out_of_range);

    skin->resizeBones(3);
    EXPECT_EQ(skin->getNumParents(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_FALSE(skin->getParent(i));

    // The skin takes no reference on its bones, so it does not keep them alive.
    const std::uint32_t boneRefs = bone->refCount();
    skin->setParent(1, bone);
    skin->setParent(2, animatedBone);
    skin->setParent(0, plain);
    EXPECT_EQ(bone->refCount(), boneRefs);  // bones are not counted
    EXPECT_FALSE(skin->getParent(0));
    EXPECT_EQ(skin->getParent(1), bone);
    EXPECT_EQ(skin->getParent(2), animatedBone);
    // The stored entry is the node seen as IBone, not a counted node pointer.
    EXPECT_EQ(skin->getBones()[1], dynamic_cast<model::IBone*>(bone.get()));

    // Shrinking keeps the lower entries and drops the rest.
    skin->resizeBones(2);
    EXPECT_EQ(skin->getNumParents(), 2u);
    EXPECT_EQ(skin->getParent(1), bone);
    EXPECT_THROW(skin->getParent(2), std::out_of_range);

    // A copy holds the same bone pointers.
    ObjectPtr<model::INode> copy = skin->clone();
    auto* copied = static_cast<Skin*>(copy.get());
    EXPECT_EQ(copied->getParent(1), bone);
}

TEST(ParentLinks, SkinKindsHoldBonesOnly) {
    checkBoneLinks<model::SkinNode>("model::SkinNode");
    checkBoneLinks<model::ShellSkinNode>("model::ShellSkinNode");
}

// The link holds a reference, and the clone takes a second one. Both are released when the leaf
// and its copy go out of scope.
TEST(ParentLinks, LinkHoldsTheControlNodeUntilTheLeafEnds) {
    treetest::Nodes tree;
    NodePtr n = tree.node("n");
    const std::uint32_t before = n->refCount();
    {
        auto render = make<model::RenderNode>("model::RenderNode");
        render->setParent(0, n);
        ObjectPtr<model::INode> copy = render->clone();
        EXPECT_EQ(n->refCount(), before + 2);  // the copy shares the control node
    }
    EXPECT_EQ(n->refCount(), before);
}

// arguments() lists the animated properties first, with static ones skipped and duplicates kept.
// Material uniforms follow, with NO_ARGUMENT skipped, then the link values other than -1.
TEST(LeafArguments, EachKindReportsItsArgumentsInOrder) {
    auto staticProperty = make<model::FloatProperty>("model::Property<float>");
    staticProperty->name = "still";
    model::MaterialPtr material(new model::PropertiesSet());
    model::setProperty(material->getUniforms(), leaftest::animatedFloat("uniform", 9));
    model::setProperty(material->getUniforms(), leaftest::animatedFloat("unset", model::NO_ARGUMENT));
    const auto fill = [&](BaseNode& node) {
        model::setProperty(node.getProperties(), staticProperty);
        model::setProperty(node.getProperties(), leaftest::animatedFloat("a", 7));
        model::setProperty(node.getProperties(), leaftest::animatedFloat("b", 7));  // duplicates stay
    };

    auto connector = make<model::Connector>("model::Connector");
    fill(*connector);
    EXPECT_THAT(arguments(*connector), ElementsAre(7, 7));

    auto shell = make<model::ShellNode>("model::ShellNode");
    fill(*shell);
    EXPECT_THAT(arguments(*shell), ElementsAre(7, 7));

    auto render = make<model::RenderNode>("model::RenderNode");
    EXPECT_THAT(arguments(*render), IsEmpty());  // no material, link value -1
    fill(*render);
    render->setMaterial(material);
    // With three links and link 1 left at -1, the link values add 3 and 5, giving 7, 7, 9, 3, 5.
    render->getLinks().resize(3);
    render->setLinkValue(0, 3);
    render->setLinkValue(2, 5);
    EXPECT_THAT(arguments(*render), ElementsAre(7, 7, 9, 3, 5));

    auto number = make<model::NumberNode>("model::NumberNode");
    number->setLinkValue(0, 2);
    // Fields 0 and 2 of each control entry are reported when not -1. The first pair gives 4 (its
    // -1 is skipped), then 6 and 8, and the second control gives 11. All of them follow the link
    // value 2.
    number->getControls().push_back({{4, 0.5f, -1, 0.0f}, {6, 0.0f, 8, 1.0f}});
    number->getControls().push_back({{-1, 0.0f, 11, 0.0f}});
    EXPECT_THAT(arguments(*number), ElementsAre(2, 4, 6, 8, 11));

    auto skin = make<model::SkinNode>("model::SkinNode");
    fill(*skin);
    skin->setMaterial(material);
    EXPECT_THAT(arguments(*skin), ElementsAre(7, 7, 9));
    // A skin with no bones accepts link index 99, and the value 12 is added after the material's
    // arguments.
    skin->setLinkValue(99, 12);
    EXPECT_THAT(arguments(*skin), ElementsAre(7, 7, 9, 12));
}

// A clone copies the name as a value, so a later rename does not reach it. It shares the property
// objects, whose reference count goes up by one and whose value changes both see, and it shares
// the control node.
TEST(LeafClone, SharesPropertiesAndControlNodesButNotTheName) {
    treetest::Nodes tree;
    NodePtr n = tree.node("n");
    auto source = make<model::Connector>("model::Connector");
    source->setName("hook");
    source->setParent(0, n);
    auto property = make<model::FloatProperty>("model::Property<float>");
    property->name = "size";
    model::setProperty(source->getProperties(), property);
    const std::uint32_t propertyRefs = property->refCount();

    ObjectPtr<model::INode> copyNode = source->clone();
    auto* copy = static_cast<model::Connector*>(copyNode.get());
    EXPECT_EQ(copy->getName(), "hook");
    EXPECT_EQ(copy->getParent(0), n);
    ASSERT_EQ(copy->getProperties().size(), 1u);
    EXPECT_EQ(copy->getProperties()[0].get(), property.get());
    EXPECT_EQ(property->refCount(), propertyRefs + 1);

    property->value = 4.0f;  // seen through both
    EXPECT_EQ(static_cast<model::FloatProperty&>(*copy->getProperties()[0]).value, 4.0f);
    source->setName("renamed");
    EXPECT_EQ(copy->getName(), "hook");
}

// Connectors and light nodes refuse a transform: bakeTransform returns false and the link stays.
TEST(LeafBake, KindsThatCannotTakeATransformAreUnchanged) {
    osg::Matrixd m = osg::Matrixd::translate(1, 2, 3);
    treetest::Nodes tree;
    NodePtr n = tree.node("n");
    for (const char* className : {"model::Connector", "model::LightNode"}) {
        SCOPED_TRACE(className);
        ObjectPtr<BaseNode> leaf = makeLeaf(className);
        leaf->setParent(0, n);
        EXPECT_FALSE(leaf->bakeTransform(0, m));
        EXPECT_EQ(leaf->getParent(0), n);
    }
}

}  // namespace
