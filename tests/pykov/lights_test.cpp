/*
 * Tests the pykov light wrappers. Omni and spot lights create a named model light node of their
 * type. Each float setter puts the script object's own property into a parameter slot, and
 * setControlNode parents the light node. setAngles stores phi as given and stores a newly built
 * theta derived from phi. slot, staticValue and keysOf read a parameter back as a property, a
 * static float or an animated track.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/LightNode.h"
#include "model/Property.h"
#include "pykov/ILight.h"
#include "pykov/Node.h"
#include "pykov/OmniLight.h"
#include "pykov/PropertyFloat.h"
#include "pykov/SpotLight.h"

namespace {

const model::IProperty& slot(const pykov::ILight& light, model::LightParameter p) {
    // The parameter pointer is dereferenced as it is, so the slot has to be filled; every light
    // parameter used here is.
    return *light.getLightNode()->getParameter(p);
}

float staticValue(const model::IProperty& p) {
    // The class name is checked first, so a slot that is not a static float shows up as a failed
    // expectation.
    EXPECT_STREQ(p.className(), "model::Property<float>");
    return static_cast<const model::FloatProperty&>(p).value;
}

TEST(Lights, NamesAndTypes) {
    const pykov::OmniLight omni("a");
    const pykov::SpotLight spot("b");
    EXPECT_EQ(omni.getLightNode()->getName(), "a");
    EXPECT_EQ(omni.getLightNode()->getLightType(), model::LIGHT_OMNI);
    EXPECT_EQ(spot.getLightNode()->getName(), "b");
    EXPECT_EQ(spot.getLightNode()->getLightType(), model::LIGHT_SPOT);
    EXPECT_EQ(omni.getNodeName(), "a");
    EXPECT_EQ(pykov::OmniLight("").getNodeName(), "");

    // A bare ILight has no light node, and its node name is the fixed text "EMPTY_NODE".
    const pykov::ILight bare;
    EXPECT_FALSE(bare.getLightNode());
    EXPECT_EQ(bare.getNodeName(), "EMPTY_NODE");
}

// Each setter puts the property the script object holds into its slot (the
// same object, keeping its name); a later set() on the script object
// replaces the object's property and leaves the light's.
TEST(Lights, SettersShareTheHeldProperty) {
    using Setter = void (*)(pykov::SpotLight&, pykov::PropertyFloat&);
    // The setters capture nothing, so each lambda converts to the plain function pointer type
    // Setter.
    const struct {
        model::LightParameter parameter;
        Setter set;
    } cases[] = {
        {model::LIGHT_BRIGHTNESS, [](pykov::SpotLight& l, pykov::PropertyFloat& p) { l.setBrightness(&p); }},
        {model::LIGHT_DISTANCE, [](pykov::SpotLight& l, pykov::PropertyFloat& p) { l.setDistance(&p); }},
        {model::LIGHT_SPECULAR_AMOUNT, [](pykov::SpotLight& l, pykov::PropertyFloat& p) { l.setSpecularAmount(&p); }},
        {model::LIGHT_SOFTNESS, [](pykov::SpotLight& l, pykov::PropertyFloat& p) { l.setSoftness(&p); }},
        {model::LIGHT_PHI, [](pykov::SpotLight& l, pykov::PropertyFloat& p) { l.setPhi(&p); }},
        {model::LIGHT_THETA, [](pykov::SpotLight& l, pykov::PropertyFloat& p) { l.setTheta(&p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(model::getLightParameterName(c.parameter));
        pykov::SpotLight light("s");
        pykov::PropertyFloat value(2.5f);
        c.set(light, value);
        // The slot holds the very property object that the script object holds, not a copy.
        EXPECT_EQ(&slot(light, c.parameter), value.getProperty().get());
        EXPECT_EQ(slot(light, c.parameter).name, "_DUMMY_NAME_");
        // set() gives the script object a new property, so the slot still reads 2.5.
        value.set(5.0f);
        EXPECT_EQ(staticValue(slot(light, c.parameter)), 2.5f);
    }

    pykov::OmniLight omni("o");
    {
        pykov::PropertyFloat3 color({1, 0.5f, 0.25f});
        omni.setColor(&color);
        // The colour property stays in the slot after `color` goes out of scope at the closing
        // brace, so the light keeps its own reference to it.
        EXPECT_EQ(&slot(omni, model::LIGHT_COLOR), color.getProperty().get());
    }
    // The light keeps the colour after the script object is gone.
    const auto& color = static_cast<const model::Vec3fProperty&>(slot(omni, model::LIGHT_COLOR));
    EXPECT_EQ(color.value, osg::Vec3f(1, 0.5f, 0.25f));
    // The other slots keep their defaults.
    EXPECT_EQ(slot(omni, model::LIGHT_BRIGHTNESS).name, "brightness");
}

TEST(Lights, ControlNode) {
    pykov::Node node("n");
    pykov::OmniLight light("l");
    // The light node has no parent until a control node is given.
    EXPECT_FALSE(light.getLightNode()->getParent(0));
    light.setControlNode(&node);
    EXPECT_EQ(light.getLightNode()->getParent(0), node.getModelNode());
}

struct Key {
    double time;
    float value;
};

std::vector<Key> keysOf(const model::IProperty& p) {
    EXPECT_STREQ(p.className(), "model::AnimatedProperty<float>");
    std::vector<Key> out;
    // Keys are copied into the local Key type, so whole tracks can be compared with EXPECT_EQ.
    for (const auto& k : static_cast<const model::AnimatedFloatProperty&>(p).keys) out.push_back({k.time, k.value});
    return out;
}

bool operator==(const Key& a, const Key& b) {
    // Comparison is exact; the expected values are ones float arithmetic gives exactly.
    return a.time == b.time && a.value == b.value;
}

// theta becomes p0 - theta * p0, p0 being phi at argument 0.
TEST(Lights, SetAnglesStoresThetaAsAFractionOfPhi) {
    struct Case {
        const char* what;
        pykov::PropertyFloat phi;
        pykov::PropertyFloat theta;
        float staticTheta;            // when theta is static
        std::uint32_t argument;       // when theta is animated
        std::vector<Key> thetaKeys;   // when theta is animated
    };
    // For static phi and theta, theta becomes 1 - 0.25 * 1 = 0.75. Animated phi keys (-1, 0) and
    // (1, 4) give 2 at argument 0, so theta becomes 2 - 0.25 * 2 = 1.5. Phi with no keys counts as
    // 0, giving 0.
    Case cases[] = {
        {"static both", pykov::PropertyFloat(1.0f), pykov::PropertyFloat(0.25f), 0.75f, 0, {}},
        {"animated phi sampled at 0", pykov::PropertyFloat(1, {{-1, 0}, {1, 4}}), pykov::PropertyFloat(0.25f), 1.5f,
         0, {}},
        {"animated phi without keys", pykov::PropertyFloat(1, {}), pykov::PropertyFloat(0.25f), 0.0f, 0, {}},
        // p0 = 2: keys (0, 2 - 0.5 * 2) and (1, 2 - 0.25 * 2).
        {"animated theta", pykov::PropertyFloat(3, {{0, 2}, {5, 7}}), pykov::PropertyFloat(9, {{0, 0.5f}, {1, 0.25f}}),
         0, 9, {{0, 1.0f}, {1, 1.5f}}},
        // p0 = 1e-4 shrinks theta's swing below the reduction tolerance: the
        // new keys are reduced again.
        {"new keys reduced", pykov::PropertyFloat(1e-4f), pykov::PropertyFloat(2, {{0, 0}, {0.5f, 1}, {1, 0}}), 0, 2,
         {{0, 1e-4f}}},
        {"animated theta, phi without keys", pykov::PropertyFloat(3, {}), pykov::PropertyFloat(4, {{0, 0.5f}}), 0, 4,
         {{0, 0.0f}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        pykov::SpotLight light("s");
        light.setAngles(&c.phi, &c.theta);
        // Phi is stored as the script's own object.
        EXPECT_EQ(&slot(light, model::LIGHT_PHI), c.phi.getProperty().get());
        const model::IProperty& theta = slot(light, model::LIGHT_THETA);
        EXPECT_EQ(theta.name, "EMPTY_NAME");
        // Theta is a new property named "EMPTY_NAME". When theta is animated, the new property
        // takes theta's argument.
        EXPECT_NE(&theta, c.theta.getProperty().get());
        if (c.theta.getProperty()->isAnimated()) {
            EXPECT_EQ(static_cast<const model::AnimatedFloatProperty&>(theta).argument, c.argument);
            EXPECT_EQ(keysOf(theta), c.thetaKeys);
        } else {
            EXPECT_EQ(staticValue(theta), c.staticTheta);
        }
    }
}

// setTheta stores the script's theta itself; setAngles replaces phi too.
TEST(Lights, SetThetaAfterSetAngles) {
    pykov::SpotLight light("s");
    pykov::PropertyFloat phi(2.0f), theta(0.5f), other(3.0f);
    light.setAngles(&phi, &theta);
    // 2 - 0.5 * 2 = 1.
    EXPECT_EQ(staticValue(slot(light, model::LIGHT_THETA)), 1.0f);
    light.setTheta(&other);
    EXPECT_EQ(&slot(light, model::LIGHT_THETA), other.getProperty().get());
    light.setAngles(&other, &theta);
    EXPECT_EQ(&slot(light, model::LIGHT_PHI), other.getProperty().get());
    // The new phi is 3 and theta is again 0.5, so 3 - 0.5 * 3 = 1.5. The value is recomputed from
    // the theta passed in, not from the slot that setTheta filled.
    EXPECT_EQ(staticValue(slot(light, model::LIGHT_THETA)), 1.5f);
}

}  // namespace
