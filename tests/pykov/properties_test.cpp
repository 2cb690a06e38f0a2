/*
 * Tests the script-side property wrappers (PropertyFloat and its two- and three-float forms), the
 * free property factories, addUniform and the script Connector. Each test builds a wrapper or
 * property, then reads back the model property it holds through getProperty or getText. The checks
 * cover values, class names, key times, names, and whether a call replaces the held object or
 * edits it. The helpers as and timesOf let the tests inspect that model property without knowing
 * its type at compile time.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/ClassRegistry.h"
#include "model/Connector.h"
#include "model/PropertiesSet.h"
#include "model/Property.h"
#include "pykov/Connector.h"
#include "pykov/Node.h"
#include "pykov/PropertyFactories.h"
#include "pykov/PropertyFloat.h"

namespace {

// Process-wide registry that every factory call below takes as its first argument.
model::ClassRegistry* registry() {
    return model::ClassRegistry::instance();
}

// static_cast does not check the type, so each caller must name the concrete model class the
// wrapper really holds.
template <class P>
const P& as(const pykov::PropertyPtr& property) {
    return static_cast<const P&>(*property);
}

// Keeps only each key's time, so tests can compare key order and which keys survived reduction
// without comparing values.
template <class Key>
std::vector<double> timesOf(const ko::vector<Key>& keys) {
    std::vector<double> times;
    for (const Key& k : keys) times.push_back(k.time);
    return times;
}

// Default-constructed wrappers hold a zero value under the placeholder name _DUMMY_NAME_, and
// getText prints six decimals per component.
TEST(PropertyFloat, DefaultAndValueConstructors) {
    const pykov::PropertyFloat f;
    const pykov::PropertyFloat2 f2;
    const pykov::PropertyFloat3 f3;
    EXPECT_EQ(f.getText(), "_DUMMY_NAME_ = 0.000000;");
    EXPECT_EQ(f2.getText(), "_DUMMY_NAME_ = vec2(0.000000,0.000000);");
    EXPECT_EQ(f3.getText(), "_DUMMY_NAME_ = vec3(0.000000,0.000000,0.000000);");
    EXPECT_STREQ(f.getProperty()->className(), "model::Property<float>");
    EXPECT_STREQ(f2.getProperty()->className(), "model::Property<osg::Vec2f>");
    EXPECT_STREQ(f3.getProperty()->className(), "model::Property<osg::Vec3f>");

    EXPECT_EQ(as<model::FloatProperty>(pykov::PropertyFloat(2.5f).getProperty()).value, 2.5f);
    EXPECT_EQ(as<model::Vec2fProperty>(pykov::PropertyFloat2({1, 2}).getProperty()).value, osg::Vec2f(1, 2));
    EXPECT_EQ(as<model::Vec3fProperty>(pykov::PropertyFloat3({1, 2, 3}).getProperty()).value, osg::Vec3f(1, 2, 3));
}

// Animated keys are sorted by time and reduced with 0.001 in all three classes.
TEST(PropertyFloat, AnimatedKeysSortedAndReduced) {
    // Keys arrive with times 1, 0, 0.5. After sorting, the line from (0,0) to (1,2) gives 1 at
    // time 0.5, and 1.0005 is only 0.0005 away, which is within 0.001, so that key is dropped and
    // times 0 and 1 remain.
    const pykov::PropertyFloat f(7, {{1, 2}, {0, 0}, {0.5f, 1.0005f}});
    const auto& animated = as<model::AnimatedFloatProperty>(f.getProperty());
    EXPECT_STREQ(animated.className(), "model::AnimatedProperty<float>");
    EXPECT_EQ(animated.argument, 7u);
    EXPECT_EQ(timesOf(animated.keys), (std::vector<double>{0, 1}));
    EXPECT_EQ(animated.name, "_DUMMY_NAME_");

    // The line from (0,0) to (2,2) gives (1,1) at time 0.5, but this key holds (1,1.5), so it
    // stays. The argument 0xFFFFFFFF shows the full unsigned range passes through unchanged.
    const pykov::PropertyFloat2 f2(0xFFFFFFFFu, {{1, {2, 2}}, {0, {0, 0}}, {0.5f, {1, 1.5f}}});
    const auto& animated2 = as<model::AnimatedVec2fProperty>(f2.getProperty());
    EXPECT_EQ(animated2.argument, 0xFFFFFFFFu);
    EXPECT_EQ(timesOf(animated2.keys), (std::vector<double>{0, 0.5, 1}));

    // (1,1,1) at time 0.5 lies exactly on the line between the end keys, so it is dropped. getText
    // then lists the argument followed by the remaining time/value pairs.
    const pykov::PropertyFloat3 f3(2, {{0.5f, {1, 1, 1}}, {1, {2, 2, 2}}, {0, {0, 0, 0}}});
    const auto& animated3 = as<model::AnimatedVec3fProperty>(f3.getProperty());
    EXPECT_EQ(timesOf(animated3.keys), (std::vector<double>{0, 1}));
    EXPECT_EQ(f3.getText(), "_DUMMY_NAME_ = animation(2, 0.000000,vec3(0.000000,0.000000,0.000000),"
                            "1.000000,vec3(2.000000,2.000000,2.000000));");

    // No keys, one key.
    pykov::PropertyFloat empty(1, {});
    EXPECT_TRUE(as<model::AnimatedFloatProperty>(empty.getProperty()).keys.empty());
    // setAnim on a wrapper with no keys installs a single key, and reduction leaves that single
    // key as it is.
    empty.setAnim(1, {{0.25f, 4}});
    EXPECT_EQ(timesOf(as<model::AnimatedFloatProperty>(empty.getProperty()).keys), (std::vector<double>{0.25}));
}

// set and setAnim put a new property in place: a consumer keeps what it took.
TEST(PropertyFloat, SettersReplaceTheHeldProperty) {
    pykov::PropertyFloat f(1.0f);
    const pykov::PropertyPtr taken = f.getProperty();
    // set builds a new property object instead of writing into the held one, so the pointer taken
    // earlier still reads 1.0.
    f.set(2.0f);
    EXPECT_NE(f.getProperty().get(), taken.get());
    EXPECT_EQ(as<model::FloatProperty>(taken).value, 1.0f);
    // Switching to an animated form also replaces the object, so the earlier pointer is still the
    // plain float.
    f.setAnim(3, {{0, 1}});
    EXPECT_TRUE(f.getProperty()->isAnimated());
    EXPECT_EQ(as<model::FloatProperty>(taken).value, 1.0f);

    pykov::PropertyFloat3 f3;
    const pykov::PropertyPtr taken3 = f3.getProperty();
    f3.set({4, 5, 6});
    EXPECT_EQ(as<model::Vec3fProperty>(taken3).value, osg::Vec3f(0, 0, 0));
    EXPECT_EQ(as<model::Vec3fProperty>(f3.getProperty()).value, osg::Vec3f(4, 5, 6));
}

// A non-finite time leaves the held property as it was.
TEST(PropertyFloat, NonFiniteTimesAreRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    pykov::PropertyFloat f(1.0f);
    pykov::PropertyFloat2 f2({1, 1});
    pykov::PropertyFloat3 f3({1, 1, 1});
    // The texts are captured before the failing calls, so the checks at the end prove nothing was
    // replaced.
    const std::string texts[] = {f.getText(), f2.getText(), f3.getText()};
    // A finite key before the infinite one does not help: the whole list is refused.
    EXPECT_THROW(f.setAnim(1, {{0, 0}, {inf, 1}}), std::invalid_argument);
    EXPECT_THROW(f2.setAnim(1, {{-inf, {0, 0}}}), std::invalid_argument);
    EXPECT_THROW(f3.setAnim(1, {{std::numeric_limits<float>::quiet_NaN(), {0, 0, 0}}}), std::invalid_argument);
    EXPECT_THROW(pykov::PropertyFloat(1, {{inf, 0}}), std::invalid_argument);
    EXPECT_EQ(f.getText(), texts[0]);
    EXPECT_EQ(f2.getText(), texts[1]);
    EXPECT_EQ(f3.getText(), texts[2]);
}

TEST(PropertyFactories, NameAndValue) {
    const auto text = pykov::createStringProperty(registry(), "label", "hello");
    EXPECT_EQ(text->name, "label");
    EXPECT_EQ(text->value, "hello");
    // A null name and a null value are accepted and give empty strings.
    EXPECT_EQ(pykov::createStringProperty(registry(), nullptr, nullptr)->value, "");
    EXPECT_EQ(pykov::createFloatProperty(registry(), "f", 1.5f)->value, 1.5f);
    EXPECT_EQ(pykov::createVec2fProperty(registry(), "v2", {1, 2})->value, osg::Vec2f(1, 2));
    EXPECT_EQ(pykov::createVec3fProperty(registry(), "v3", {1, 2, 3})->name, "v3");

    // Float and three-float keys are stored as given; two-float keys sorted and reduced.
    const ko::vector<pykov::FloatKey> unsorted = {{1, 1}, {0, 0}, {0.5, 0.5f}};
    EXPECT_EQ(timesOf(pykov::createAnimatedFloatProperty(registry(), "a", 4, unsorted)->keys),
              (std::vector<double>{1, 0, 0.5}));
    const ko::vector<pykov::Vec3fKey> unsorted3 = {{1, {1, 1, 1}}, {0, {0, 0, 0}}};
    EXPECT_EQ(timesOf(pykov::createAnimatedVec3fProperty(registry(), "a", 4, unsorted3)->keys),
              (std::vector<double>{1, 0}));
    const ko::vector<pykov::Vec2fKey> unsorted2 = {{1, {1, 1}}, {0, {0, 0}}, {0.5, {0.5f, 0.5f}}};
    // After sorting, the key (0.5,0.5) at time 0.5 lies on the line from (0,0) to (1,1), so only
    // times 0 and 1 remain.
    const auto animated2 = pykov::createAnimatedVec2fProperty(registry(), "a", 4, unsorted2);
    EXPECT_EQ(timesOf(animated2->keys), (std::vector<double>{0, 1}));
    EXPECT_EQ(animated2->argument, 4u);
}

// A uniform is a copy under the uniform's name; the property keeps its own.
TEST(AddUniform, FilesACopyUnderTheName) {
    model::PropertiesSet material;
    pykov::PropertyFloat2 shift({1, 2});
    // addUniform appends a copy renamed to the given name, so one wrapper can be filed twice under
    // different names.
    pykov::addUniform(shift.getProperty(), "first", material);
    pykov::addUniform(shift.getProperty(), "second", material);
    ASSERT_EQ(material.uniforms.size(), 2u);
    EXPECT_EQ(material.uniforms[0]->name, "first");
    EXPECT_EQ(material.uniforms[1]->name, "second");
    EXPECT_NE(material.uniforms[0].get(), shift.getProperty().get());
    EXPECT_EQ(as<model::Vec2fProperty>(material.uniforms[1]).value, osg::Vec2f(1, 2));
    EXPECT_EQ(shift.getProperty()->name, "_DUMMY_NAME_");

    // The same name replaces in place; animated properties copy their keys.
    pykov::PropertyFloat amount(3, {{0, 0}, {1, 1}});
    pykov::addUniform(amount.getProperty(), "first", material);
    ASSERT_EQ(material.uniforms.size(), 2u);
    EXPECT_EQ(material.uniforms[0]->name, "first");
    // The copy carries argument 3 and both keys, printed under the uniform's name rather than the
    // placeholder.
    EXPECT_EQ(material.uniforms[0]->toString(), "first = animation(3, 0.000000,0.000000,1.000000,1.000000);");
    // A null property is ignored and adds no entry.
    pykov::addUniform(nullptr, "third", material);
    EXPECT_EQ(material.uniforms.size(), 2u);
}

TEST(Connector, NameParentAndProperties) {
    pykov::Connector connector("hook");
    EXPECT_EQ(connector.getNodeName(), "hook");
    const auto node = connector.getModelConnector();
    // Until setControlNode is called, parent slot 0 of the model connector is empty.
    EXPECT_FALSE(node->getParent(0));

    pykov::Node control("control");
    connector.setControlNode(&control);
    // setControlNode puts the control node's model node into parent slot 0.
    EXPECT_EQ(node->getParent(0).get(), control.getModelNode().get());

    connector.setPropertyFloat("size", 1.0f);
    connector.setPropertyString("kind", "door");
    connector.setPropertyFloat("size", 2.0f);    // replaces in place
    connector.setPropertyFloat("kind", 3.0f);    // a float replaces a text of the same name
    connector.setPropertyString("size", "big");  // and a text a float
    // Properties are matched by name regardless of type. A later set replaces the entry in its
    // original position, so the order stays size, then kind.
    const model::PropertyList& properties = node->getProperties();
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0]->toString(), "size = \"big\";");
    EXPECT_EQ(properties[1]->toString(), "kind = 3.000000;");
    EXPECT_EQ(pykov::Connector("").getNodeName(), "");
}

}  // namespace
