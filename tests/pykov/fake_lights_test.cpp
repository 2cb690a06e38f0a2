/*
 * Checks the pykov fake light sets: the plain and animated omni and spot kinds, each wrapping one
 * model render node that has its own material. The tests cover how each kind names its node and
 * fills its material's uniforms, and how light records flip texture v coordinates before set
 * copies them into the node. They also check that setters update uniforms in place. For the
 * animated kinds, they check how a float becomes a node argument and how per-light key lists are
 * sampled into a fixed number of values per light. Refused input is expected to throw and leave
 * the node and material as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/FakeLightsNode.h"
#include "model/INode.h"
#include "model/Property.h"
#include "pykov/AnimatedFakeOmniLights.h"
#include "pykov/AnimatedFakeSpotLights.h"
#include "pykov/FakeOmniLights.h"
#include "pykov/FakeSpotLights.h"
#include "pykov/Node.h"
#include "pykov/support/UniformTexts.h"
#include "pykov/PropertyFloat.h"

namespace {

using test::uniformTexts;

using OmniRecord = pykov::FakeOmniLights::FakeOmniLight;
using SpotRecord = pykov::FakeSpotLights::FakeSpotLight;

// Returns the first uniform with the given name and throws std::out_of_range carrying that name
// when none matches.
const model::IProperty& uniformNamed(const model::PropertiesSet& material, const char* name) {
    for (const auto& uniform : material.getUniforms()) {
        if (uniform->name == name) return *uniform;
    }
    throw std::out_of_range(name);
}

float floatUniform(const model::PropertiesSet& material, const char* name) {
    // The cast assumes the named uniform is a float property.
    return static_cast<const model::FloatProperty&>(uniformNamed(material, name)).value;
}

osg::Vec3f vec3Uniform(const model::PropertiesSet& material, const char* name) {
    return static_cast<const model::Vec3fProperty&>(uniformNamed(material, name)).value;
}

// Default uniform texts for the omni kinds, in material order; sizeFactors packs the minimum pixel
// size and the maximum distance into x and y.
const std::vector<std::string> kOmniUniforms = {
    "shiftToCamera = 0.000000;",
    "sizeFactors = vec3(20.000000,1000.000000,0.000000);",
    "luminance = 1.000000;",
};
// Spot kinds keep the maximum distance and the minimum pixel size as separate uniforms and add
// coneSetup.
const std::vector<std::string> kSpotUniforms = {
    "shiftToCamera = 0.000000;",
    "maxDistance = 1000.000000;",
    "minSizeInPixels = 20.000000;",
    "coneSetup = vec3(1.000000,0.800000,0.050000);",
    "luminance = 1.000000;",
};

std::vector<std::string> withArg(std::vector<std::string> texts) {
    // The animated kinds add an arg uniform, -1 by default, after all the others.
    texts.push_back("arg = -1.000000;");
    return texts;
}

// Each kind makes its node, named, with its own material holding its
// uniforms in order; the node is the set's one render node, built to "".
TEST(FakeLightSets, NodesMaterialsAndUniforms) {
    struct Case {
        std::function<std::unique_ptr<pykov::IRenderNode>()> make;
        std::uint32_t type;
        const char* kind;
        std::vector<std::string> uniforms;
    };
    const Case cases[] = {
        {[] { return std::make_unique<pykov::FakeOmniLights>("omni"); }, model::FAKE_OMNI_LIGHTS_NODE_ID,
         "fake_omni_lights2", kOmniUniforms},
        {[] { return std::make_unique<pykov::AnimatedFakeOmniLights>("omni"); },
         model::ANIMATED_FAKE_OMNI_LIGHTS_NODE_ID, "animated_fake_omni_lights2", withArg(kOmniUniforms)},
        {[] { return std::make_unique<pykov::FakeSpotLights>("omni"); }, model::FAKE_SPOT_LIGHTS_NODE_ID,
         "fake_spot_lights2", kSpotUniforms},
        {[] { return std::make_unique<pykov::AnimatedFakeSpotLights>("omni"); },
         model::ANIMATED_FAKE_SPOT_LIGHTS_NODE_ID, "animated_fake_spot_lights2", withArg(kSpotUniforms)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::unique_ptr<pykov::IRenderNode> set = c.make();
        EXPECT_EQ(set->build(), "");
        const pykov::RenderNodeList nodes = set->getNodes();
        // Each set exposes exactly one render node, which carries the kind's type id and the given
        // name.
        ASSERT_EQ(nodes.size(), 1u);
        const model::BaseRenderNode& node = *nodes.front();
        EXPECT_EQ(node.getType(), c.type);
        EXPECT_EQ(node.getName(), "omni");
        EXPECT_EQ(set->getNodeNames(), "omni");
        // One parent slot exists from the start and holds null until a control node is set.
        EXPECT_EQ(node.getNumParents(), 1u);
        EXPECT_FALSE(node.getParent(0));
        ASSERT_TRUE(node.getMaterial());
        // materialName differs per kind, while the material's own name stays empty.
        EXPECT_EQ(node.getMaterial()->materialName, c.kind);
        EXPECT_EQ(node.getMaterial()->name, "");
        EXPECT_EQ(uniformTexts(*node.getMaterial()), c.uniforms);
    }
    // A null name gives an empty node name instead of failing.
    EXPECT_EQ(pykov::FakeOmniLights(nullptr).getModelNode()->getName(), "");
}

TEST(FakeLightRecords, FieldsAndFlippedCoordinates) {
    OmniRecord omni;
    EXPECT_EQ(omni.position, osg::Vec3d(0, 0, 0));
    EXPECT_EQ(omni.uv0, osg::Vec2f(0, 0));
    EXPECT_EQ(omni.uv1, osg::Vec2f(0, 0));
    EXPECT_EQ(omni.size, 0.0f);
    // Position is stored as double, and 1e7 is exact in float, so the comparison holds.
    omni.setPos({1.5f, -2, 1e7f});
    omni.setUV({0.1f, 0.2f}, {0.3f, 0.4f});
    omni.setSize(3);
    EXPECT_EQ(omni.position, osg::Vec3d(1.5, -2, 1e7));
    // setUV stores u as given and v as 1 - v, so 0.2 becomes 0.8.
    EXPECT_EQ(omni.uv0, osg::Vec2f(0.1f, 1.0f - 0.2f));
    EXPECT_EQ(omni.uv1, osg::Vec2f(0.3f, 1.0f - 0.4f));
    EXPECT_EQ(omni.size, 3.0f);

    SpotRecord spot;
    EXPECT_EQ(spot.uv0, osg::Vec2f(0, 0));
    EXPECT_EQ(spot.backUv0, osg::Vec2f(0, 0));
    EXPECT_EQ(spot.backUv1, osg::Vec2f(0.25f, 0.5f));
    EXPECT_FALSE(spot.backSide);
    // What setBackUV stores for (0, 1) and (0.25, 0.5) is what a new record holds.
    SpotRecord back;
    back.setBackUV({0, 1}, {0.25f, 0.5f});
    EXPECT_EQ(back.backUv0, spot.backUv0);
    EXPECT_EQ(back.backUv1, spot.backUv1);
    // Flipping gives (0.5, 1 - 0) and (1, 1 - 0.75), and the later setUV changes only the front
    // pair.
    spot.setBackUV({0.5f, 0}, {1, 0.75f});
    spot.setBackSide(true);
    spot.setUV({0, 0}, {1, 1});
    EXPECT_EQ(spot.backUv0, osg::Vec2f(0.5f, 1));
    EXPECT_EQ(spot.backUv1, osg::Vec2f(1, 0.25f));
    EXPECT_TRUE(spot.backSide);
    EXPECT_EQ(spot.uv0, osg::Vec2f(0, 1));
    EXPECT_EQ(spot.uv1, osg::Vec2f(1, 0));
}

// set copies the records, in order, on link 0, and cuts the links to the
// first; later changes to a record do not reach the node.
TEST(FakeLightSets, SetCopiesRecords) {
    pykov::Node control("control");
    pykov::FakeOmniLights omni("omni");
    omni.setControlNode(&control);
    // An extra link is added so that the test can see set cut the list back to one.
    omni.getModelNode()->getLinks().emplace_back();
    std::vector<OmniRecord> records(2);
    records[0].setPos({1, 2, 3});
    records[0].setUV({0.25f, 0.25f}, {0.5f, 0.5f});
    records[0].setSize(4);
    records[1].setPos({-1, 0, 0});
    // set copies each record and assigns it link 0, so a change to records[0] after this call must
    // not show.
    omni.set(records);
    records[0].setPos({9, 9, 9});

    const auto& lights = omni.getModelNode()->getLights();
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].position, osg::Vec3d(1, 2, 3));
    // setUV flipped v from 0.25 to 0.75, while 0.5 flips onto itself.
    EXPECT_EQ(lights[0].uv0, osg::Vec2f(0.25f, 0.75f));
    EXPECT_EQ(lights[0].uv1, osg::Vec2f(0.5f, 0.5f));
    EXPECT_EQ(lights[0].size, 4.0f);
    EXPECT_EQ(lights[0].link, 0u);
    EXPECT_EQ(lights[1].position, osg::Vec3d(-1, 0, 0));
    EXPECT_EQ(omni.getModelNode()->getNumParents(), 1u);
    // Link 0 still points at the control node set earlier.
    EXPECT_EQ(omni.getModelNode()->getParent(0), control.getModelNode());
    // Two lights are expected to count as four primitives.
    EXPECT_EQ(omni.getModelNode()->getNumPrimitives(), 4u);

    // An empty list clears the lights but keeps the single link.
    omni.set({});
    EXPECT_TRUE(omni.getModelNode()->getLights().empty());
    EXPECT_EQ(omni.getModelNode()->getNumParents(), 1u);

    pykov::FakeSpotLights spot("spot");
    // The direction and the control node are set before set(), and both must survive it.
    spot.setDirection({0, 2, 0});
    spot.setControlNode(&control);
    std::vector<SpotRecord> spots(1);
    spots[0].setBackUV({0.1f, 0.2f}, {0.3f, 0.4f});
    spots[0].setBackSide(true);
    spots[0].setSize(2);
    spot.set(spots);
    const auto& spotLights = spot.getModelNode()->getLights();
    ASSERT_EQ(spotLights.size(), 1u);
    // Back UVs arrive flipped just as the front ones do.
    EXPECT_EQ(spotLights[0].backUv0, osg::Vec2f(0.1f, 1.0f - 0.2f));
    EXPECT_EQ(spotLights[0].backUv1, osg::Vec2f(0.3f, 1.0f - 0.4f));
    EXPECT_TRUE(spotLights[0].backSide);
    EXPECT_EQ(spotLights[0].size, 2.0f);
    EXPECT_EQ(spotLights[0].link, 0u);
    // The link keeps its control node and direction.
    EXPECT_EQ(spot.getModelNode()->getParent(0), control.getModelNode());
    EXPECT_EQ(spot.getModelNode()->getLinks().front().direction, osg::Vec3f(0, 1, 0));
}

// The setters change the material's own uniforms.
TEST(FakeLightSets, UniformSetters) {
    pykov::FakeOmniLights omni("omni");
    const model::PropertiesSet& omniMaterial = *omni.getMaterial();
    omni.setMinSizeInPixels(5);
    omni.setMaxDistance(300);
    // minSizeInPixels and maxDistance write x and y of the one sizeFactors uniform, and each
    // setter keeps the other component.
    EXPECT_EQ(vec3Uniform(omniMaterial, "sizeFactors"), osg::Vec3f(5, 300, 0));
    omni.setMinSizeInPixels(7);
    EXPECT_EQ(vec3Uniform(omniMaterial, "sizeFactors"), osg::Vec3f(7, 300, 0));
    omni.setShiftToCamera(0.5f);
    EXPECT_EQ(floatUniform(omniMaterial, "shiftToCamera"), 0.5f);
    // There are still three uniforms: the setters replace values in place instead of adding
    // entries.
    EXPECT_EQ(omniMaterial.getUniforms().size(), 3u);

    pykov::FakeSpotLights spot("spot");
    const model::PropertiesSet& spotMaterial = *spot.getMaterial();
    spot.setMinSizeInPixels(5);
    spot.setMaxDistance(300);
    spot.setShiftToCamera(-1);
    spot.setConeSetup({0.5f, 0.25f, 2});
    // Setting values keeps the order of kSpotUniforms, and only the numbers differ.
    EXPECT_EQ(uniformTexts(spotMaterial), (std::vector<std::string>{
                                              "shiftToCamera = -1.000000;",
                                              "maxDistance = 300.000000;",
                                              "minSizeInPixels = 5.000000;",
                                              "coneSetup = vec3(0.500000,0.250000,2.000000);",
                                              "luminance = 1.000000;",
                                          }));
}

TEST(FakeLightSets, SpotDirectionNormalised) {
    struct Case {
        pykov::Float3 given;
        osg::Vec3f stored;
    };
    // A zero vector stays zero instead of being divided by its length; (3, 4, 0) has length 5; a
    // negative axis keeps its sign.
    const Case cases[] = {
        {{0, 0, 2}, {0, 0, 1}},
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, -0.5f, 0}, {0, -1, 0}},
    };
    pykov::AnimatedFakeSpotLights spot("spot");
    for (const Case& c : cases) {
        spot.setDirection(c.given);
        const osg::Vec3f d = spot.getModelNode()->getLinks().front().direction;
        // Compared per component within 1e-6 to allow for rounding in the division.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[k], c.stored[k], 1e-6f) << k;
    }
}

// The luminance property takes the place of the set's own uniform, named
// "luminance"; later changes to the script's property do not reach it.
TEST(FakeLightSets, LuminanceReplacedInPlace) {
    pykov::FakeSpotLights spot("spot");
    pykov::PropertyFloat luminance(3.0f);
    // The property's value at this call, 3, is what gets stored; setting 9 afterward does not
    // reach the material.
    spot.setLuminance(&luminance);
    luminance.set(9);
    const model::PropertiesSet& material = *spot.getMaterial();
    // There are five uniforms as before and luminance is still last, so the old entry was
    // replaced, not followed by a new one.
    ASSERT_EQ(material.getUniforms().size(), 5u);
    EXPECT_EQ(uniformTexts(material).back(), "luminance = 3.000000;");

    pykov::AnimatedFakeOmniLights omni("omni");
    pykov::PropertyFloat animated(2, {{0, 1}, {1, 2}});
    omni.setLuminance(&animated);
    const std::vector<std::string> texts = uniformTexts(*omni.getMaterial());
    ASSERT_EQ(texts.size(), 4u);
    // An animated property writes its keys as time,value pairs after the leading 2, and the entry
    // stays at index 2, ahead of arg.
    EXPECT_EQ(texts[2], "luminance = animation(2, 0.000000,1.000000,1.000000,2.000000);");
    EXPECT_EQ(texts[3], "arg = -1.000000;");
}

TEST(FakeLightSets, TextureInSlotZero) {
    pykov::FakeOmniLights omni("a");
    pykov::AnimatedFakeOmniLights animatedOmni("b");
    pykov::FakeSpotLights spot("c");
    pykov::AnimatedFakeSpotLights animatedSpot("d");
    omni.setTexture("sprite.dds");
    animatedOmni.setTexture("sprite.dds");
    spot.setTexture("spot.dds");
    animatedSpot.setTexture("spot.dds");
    // The same file name on two kinds gives equal slot 0 textures.
    EXPECT_EQ(omni.getMaterial()->textures[0], animatedOmni.getMaterial()->textures[0]);
    EXPECT_EQ(omni.getMaterial()->textures[0].name, "sprite.dds");
    EXPECT_EQ(animatedSpot.getMaterial()->textures[0].name, "spot.dds");
    EXPECT_EQ(spot.getMaterial()->textures[0].name, "spot.dds");
    // Every slot other than 0 stays unset.
    for (std::uint32_t slot = 1; slot < model::NUM_TEXTURE_SLOTS; ++slot)
        EXPECT_FALSE(omni.getMaterial()->textures[slot].isSet()) << slot;
}

TEST(AnimatedFakeLightSets, AnimationArgument) {
    struct Case {
        float value;
        std::int32_t argument;
    };
    // The node argument is the value truncated toward zero (2.9 to 2, -1.9 to -1, -0.5 to 0),
    // while the arg uniform keeps the float itself; 2147483520 is the largest float below 2^31.
    const Case accepted[] = {
        {2.9f, 2}, {-1.0f, -1}, {0.0f, 0}, {-1.9f, -1}, {-0.5f, 0}, {7.0f, 7}, {2147483520.0f, 2147483520},
    };
    pykov::AnimatedFakeOmniLights omni("omni");
    pykov::AnimatedFakeSpotLights spot("spot");
    for (const Case& c : accepted) {
        omni.setAnimationArg(c.value);
        spot.setAnimationArg(c.value);
        EXPECT_EQ(omni.getAnimatedNode()->getArgument(), c.argument) << c.value;
        EXPECT_EQ(spot.getAnimatedNode()->getArgument(), c.argument) << c.value;
        EXPECT_EQ(floatUniform(*omni.getMaterial(), "arg"), c.value);
        EXPECT_EQ(floatUniform(*spot.getMaterial(), "arg"), c.value);
    }

    omni.setAnimationArg(4.5f);
    // Refused are NaN, both infinities, anything at or below -2 and anything at or above 2^31,
    // that is, values whose truncation falls below -1 or outside int32.
    const float refused[] = {
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        -2.0f,
        -1e9f,
        2147483648.0f,
        1e20f,
    };
    for (const float value : refused) {
        EXPECT_THROW(omni.setAnimationArg(value), std::invalid_argument) << value;
        // 4.5 was the last accepted value, so argument 4 and uniform 4.5 must remain after each
        // refusal.
        EXPECT_EQ(omni.getAnimatedNode()->getArgument(), 4) << value;
        EXPECT_EQ(floatUniform(*omni.getMaterial(), "arg"), 4.5f) << value;
    }
    try {
        spot.setAnimationArg(-2.0f);
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The message prints the value in its shortest form, -2.
        EXPECT_STREQ(e.what(), "Animation argument -2 is out of range.");
    }
}

std::vector<pykov::FloatKeyTuple> line(float from, float to) {
    // Two keys: value from at time 0 and value to at time 1.
    return {{0.0f, from}, {1.0f, to}};
}

TEST(AnimatedFakeLightSets, SampledAnimation) {
    using pykov::sampleLightsAnimation;
    // The index of each entry must be its position.
    EXPECT_TRUE(sampleLightsAnimation({{0, line(0, 1)}, {2, line(0, 1)}}).empty());
    // A lone entry with index 1 fails the same way, and an empty list gives nothing; none of these
    // cases throws.
    EXPECT_TRUE(sampleLightsAnimation({{1, line(0, 1)}}).empty());
    EXPECT_TRUE(sampleLightsAnimation({}).empty());

    // Samples come light by light. A line from 0 to 127 yields sample k close to k, and two lights
    // give 256 samples below, so each light has 128 samples taken at times k / 127 across [0, 1].
    const ko::vector<float> two = sampleLightsAnimation({{0, line(0, 127)}, {1, {{0.5f, 3.0f}}}});
    ASSERT_EQ(two.size(), 2 * model::FAKE_LIGHT_SAMPLES);
    for (std::uint32_t k = 0; k < model::FAKE_LIGHT_SAMPLES; ++k) {
        EXPECT_NEAR(two[k], static_cast<float>(k), 1e-4f) << k;                 // light 0 first
        EXPECT_EQ(two[model::FAKE_LIGHT_SAMPLES + k], 3.0f) << k;               // one key: its value
    }

    // Keys out of order are sorted; no keys give zeros.
    const ko::vector<float> sorted = sampleLightsAnimation({{0, {{1, 2}, {0, 0}}}, {1, {}}});
    ASSERT_EQ(sorted.size(), 2 * model::FAKE_LIGHT_SAMPLES);
    EXPECT_EQ(sorted[0], 0.0f);
    EXPECT_EQ(sorted[model::FAKE_LIGHT_SAMPLES - 1], 2.0f);
    EXPECT_NEAR(sorted[64], 2.0f * 64 / 127, 1e-6f);
    for (std::uint32_t k = 0; k < model::FAKE_LIGHT_SAMPLES; ++k) EXPECT_EQ(sorted[model::FAKE_LIGHT_SAMPLES + k], 0.0f);

    // A NaN key time is refused with std::invalid_argument.
    EXPECT_THROW(sampleLightsAnimation({{0, {{std::numeric_limits<float>::quiet_NaN(), 1}}}}), std::invalid_argument);
}

TEST(AnimatedFakeLightSets, SamplesReachTheNode) {
    pykov::AnimatedFakeSpotLights spot("spot");
    // Two correctly numbered lights give 2 * 128 samples on the node.
    spot.setLightsAnimation({{0, line(1, 1)}, {1, line(0, 1)}});
    EXPECT_EQ(spot.getAnimatedNode()->getSamples().size(), 256u);
    // A misnumbered list empties the node's samples.
    spot.setLightsAnimation({{0, line(1, 1)}, {2, line(0, 1)}});
    EXPECT_TRUE(spot.getAnimatedNode()->getSamples().empty());

    pykov::AnimatedFakeOmniLights omni("omni");
    omni.setLightsAnimation({{0, line(2, 2)}});
    // A constant line gives every sample the same value.
    EXPECT_EQ(omni.getAnimatedNode()->getSamples(), ko::vector<float>(model::FAKE_LIGHT_SAMPLES, 2.0f));
    // A refused key list leaves the samples as they were.
    EXPECT_THROW(omni.setLightsAnimation({{0, {{std::numeric_limits<float>::infinity(), 0}}}}),
                 std::invalid_argument);
    // The infinite key time throws before the node's samples are replaced.
    EXPECT_EQ(omni.getAnimatedNode()->getSamples().size(), model::FAKE_LIGHT_SAMPLES);
    // The animated node is the set's render node.
    EXPECT_EQ(omni.getNodes().front().get(), omni.getAnimatedNode().get());
}

}  // namespace
