// The model boxes the save computes: the box of the geometry posed at
// argument 0 and the light box around it, with the validity rule they use.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "model/ArgAnimationNode.h"
#include "model/FakeLightsNode.h"
#include "model/Property.h"
#include "model/support/SceneBuilder.h"
#include "model/utils/ModelBoxes.h"

namespace {

using model::BoundingBox;
using osg::Matrixd;
using scenetest::Scene;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

BoundingBox box(float x0, float y0, float z0, float x1, float y1, float z1) { return {x0, y0, z0, x1, y1, z1}; }

// Cases: the default box and any box with a maximum below its minimum are invalid. A point box
// whose maximum equals its minimum is valid, and so are infinite bounds. A NaN on any bound, even
// on both ends of one axis, makes the box invalid.
TEST(ModelBoxes, ValidWhenNoMaximumIsBelowItsMinimumAndNothingIsNaN) {
    struct Case {
        BoundingBox box;
        bool valid;
    };
    const Case cases[] = {
        {BoundingBox(), false},
        {box(1, 2, 3, 1, 2, 3), true},
        {box(0, 0, 0, 1, 1, 1), true},
        {box(0, 0, 0, 1, -1, 1), false},
        {box(-kInf, -kInf, -kInf, kInf, kInf, kInf), true},
        {box(kNaN, 0, 0, 1, 1, 1), false},
        {box(0, 0, 0, 1, 1, kNaN), false},
        {box(0, kNaN, 0, 1, kNaN, 1), false},
    };
    // The failure message prints all six bounds in min-then-max order, so the failing case can be
    // identified.
    for (const Case& c : cases) {
        EXPECT_EQ(model::utils::isValidBox(c.box), c.valid)
            << c.box.minX << ' ' << c.box.minY << ' ' << c.box.minZ << ' ' << c.box.maxX << ' ' << c.box.maxY << ' '
            << c.box.maxZ;
    }
    // The box's own test lets NaN pass, and keeps doing so.
    EXPECT_TRUE(box(kNaN, 0, 0, 1, 1, 1).isSet());
}

// Expected box traced. Link 0 moves (0,0,0) and (1,1,1) by (10,0,0), giving max x 11. Link 1 poses
// the animation at argument 0, key (0,5,0), giving (2,5,0) and (3,6,0), so max y is 6. The hull is
// scaled by 2, so min is -2. The light at z 50 with size 2 gives max z 51. The unlinked node and
// the empty shell add nothing.
TEST(ModelBoxes, BoundingBoxIsTheUnionOverLinksUnderTheirOwnNodesPosedAtArgumentZero) {
    Scene s;
    auto root = s.node("root");
    auto moved = s.transform("moved", Matrixd::translate(10, 0, 0), root);
    auto animated = s.add<model::ArgAnimationNode>("model::ArgAnimationNode", "animated", root);
    animated->setPositionChannels({model::PositionChannel{2, {{0.0, {0, 5, 0}}, {1.0, {0, 9, 0}}}}});
    auto scaled = s.transform("scaled", Matrixd::scale(2, 2, 2), root);
    auto far = s.transform("far", Matrixd::translate(1000, 1000, 1000), root);

    // Two links: vertices 0 and 1 on link 0, 2 and 3 on link 1.
    model::Vertices v = leaftest::vertices({{model::POSITION0, 4, {0, 0, 0, 0, 1, 1, 1, 0, 2, 0, 0, 1, 3, 1, 0, 1}}});
    auto twoLinks = leaftest::make<model::RenderNode>("model::RenderNode");
    twoLinks->setMaterial(leaftest::materialFor(v));
    twoLinks->setGeometry(v, leaftest::indices({0, 1, 2, 1, 2, 3}),
                          {scenetest::linkTo(moved), scenetest::linkTo(animated)});
    s.model->addRenderNode(twoLinks);

    auto unlinked = s.render("unlinked", far, {100, 100, 100, 101, 101, 101, 102, 102, 102});
    // With its links cleared, this node's far-off points at 100 to 102 must not reach the box.
    unlinked->getLinks().clear();

    auto sprites = leaftest::make<model::FakeOmniLightsNode>("model::FakeOmniLightsNode");
    model::FakeOmniLight light;
    light.position.set(0, 0, 50);
    light.size = 2;
    sprites->setLights({light});
    sprites->setParent(0, root);
    s.model->addRenderNode(sprites);

    s.shell("hull", scaled, {-1, -1, -1, 0, 0, 0, -0.5f, 0, 0});
    auto empty = leaftest::make<model::ShellNode>("model::ShellNode");
    empty->setParent(0, far);
    s.model->addShellNode(empty);

    EXPECT_EQ(model::utils::calcBoundingBox(s.model.get()), box(-2, -2, -2, 11, 6, 51));
}

// A light alone brings no geometry, so the result is the default box, which the first test showed
// is invalid.
TEST(ModelBoxes, ModelWithoutGeometryHasTheEmptyBox) {
    Scene s;
    s.light("lamp", s.node("root"));
    EXPECT_EQ(model::utils::calcBoundingBox(s.model.get()), BoundingBox());
}

// A plain float property named "distance" whose value is the same at every argument.
model::PropertyPtr staticDistance(float d) {
    auto p = leaftest::make<model::FloatProperty>("model::Property<float>");
    p->name = "distance";
    p->value = d;
    return p;
}

// Each value is appended as a key whose time is the number of keys before it, so the values get
// times 0, 1, 2 and so on.
model::PropertyPtr animatedDistance(std::initializer_list<float> values) {
    auto p = leaftest::animatedFloat("distance", 1);
    for (float v : values) p->keys.push_back({double(p->keys.size()), v});
    return p;
}

// The widening is the largest distance over every light and every key of an animated distance. NaN
// values are skipped. Below zero counts as zero, so the box never shrinks.
TEST(ModelBoxes, LightBoxWidensTheBoundingBoxByTheLargestDistance) {
    struct Case {
        const char* name;
        std::vector<model::PropertyPtr> distances;
        float widening;
    };
    const Case cases[] = {
        {"no lights", {}, 0},
        {"distances 0", {staticDistance(0), staticDistance(0)}, 0},
        {"largest static", {staticDistance(2), staticDistance(3.5f), staticDistance(1)}, 3.5f},
        {"every key counts", {staticDistance(2), animatedDistance({1, 5, 4})}, 5},
        {"NaN is ignored", {staticDistance(kNaN), animatedDistance({kNaN, 1.5f})}, 1.5f},
        {"negative never shrinks", {staticDistance(-3), animatedDistance({-1})}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        auto root = s.node("root");
        // The expectation widens this stored box. For example, a widening of 3.5 gives (-3.5,
        // -2.5, -1.5) to (6.5, 7.5, 8.5).
        s.model->boundingBox = box(0, 1, 2, 3, 4, 5);
        for (const model::PropertyPtr& d : c.distances) s.light("lamp", root)->setParameter(model::LIGHT_DISTANCE, d);
        const float w = c.widening;
        EXPECT_EQ(model::utils::calcLightBox(s.model.get()), box(0 - w, 1 - w, 2 - w, 3 + w, 4 + w, 5 + w));
    }
}

}  // namespace
