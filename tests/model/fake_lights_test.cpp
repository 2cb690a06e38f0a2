// Fake-light nodes: records, links, bounds, transform baking, merge tests and merges.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include <osg/Matrixd>

#include "model/FakeLightsNode.h"
#include "model/Property.h"
#include "model/PropertyList.h"
#include "model/support/LeafHelpers.h"
#include "model/support/TreeFixture.h"

namespace {

using leaftest::arguments;
using leaftest::make;
using model::BoundingBox;
using model::FakeOmniLight;
using model::FakeSpotLight;
using model::MergeStats;
using model::NodePtr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using OmniPtr = model::FakeOmniLightsNodePtr;
using SpotPtr = model::FakeSpotLightsNodePtr;

// Builds an omni light centred at (x, y, z) with edge size; link selects which of the node's links
// controls it.
FakeOmniLight omni(double x, double y, double z, float size, std::uint32_t link = 0) {
    FakeOmniLight l;
    l.position.set(x, y, z);
    l.size = size;
    l.link = link;
    return l;
}

// Builds a spot light at x on the x axis with size 1 and backSide set, so tests can check that
// merges and bakes keep the flag.
FakeSpotLight spot(double x, std::uint32_t link = 0) {
    FakeSpotLight l;
    l.position.set(x, 0, 0);
    l.size = 1.0f;
    l.link = link;
    l.backSide = true;
    return l;
}

// Both helpers create through the shared registry, so their nodes are counted and owned like any
// created object.
OmniPtr makeOmni() { return model::createFakeOmniLightsNode(model::ClassRegistry::instance()); }
SpotPtr makeSpot() { return model::createFakeSpotLightsNode(model::ClassRegistry::instance()); }

// Each of the four fake-light classes starts with one link whose parent is null, with no
// primitives and no arguments, and keeps its type through clone. The spot kinds report version 1
// and the omni kinds version 0.
TEST(FakeLights, NewNodes) {
    struct Case {
        const char* className;
        std::uint32_t type;
        std::int32_t version;
    } cases[] = {
        {"model::FakeOmniLightsNode", model::FAKE_OMNI_LIGHTS_NODE_ID, 0},
        {"model::FakeSpotLightsNode", model::FAKE_SPOT_LIGHTS_NODE_ID, 1},
        {"model::AnimatedFakeOmniLightsNode", model::ANIMATED_FAKE_OMNI_LIGHTS_NODE_ID, 0},
        {"model::AnimatedFakeSpotLightsNode", model::ANIMATED_FAKE_SPOT_LIGHTS_NODE_ID, 1},
    };
    for (const Case& c : cases) {
        auto node = make<model::BaseRenderNode>(c.className);
        ASSERT_TRUE(node) << c.className;
        EXPECT_EQ(node->getType(), c.type) << c.className;
        EXPECT_EQ(node->getVersion(), c.version) << c.className;
        EXPECT_EQ(node->getNumParents(), 1u) << c.className;
        EXPECT_FALSE(node->getParent(0)) << c.className;
        EXPECT_EQ(node->getNumPrimitives(), 0u) << c.className;
        EXPECT_THAT(arguments(*node), IsEmpty()) << c.className;
        auto copy = node->clone();
        ASSERT_TRUE(copy) << c.className;
        EXPECT_EQ(copy->getType(), c.type) << c.className;
    }
    // A new animated spot node has argument -1, no samples and a zero direction on its link.
    auto animated = make<model::AnimatedFakeSpotLightsNode>("model::AnimatedFakeSpotLightsNode");
    EXPECT_EQ(animated->getArgument(), -1);
    EXPECT_THAT(animated->getSamples(), IsEmpty());
    EXPECT_EQ(animated->getLinks().front().direction, osg::Vec3f(0, 0, 0));
}

// setDirection(0, (0,0,2)) stores the unit vector (0,0,1), and a later setParent on the same link
// leaves it in place. An index past the single link throws std::out_of_range.
TEST(FakeLights, LinksWithIndexTest) {
    treetest::Nodes tree;
    NodePtr a = tree.node("a"), b = tree.node("b");
    auto node = makeSpot();
    node->setDirection(0, osg::Vec3f(0, 0, 2));
    node->setParent(0, a);
    EXPECT_EQ(node->getParent(0), a);
    EXPECT_EQ(node->getLinks().front().direction, osg::Vec3f(0, 0, 1));  // the direction stays
    EXPECT_THROW(node->getParent(1), std::out_of_range);
    try {
        node->setParent(1, b);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    // After the throw, b's count is back to 2, so the reference passed in was released and not
    // kept.
    EXPECT_EQ(b->refCount(), 2u);  // the test's pointer and the tree holder's: the argument was released

    auto o = makeOmni();
    o->setParent(0, b);
    EXPECT_EQ(o->getParent(0), b);
    EXPECT_THROW(o->setParent(1, a), std::out_of_range);
}

// setLights trims the links back to the first one, keeping its parent and direction. When the
// links are empty it restores a single link with a null parent.
TEST(FakeLights, SetLightsKeepsOnlyTheFirstLink) {
    treetest::Nodes tree;
    NodePtr a = tree.node("a");
    auto node = makeSpot();
    node->setParent(0, a);
    node->setDirection(0, osg::Vec3f(1, 0, 0));
    node->getLinks().resize(3);
    node->setLights({spot(1), spot(2)});
    ASSERT_EQ(node->getNumParents(), 1u);
    EXPECT_EQ(node->getParent(0), a);
    EXPECT_EQ(node->getLinks().front().direction, osg::Vec3f(1, 0, 0));
    EXPECT_EQ(node->getLights().size(), 2u);
    EXPECT_TRUE(node->getLights()[1].backSide);

    node->getLinks().clear();
    node->setLights({});
    ASSERT_EQ(node->getNumParents(), 1u);
    EXPECT_FALSE(node->getParent(0));
}

// setDirection returns the input's length and stores it normalised: (0,3,4) has length 5 and
// becomes (0,0.6,0.8). A zero vector returns 0 and is stored as zero; index 1 is past the only
// link.
TEST(FakeLights, SetDirectionNormalises) {
    auto node = makeSpot();
    EXPECT_FLOAT_EQ(node->setDirection(0, osg::Vec3f(0, 3, 4)), 5.0f);
    EXPECT_FLOAT_EQ(node->getLinks()[0].direction.y(), 0.6f);
    EXPECT_FLOAT_EQ(node->getLinks()[0].direction.z(), 0.8f);
    EXPECT_EQ(node->setDirection(0, osg::Vec3f(0, 0, 0)), 0.0f);
    EXPECT_EQ(node->getLinks()[0].direction, osg::Vec3f(0, 0, 0));
    EXPECT_THROW(node->setDirection(1, osg::Vec3f(1, 0, 0)), std::out_of_range);
}

// Size is the full edge of a cube around the position: a light at (1,1,1) with size 2 spans 0..2.
// getBounds(k) covers only the lights whose link is k, and a link with no lights, such as 1 or -1,
// gives an empty box.
TEST(FakeLights, BoundsPrimitivesAndLinkValues) {
    auto node = makeOmni();
    node->setLights({omni(1, 1, 1, 2)});
    EXPECT_EQ(node->getBounds(0), (BoundingBox{0, 0, 0, 2, 2, 2}));
    EXPECT_EQ(node->getBounds(1), BoundingBox());
    EXPECT_EQ(node->getBounds(-1), BoundingBox());

    node->setLights({omni(0, 0, 0, 1), omni(1, 0, 0, 1), omni(2, 0, 0, 1, 1), omni(3, 0, 0, 1), omni(4, 0, 0, 1)});
    // Five lights give 10 primitives, two per light.
    EXPECT_EQ(node->getNumPrimitives(), 10u);
    // The lights span x from 0 - 0.5 to 4 + 0.5. Link 1 holds only the light at x = 2, which gives
    // 1.5..2.5.
    EXPECT_EQ(node->getBounds(0), (BoundingBox{-0.5f, -0.5f, -0.5f, 4.5f, 0.5f, 0.5f}));
    EXPECT_EQ(node->getBounds(1), (BoundingBox{1.5f, -0.5f, -0.5f, 2.5f, 0.5f, 0.5f}));

    // Fake-light nodes ignore link values: the set has no effect and any index reads -1.
    node->setLinkValue(0, 7);
    EXPECT_EQ(node->getLinkValue(0), -1);
    EXPECT_EQ(node->getLinkValue(99), -1);
}

// Only lights on the baked link move: translating link 0 by z = 5 moves the lights at x = 1 and x
// = 3 and leaves the link-1 light alone.
TEST(FakeLights, BakeTransformMovesTheLightsOfOneLink) {
    auto node = makeSpot();
    node->setLights({spot(1, 0), spot(2, 1), spot(3, 0)});
    EXPECT_TRUE(node->bakeTransform(0, osg::Matrixd::translate(0, 0, 5)));
    const auto& lights = node->getLights();
    EXPECT_EQ(lights[0].position, osg::Vec3d(1, 0, 5));
    EXPECT_EQ(lights[1].position, osg::Vec3d(2, 0, 0));
    EXPECT_EQ(lights[2].position, osg::Vec3d(3, 0, 5));
    EXPECT_TRUE(lights[0].backSide);

    // The matrix is identity except w = 2, so (2,0,0) becomes (1,0,0) after the divide.
    osg::Matrixd half;  // w = 2: the position is divided by it
    half(3, 3) = 2.0;
    EXPECT_TRUE(node->bakeTransform(1, half));
    EXPECT_EQ(lights[1].position, osg::Vec3d(1, 0, 0));
}

// The direction of the baked link turns with the lights, so that it points
// where it pointed in the world: a quarter turn about z (with a scale, which
// the normalisation takes out) turns (1, 0, 0) into (0, 1, 0).
TEST(FakeLights, BakeTransformTurnsTheDirectionOfItsLink) {
    // osg multiplies row vectors, so the rotation applies first: (1,0,0) turns to (0,1,0), scales
    // to (0,3,0) and moves to (5,9,7). This is the x of 5 and y of 9 checked below.
    osg::Matrixd turn = osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(0, 0, 1)) * osg::Matrixd::scale(2, 3, 4) *
                        osg::Matrixd::translate(5, 6, 7);
    // The same checks run on the plain and the animated spot kinds.
    for (auto node : {makeSpot(), SpotPtr(make<model::AnimatedFakeSpotLightsNode>("model::AnimatedFakeSpotLightsNode"))}) {
        node->setLights({spot(1, 0), spot(2, 1)});
        node->getLinks().resize(2);
        node->setDirection(0, osg::Vec3f(1, 0, 0));
        node->setDirection(1, osg::Vec3f(1, 0, 0));
        EXPECT_TRUE(node->bakeTransform(0, turn));
        const osg::Vec3f d = node->getLinks()[0].direction;
        EXPECT_NEAR(d.x(), 0.0f, 1e-6f);
        EXPECT_NEAR(d.y(), 1.0f, 1e-6f);
        EXPECT_NEAR(d.z(), 0.0f, 1e-6f);
        EXPECT_EQ(node->getLinks()[1].direction, osg::Vec3f(1, 0, 0));
        EXPECT_NEAR(node->getLights()[0].position.x(), 5.0, 1e-9);
        EXPECT_NEAR(node->getLights()[0].position.y(), 9.0, 1e-9);

        // A zero direction stays zero; a link past the end moves no direction.
        node->setDirection(1, osg::Vec3f(0, 0, 0));
        EXPECT_TRUE(node->bakeTransform(1, turn));
        EXPECT_EQ(node->getLinks()[1].direction, osg::Vec3f(0, 0, 0));
        // Link 2 and link -1 have no lights or directions, yet the bake still reports success.
        EXPECT_TRUE(node->bakeTransform(2, turn));
        EXPECT_TRUE(node->bakeTransform(-1, turn));
    }
}

// arguments collects the argument of an animated node property (1), of an animated material
// uniform (3) and, once set, the node's own argument (9). A clone keeps the argument and samples
// and shares the material pointer.
TEST(FakeLights, AnimatedKindsReportTheirArgument) {
    auto node = make<model::AnimatedFakeOmniLightsNode>("model::AnimatedFakeOmniLightsNode");
    model::MaterialPtr material(new model::PropertiesSet());
    model::setProperty(material->uniforms, model::PropertyPtr(leaftest::animatedFloat("u", 3)));
    node->setMaterial(material);
    model::setProperty(node->getProperties(), model::PropertyPtr(leaftest::animatedFloat("p", 1)));
    EXPECT_THAT(arguments(*node), ElementsAre(1, 3));
    node->setArgument(9);
    EXPECT_THAT(arguments(*node), ElementsAre(1, 3, 9));

    node->getSamples().assign(128, 0.5f);
    auto copy = node->clone();
    auto* typed = static_cast<model::AnimatedFakeOmniLightsNode*>(copy.get());
    EXPECT_EQ(typed->getArgument(), 9);
    EXPECT_EQ(typed->getSamples().size(), 128u);
    EXPECT_EQ(typed->getMaterial(), material);
}

// r
// +- p
// |  +- a
// |  +- b
// |  +- vis (ArgVisibilityNode)
// |     +- v
// +- lod (LodNode)
//    +- l1
//    +- l2
class FakeMergeTest : public testing::Test {
protected:
    // Every node is created through the fixture's tree holder, which keeps its own reference;
    // SetUp then links them into the shape drawn above.
    treetest::Nodes tree;
    NodePtr r = tree.node("r"), p = tree.node("p"), a = tree.node("a"), b = tree.node("b");
    NodePtr vis = tree.add("model::ArgVisibilityNode", "vis"), v = tree.node("v");
    NodePtr lod = tree.add("model::LodNode", "lod"), l1 = tree.node("l1"), l2 = tree.node("l2");
    model::MaterialPtr material{new model::PropertiesSet()};
    MergeStats stats;

    void SetUp() override {
        r->insertChild(p, nullptr);
        r->insertChild(lod, nullptr);
        p->insertChild(a, nullptr);
        p->insertChild(b, nullptr);
        p->insertChild(vis, nullptr);
        vis->insertChild(v, nullptr);
        lod->insertChild(l1, nullptr);
        lod->insertChild(l2, nullptr);
    }

    // Gives a node the fixture's shared material and sets its first link to control, so nodes
    // built this way differ only where a test changes them.
    template <class Ptr>
    Ptr place(Ptr node, NodePtr control) {
        node->setMaterial(material);
        node->setParent(0, control);
        return node;
    }
    OmniPtr omniAt(NodePtr control) { return place(makeOmni(), control); }
    SpotPtr spotAt(NodePtr control, osg::Vec3f direction = osg::Vec3f(0, 0, 1)) {
        SpotPtr node = place(makeSpot(), control);
        node->getLinks()[0].direction = direction;
        return node;
    }
};

// Each case is checked with fresh stats, so it shows which single counter, if any, a refusal
// raises.
TEST_F(FakeMergeTest, RefusalsInOrderWithTheirCounters) {
    auto first = omniAt(a);

    // Each of these nodes differs from first in exactly one respect, and twoLinksOtherMaterial
    // differs in two.
    auto otherMaterial = omniAt(b);
    otherMaterial->setMaterial(model::MaterialPtr(new model::PropertiesSet()));
    auto animated = place(make<model::AnimatedFakeOmniLightsNode>("model::AnimatedFakeOmniLightsNode"), b);
    auto twoLinks = omniAt(b);
    twoLinks->getLinks().push_back(a);
    auto otherProperties = omniAt(b);
    model::setProperty(otherProperties->getProperties(), model::PropertyPtr(leaftest::animatedFloat("x", 1)));
    // Materials are tested before the link count.
    auto twoLinksOtherMaterial = omniAt(b);
    twoLinksOtherMaterial->getLinks().push_back(a);
    twoLinksOtherMaterial->setMaterial(nullptr);

    // v sits below an ArgVisibilityNode that a and b do not, so visibility separates it from a. b
    // only shares a parent with a, and sameControl shares a's control.
    auto underVisibility = omniAt(v), sibling = omniAt(b), sameControl = omniAt(a);
    struct Case {
        const char* what;
        model::FakeOmniLightsNode* other;
        bool result;
        MergeStats counted;
    } cases[] = {
        {"itself", first.get(), false, {}},
        {"other material", otherMaterial.get(), false, {.materials = 1}},
        {"two links, other material", twoLinksOtherMaterial.get(), false, {.materials = 1}},
        {"animated", animated.get(), false, {}},
        {"two links", twoLinks.get(), false, {}},
        {"properties", otherProperties.get(), false, {.properties = 1}},
        {"separated by visibility", underVisibility.get(), false, {.visibility = 1}},
        {"sibling", sibling.get(), true, {}},
        {"same control", sameControl.get(), true, {}},
    };
    for (const Case& c : cases) {
        MergeStats s;
        EXPECT_EQ(first->canMergeWith(*c.other, s), c.result) << c.what;
        EXPECT_EQ(s, c.counted) << c.what;
    }
    // Joined under a level-of-detail node; the null control node of a new
    // node meets nothing.
    EXPECT_FALSE(omniAt(l1)->canMergeWith(*omniAt(l2), stats));
    EXPECT_EQ(stats.lod, 1u);
    EXPECT_TRUE(omniAt(nullptr)->canMergeWith(*omniAt(a), stats));
    // An animated node is refused in this direction too.
    EXPECT_FALSE(animated->canMergeWith(*first, stats));
}

// A y difference of 0.01 or a NaN fails the direction test and raises direction. A difference of
// 0.000005 passes, even across the controls a and b. Visibility is checked before direction, so
// the last refusal raises only visibility.
TEST_F(FakeMergeTest, SpotDirectionsMustAgree) {
    auto first = spotAt(a, osg::Vec3f(0, 0, 1));
    EXPECT_FALSE(first->canMergeWith(*spotAt(a, osg::Vec3f(0, 0.01f, 1)), stats));
    EXPECT_EQ(stats.direction, 1u);
    EXPECT_FALSE(first->canMergeWith(*spotAt(a, osg::Vec3f(0, NAN, 1)), stats));
    EXPECT_EQ(stats.direction, 2u);
    EXPECT_TRUE(first->canMergeWith(*spotAt(b, osg::Vec3f(0, 0.000005f, 1)), stats));
    EXPECT_EQ(stats, (MergeStats{.direction = 2}));
    // The visibility rule comes before the direction.
    EXPECT_FALSE(first->canMergeWith(*spotAt(v, osg::Vec3f(1, 0, 0)), stats));
    EXPECT_EQ(stats.visibility, 1u);
    EXPECT_EQ(stats.direction, 2u);
}

// Lights take link indices by control node in order of first appearance. With n1 and n2 both on a,
// the merge has one link. With n3 first, b becomes link 0 and a link 1, so the lights read 0, 1,
// 1, 1.
TEST_F(FakeMergeTest, OmniMergeSharesLinksByControlNode) {
    model::RootNode* owner = reinterpret_cast<model::RootNode*>(0x1000);
    auto n1 = omniAt(a), n2 = omniAt(a), n3 = omniAt(b);
    n1->setRoot(owner);
    n1->setLights({omni(1, 0, 0, 1), omni(2, 0, 0, 1)});
    n2->setLights({omni(3, 0, 0, 1)});
    n3->setLights({omni(4, 0, 0, 1)});

    // merge builds a new node and leaves its inputs unchanged; it carries the shared material and
    // the first input's root.
    OmniPtr merged = model::FakeOmniLightsNode::merge({n1, n2});
    ASSERT_TRUE(merged);
    EXPECT_NE(merged, n1);
    ASSERT_EQ(merged->getNumParents(), 1u);
    EXPECT_EQ(merged->getParent(0), a);
    std::vector<double> xs;
    for (const FakeOmniLight& l : merged->getLights()) {
        xs.push_back(l.position.x());
        EXPECT_EQ(l.link, 0u);
    }
    EXPECT_THAT(xs, ElementsAre(1, 2, 3));
    EXPECT_EQ(merged->getMaterial(), material);
    EXPECT_EQ(merged->getRoot(), owner);
    EXPECT_EQ(n2->getLights().size(), 1u);  // the sources stay as they were

    merged = model::FakeOmniLightsNode::merge({n3, n1, n2});
    ASSERT_EQ(merged->getNumParents(), 2u);
    EXPECT_EQ(merged->getParent(0), b);
    EXPECT_EQ(merged->getParent(1), a);
    std::vector<std::uint32_t> links;
    for (const FakeOmniLight& l : merged->getLights()) links.push_back(l.link);
    EXPECT_THAT(links, ElementsAre(0, 1, 1, 1));
}

// n1 and n2 share a's control and directions within tolerance, so both use link 0 with n1's exact
// direction. n3 on b adds link 1. n4 is on a but points elsewhere, so it adds link 2 to a again,
// giving 0,0,0,0,1,1,2,2 for two lights per node.
TEST_F(FakeMergeTest, SpotMergeSharesLinksWithinTolerance) {
    auto n1 = spotAt(a, osg::Vec3f(0, 0, 1)), n2 = spotAt(a, osg::Vec3f(0, 0.000005f, 1));
    auto n3 = spotAt(b, osg::Vec3f(0, 0, 1)), n4 = spotAt(a, osg::Vec3f(1, 0, 0));
    for (auto& n : {n1, n2, n3, n4}) n->setLights({spot(1), spot(2)});

    SpotPtr merged = model::FakeSpotLightsNode::merge({n1, n2, n3, n4});
    ASSERT_EQ(merged->getNumParents(), 3u);
    EXPECT_EQ(merged->getParent(0), a);
    EXPECT_EQ(merged->getParent(1), b);
    EXPECT_EQ(merged->getParent(2), a);
    EXPECT_EQ(merged->getLinks()[0].direction, osg::Vec3f(0, 0, 1));
    EXPECT_EQ(merged->getLinks()[2].direction, osg::Vec3f(1, 0, 0));
    std::vector<std::uint32_t> links;
    for (const FakeSpotLight& l : merged->getLights()) {
        links.push_back(l.link);
        EXPECT_TRUE(l.backSide);
    }
    EXPECT_THAT(links, ElementsAre(0, 0, 0, 0, 1, 1, 2, 2));
    EXPECT_EQ(merged->getVersion(), 1);
}

// A single input comes back as the same node, and an empty list throws std::out_of_range for both
// kinds.
TEST_F(FakeMergeTest, MergeEdgeCases) {
    auto n1 = omniAt(a);
    EXPECT_EQ(model::FakeOmniLightsNode::merge({n1}), n1);
    EXPECT_THROW(model::FakeOmniLightsNode::merge({}), std::out_of_range);
    EXPECT_THROW(model::FakeSpotLightsNode::merge({}), std::out_of_range);

    // Read before bad is created, so getting back to live after bad is released shows that the
    // throwing merge left no new object alive.
    const std::uint64_t live = model::ClassRegistry::instance()->getNumAlivedObjects();
    auto bad = omniAt(b);
    // Link 3 is past bad's single link, so merging it throws std::out_of_range.
    bad->setLights({omni(0, 0, 0, 1, 3)});
    EXPECT_THROW(model::FakeOmniLightsNode::merge({n1, bad}), std::out_of_range);
    bad = nullptr;
    EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), live);
}

}  // namespace
