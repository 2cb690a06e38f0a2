// Light nodes and connectors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "ko/Exception.h"
#include "model/Connector.h"
#include "model/LightNode.h"
#include "model/support/LeafHelpers.h"

namespace {

using leaftest::animatedFloat;
using leaftest::arguments;
using leaftest::make;
using model::LightNode;
using model::ObjectPtr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The six float parameters; LIGHT_COLOR, the seventh, holds a vec3.
const model::LightParameter kFloatParameters[] = {
    model::LIGHT_BRIGHTNESS, model::LIGHT_PHI,   model::LIGHT_THETA, model::LIGHT_DISTANCE, model::LIGHT_SPECULAR_AMOUNT,
    model::LIGHT_SOFTNESS,
};

// Precondition: the parameter currently holds a FloatProperty, since the cast is unchecked.
float floatValue(const LightNode& light, model::LightParameter p) {
    return static_cast<const model::FloatProperty&>(*light.getParameter(p)).value;
}

// Making a light adds 8 live objects: the node and its 7 parameter properties. All 8 are gone
// again once the light is released. Defaults are a zero colour and zero floats, except a specular
// amount of 1.
TEST(LightNode, CreationMakesSevenParametersThroughTheRegistry) {
    model::ClassRegistry* registry = model::ClassRegistry::instance();
    const std::uint64_t before = registry->getNumAlivedObjects();
    {
        auto light = make<LightNode>("model::LightNode");
        EXPECT_EQ(registry->getNumAlivedObjects(), before + 8);
        EXPECT_EQ(light->getVersion(), 2);
        EXPECT_EQ(light->getLightType(), model::LIGHT_OMNI);
        EXPECT_FALSE(light->getTexture().isSet());
        EXPECT_FALSE(light->getParent(0));
        EXPECT_THAT(arguments(*light), IsEmpty());

        const auto& color = light->getParameter(model::LIGHT_COLOR);
        ASSERT_TRUE(color);
        EXPECT_STREQ(color->className(), "model::Property<osg::Vec3f>");
        EXPECT_EQ(color->name, "color");
        EXPECT_EQ(static_cast<const model::Vec3fProperty&>(*color).value, osg::Vec3f(0, 0, 0));
        for (model::LightParameter p : kFloatParameters) {
            SCOPED_TRACE(model::getLightParameterName(p));
            ASSERT_TRUE(light->getParameter(p));
            EXPECT_STREQ(light->getParameter(p)->className(), "model::Property<float>");
            EXPECT_EQ(light->getParameter(p)->name, model::getLightParameterName(p));
            EXPECT_EQ(floatValue(*light, p), p == model::LIGHT_SPECULAR_AMOUNT ? 1.0f : 0.0f);
        }
    }
    EXPECT_EQ(registry->getNumAlivedObjects(), before);
}

TEST(LightNode, ParameterNames) {
    EXPECT_STREQ(model::getLightParameterName(model::LIGHT_SPECULAR_AMOUNT), "specularAmount");
    // An out-of-range parameter gets a fallback name instead of throwing.
    EXPECT_STREQ(model::getLightParameterName(model::NUM_LIGHT_PARAMETERS), "UnknownLightParameter");
}

// After the property list, the parameters are reported in parameter order, not the order they were
// set. Softness is set before brightness but comes after it, and phi's NO_ARGUMENT is skipped,
// giving 8, 1, 3, 4.
TEST(LightNode, ReportsPropertiesThenAnimatedParametersInOrder) {
    auto light = make<LightNode>("model::LightNode");
    model::setProperty(light->getProperties(), animatedFloat("flicker", 8));
    light->setParameter(model::LIGHT_SOFTNESS, animatedFloat("softness", 4));
    light->setParameter(model::LIGHT_PHI, animatedFloat("phi", model::NO_ARGUMENT));
    light->setParameter(model::LIGHT_BRIGHTNESS, animatedFloat("brightness", 3));
    auto color = make<model::AnimatedVec3fProperty>("model::AnimatedProperty<osg::Vec3f>");
    color->argument = 1;
    light->setParameter(model::LIGHT_COLOR, color);
    EXPECT_THAT(arguments(*light), ElementsAre(8, 1, 3, 4));
}

// A parameter takes only a property of its value type, float for the float parameters and vec3 for
// colour, animated ones included. Null is refused. A refusal throws ko::ExtException and leaves
// the old property in place, and an out-of-range parameter throws std::out_of_range for both get
// and set.
TEST(LightNode, ParametersRefuseOtherValueTypes) {
    auto light = make<LightNode>("model::LightNode");
    const model::PropertyPtr color = light->getParameter(model::LIGHT_COLOR);
    const model::PropertyPtr brightness = light->getParameter(model::LIGHT_BRIGHTNESS);
    auto vec3 = make<model::Vec3fProperty>("model::Property<osg::Vec3f>");
    auto flt = make<model::FloatProperty>("model::Property<float>");
    auto argument = make<model::ArgumentProperty>("model::ArgumentProperty");
    auto vec4 = make<model::AnimatedVec4fProperty>("model::AnimatedProperty<osg::Vec4f>");

    struct Case {
        model::LightParameter parameter;
        model::PropertyPtr property;
    } refused[] = {
        {model::LIGHT_BRIGHTNESS, vec3},     {model::LIGHT_COLOR, flt},
        {model::LIGHT_BRIGHTNESS, argument}, {model::LIGHT_COLOR, vec4},
        {model::LIGHT_SOFTNESS, nullptr},    {model::LIGHT_COLOR, nullptr},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(model::getLightParameterName(c.parameter));
        EXPECT_THROW(light->setParameter(c.parameter, c.property), ko::ExtException);
    }
    EXPECT_EQ(light->getParameter(model::LIGHT_COLOR), color);
    EXPECT_EQ(light->getParameter(model::LIGHT_BRIGHTNESS), brightness);
    EXPECT_THROW(light->getParameter(model::NUM_LIGHT_PARAMETERS), std::out_of_range);
    EXPECT_THROW(light->setParameter(model::NUM_LIGHT_PARAMETERS, flt), std::out_of_range);

    // The message names the parameter and the refused class.
    try {
        light->setParameter(model::LIGHT_BRIGHTNESS, vec3);
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Light parameter brightness takes a float property, not model::Property<osg::Vec3f>.");
    }

    // The right classes are taken, the old object released.
    const std::uint32_t refs = brightness->refCount();
    light->setParameter(model::LIGHT_BRIGHTNESS, flt);
    EXPECT_EQ(light->getParameter(model::LIGHT_BRIGHTNESS), flt);
    EXPECT_EQ(brightness->refCount(), refs - 1);
    light->setParameter(model::LIGHT_COLOR, vec3);
    EXPECT_EQ(light->getParameter(model::LIGHT_COLOR), vec3);
}

// The property list is separate from the parameters: a property named "color" in the list leaves
// the colour parameter alone.
TEST(LightNode, PropertyListIsApartFromTheParameters) {
    auto light = make<LightNode>("model::LightNode");
    const model::PropertyPtr color = light->getParameter(model::LIGHT_COLOR);
    auto other = make<model::Vec3fProperty>("model::Property<osg::Vec3f>");
    other->name = "color";
    model::setProperty(light->getProperties(), other);
    EXPECT_EQ(light->getParameter(model::LIGHT_COLOR), color);
    EXPECT_EQ(light->getProperties().size(), 1u);
}

// The clone adds only itself to the live count, because the parameter objects are shared, not
// copied. A value changed through the original is seen by the copy. setParameter on the original
// rebinds only the original.
TEST(LightNode, CloneSharesTheParameterObjects) {
    model::ClassRegistry* registry = model::ClassRegistry::instance();
    auto light = make<LightNode>("model::LightNode");
    light->setLightType(model::LIGHT_SPOT);
    light->getTexture().name = "glow.dds";
    const std::uint64_t before = registry->getNumAlivedObjects();
    ObjectPtr<model::INode> copyNode = light->clone();
    EXPECT_EQ(registry->getNumAlivedObjects(), before + 1);
    auto* copy = static_cast<LightNode*>(copyNode.get());
    EXPECT_EQ(copy->getLightType(), model::LIGHT_SPOT);
    EXPECT_EQ(copy->getTexture().name, "glow.dds");
    EXPECT_EQ(copy->getVersion(), 2);

    static_cast<model::FloatProperty&>(*light->getParameter(model::LIGHT_BRIGHTNESS)).value = 5.0f;
    EXPECT_EQ(floatValue(*copy, model::LIGHT_BRIGHTNESS), 5.0f);

    light->setParameter(model::LIGHT_DISTANCE, make<model::FloatProperty>("model::Property<float>"));
    EXPECT_NE(copy->getParameter(model::LIGHT_DISTANCE), light->getParameter(model::LIGHT_DISTANCE));
}

// A connector has version 0, reports the animated arguments of its own properties and refuses a
// transform.
TEST(Connector, OnlyTheBaseOperations) {
    auto connector = make<model::Connector>("model::Connector");
    EXPECT_EQ(connector->getVersion(), 0);
    model::setProperty(connector->getProperties(), animatedFloat("a", 2));
    EXPECT_THAT(arguments(*connector), ElementsAre(2));
    EXPECT_FALSE(connector->bakeTransform(0, osg::Matrixd::translate(1, 0, 0)));
}

}  // namespace
