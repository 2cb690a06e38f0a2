/*
 * Checks the property classes through the class registry: each registered class's name, type code,
 * tag, animated flag and default name, its binary records in the pooled and plain forms, reading
 * records back, text forms, tolerant equality, visitor dispatch and cloning. withValue, track and
 * argumentProperty build named properties through makeProperty. recordCases is one table of
 * factories and expected value bytes, shared by the pooled-byte test and the round-trip test, so a
 * case added there is checked both ways. Read-back helpers consume the class name themselves
 * before calling read, as a record reader must.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "model/support/PropertyHelpers.h"

namespace {

using namespace model;
using test::ByteBuilder;
using test::Bytes;
using test::makeProperty;

// Builds a property of class T named name and holding value; T must expose value and value_type,
// and the result is handed back through the IProperty interface.
template <class T>
ObjectPtr<IProperty> withValue(const char* name, typename T::value_type value) {
    auto p = makeProperty<T>(name);
    p->value = value;
    return p;
}

// Appends the keys exactly in the order given, without sorting, so tests can build tracks whose
// times are out of order.
template <class T>
ObjectPtr<IProperty> track(const char* name, std::uint32_t argument,
                           std::initializer_list<PropertyKey<typename T::value_type>> keys) {
    auto p = makeProperty<T>(name);
    p->argument = argument;
    for (const auto& k : keys) p->keys.push_back(k);
    return p;
}

ObjectPtr<IProperty> argumentProperty(const char* name, std::uint32_t argument) {
    auto p = makeProperty<ArgumentProperty>(name);
    p->argument = argument;
    return p;
}

// ASSERT_TRUE and ASSERT_NE return from the whole test, so a class missing from the registry stops
// the remaining rows as well.
TEST(Property, ClassesCarryTheirNameTypeCodeAndTag) {
    struct Case {
        const char* name;
        std::uint32_t type;
        const char* tag;
        bool animated;
    };
    // Each animated class carries the type code of its value type, and ArgumentProperty shares
    // code 0 with the float property; code 5 appears in no row.
    const Case cases[] = {
        {"model::Property<float>", 0, "FLT1", false},
        {"model::Property<unsigned int>", 1, "INT1", false},
        {"model::Property<osg::Vec2f>", 2, "FLT2", false},
        {"model::Property<osg::Vec3f>", 3, "FLT3", false},
        {"model::Property<osg::Vec4f>", 4, "FLT4", false},
        {"model::Property<const char*>", 6, "STRG", false},
        {"model::ArgumentProperty", 0, "AARG", true},
        {"model::AnimatedProperty<float>", 0, "AFL1", true},
        {"model::AnimatedProperty<osg::Vec2f>", 2, "AFL2", true},
        {"model::AnimatedProperty<osg::Vec3f>", 3, "AFL3", true},
        {"model::AnimatedProperty<osg::Vec4f>", 4, "AFL4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = ClassRegistry::instance()->create(c.name);
        ASSERT_TRUE(object);
        auto* p = dynamic_cast<IProperty*>(object.get());
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->className(), c.name);
        EXPECT_EQ(p->getTypeCode(), c.type);
        std::uint32_t tag;
        // The expected tag is the four characters copied in memory order, so this comparison
        // follows the host's byte order.
        std::memcpy(&tag, c.tag, 4);
        EXPECT_EQ(p->getTag(), tag);
        EXPECT_EQ(p->isAnimated(), c.animated);
        EXPECT_EQ(p->name, "UnNamed");
        if (c.animated) {
            // The cast is only reached for animated rows; every animated class here starts with
            // NO_ARGUMENT, which TextForms shows printing as 4294967295.
            EXPECT_EQ(static_cast<IAnimatedProperty*>(p)->argument, NO_ARGUMENT);
        }
    }
    // A worked value for makeTag: 'F' (0x46) ends in the lowest byte and '1' (0x31) in the
    // highest.
    EXPECT_EQ(makeTag("FLT1"), 0x31544C46u);
}

// make is a factory, so every test and every loop pass gets its own fresh property; keysSorted is
// false where the stored key times are not ascending, because reading would reorder them and the
// round trip could not compare equal.
struct RecordCase {
    const char* what;
    std::function<ObjectPtr<IProperty>()> make;
    Bytes value;  // the record after the class name and the name
    bool keysSorted = true;
};

// Animated records hold the argument, the key count, then for each key an eight-byte time followed
// by the value's floats; ArgumentProperty writes its argument twice.
std::vector<RecordCase> recordCases() {
    return {
        {"float", [] { return withValue<FloatProperty>("p", 1.5f); }, ByteBuilder().f32(1.5f).bytes},
        {"uint", [] { return withValue<UIntProperty>("p", 0x01020304u); }, ByteBuilder().u32(0x01020304u).bytes},
        {"vec2", [] { return withValue<Vec2fProperty>("p", {1, 2}); }, ByteBuilder().f32s({1, 2}).bytes},
        {"vec3", [] { return withValue<Vec3fProperty>("p", {1, 2, 3}); }, ByteBuilder().f32s({1, 2, 3}).bytes},
        {"vec4", [] { return withValue<Vec4fProperty>("p", {1, 2, 3, 4}); },
         ByteBuilder().f32s({1, 2, 3, 4}).bytes},
        {"argument (twice)", [] { return argumentProperty("p", 7); }, ByteBuilder().u32(7).u32(7).bytes},
        {"animated float", [] { return track<AnimatedFloatProperty>("p", 3, {{0.0, 1.0f}, {0.5, 2.0f}}); },
         ByteBuilder().u32(3).u32(2).f64(0.0).f32(1).f64(0.5).f32(2).bytes},
        {"animated vec2", [] { return track<AnimatedVec2fProperty>("p", 1, {{2.0, {1, 2}}}); },
         ByteBuilder().u32(1).u32(1).f64(2.0).f32s({1, 2}).bytes},
        {"animated vec3 keeps stored order",
         [] { return track<AnimatedVec3fProperty>("p", 5, {{1.0, {1, 2, 3}}, {0.0, {4, 5, 6}}}); },
         ByteBuilder().u32(5).u32(2).f64(1.0).f32s({1, 2, 3}).f64(0.0).f32s({4, 5, 6}).bytes, false},
        {"animated vec4 without keys", [] { return track<AnimatedVec4fProperty>("p", NO_ARGUMENT, {}); },
         ByteBuilder().u32(NO_ARGUMENT).u32(0).bytes},
    };
}

// In the pooled form the class name and the name go to the string pool, so the bytes open with
// their pool indices 0 and 1.
TEST(Property, PooledRecordsAreIndicesThenTheValue) {
    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.what);
        ObjectPtr<IProperty> p = c.make();
        test::PooledFileW file;
        p->write(file);
        Bytes expected = ByteBuilder().u32(0).u32(1).bytes;
        expected.insert(expected.end(), c.value.begin(), c.value.end());
        EXPECT_EQ(file.bytes, expected);
        ASSERT_EQ(file.strings.size(), 2u);
        EXPECT_EQ(file.strings[0], p->className());
        EXPECT_EQ(file.strings[1], "p");
    }
    // Sizes named for the pooled form: a float 12 bytes, a two-key Vec3f track 56.
    test::PooledFileW f;
    // 4 + 4 bytes of pool indices plus a 4-byte float gives 12.
    withValue<FloatProperty>("p", 1)->write(f);
    EXPECT_EQ(f.bytes.size(), 12u);
    test::PooledFileW v;
    // 8 bytes of indices, 4 of argument, 4 of key count, and two keys of 8 + 12 bytes: 8 + 4 + 4 +
    // 40 = 56.
    track<AnimatedVec3fProperty>("p", 0, {{0, {}}, {1, {}}})->write(v);
    EXPECT_EQ(v.bytes.size(), 56u);
}

TEST(Property, StringRecordWritesTheValueThroughTheStringWrite) {
    auto p = withValue<StringProperty>("label", ko::string("abc"));
    test::PooledFileW pooled;
    p->write(pooled);
    // The string value is pooled too, so it shows up as a third index (2) rather than as inline
    // bytes.
    EXPECT_EQ(pooled.bytes, ByteBuilder().u32(0).u32(1).u32(2).bytes);
    EXPECT_EQ(pooled.strings[2], "abc");
    test::MemoryFileW plain;
    p->write(plain);
    // The plain form writes the class name, the name and the value as three strings one after
    // another.
    EXPECT_EQ(plain.bytes, ByteBuilder().str("model::Property<const char*>").str("label").str("abc").bytes);
}

// Reads a default-form record back into a fresh object of the same class.
ObjectPtr<IProperty> readBack(const Bytes& record, const char* className) {
    // The class name is read here, not by read, which starts at the name; remaining() being 0
    // afterwards shows read used up exactly the record.
    test::MemoryFileR file(record);
    EXPECT_EQ(std::string(file.read_string()), className);
    auto object = ClassRegistry::instance()->create(className);
    ObjectPtr<IProperty> p(static_cast<IProperty*>(object.get()));
    p->read(file);
    EXPECT_EQ(file.remaining(), 0u);
    return p;
}

TEST(Property, RecordsReadBackEqual) {
    auto cases = recordCases();
    // The string case carries no expected bytes because this test only checks the round trip.
    cases.push_back({"string", [] { return withValue<StringProperty>("p", ko::string("text")); }, {}});
    for (const RecordCase& c : cases) {
        if (!c.keysSorted) continue;  // reading sorts them (below)
        SCOPED_TRACE(c.what);
        ObjectPtr<IProperty> p = c.make();
        test::MemoryFileW file;
        p->write(file);
        ObjectPtr<IProperty> back = readBack(file.bytes, p->className());
        EXPECT_EQ(back->name, "p");
        // Both equals and toString are compared, so a field that one of them ignores is still
        // caught by the other.
        EXPECT_TRUE(p->equals(back));
        EXPECT_EQ(back->toString(), p->toString());
    }
}

// Keys are written at times 1.0, NaN, -1.0, 0.5 and read back as -1.0, 0.5, 1.0, NaN: ascending,
// with NaN placed last.
TEST(Property, ReadingSortsKeysByTime) {
    test::MemoryFileW file;
    track<AnimatedFloatProperty>("k", 2, {{1.0, 10}, {NAN, 30}, {-1.0, 5}, {0.5, 7}})->write(file);
    auto back = readBack(file.bytes, "model::AnimatedProperty<float>");
    const auto& keys = static_cast<AnimatedFloatProperty&>(*back).keys;
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].time, -1.0);
    EXPECT_EQ(keys[1].time, 0.5);
    EXPECT_EQ(keys[2].time, 1.0);
    EXPECT_TRUE(std::isnan(keys[3].time));
    // The value is checked too, so each key's value must move with its time.
    EXPECT_EQ(keys[0].value, 5.0f);
}

TEST(Property, AKeyCountBeyondTheInputIsBoundedByIt) {
    // Claims four billion keys but holds one and a half.
    Bytes record = ByteBuilder().str("model::AnimatedProperty<float>").str("k").u32(1).u32(0xFFFFFFFFu)
                       .f64(0.25).f32(3).f64(9).bytes;
    // The class name is skipped by hand and read is called on a plain stack object, without going
    // through the registry.
    test::MemoryFileR file(record);
    file.read_string();
    AnimatedFloatProperty p;
    p.read(file);
    // Only the one complete key is kept; the trailing time 9 has no value after it and adds
    // nothing.
    ASSERT_EQ(p.keys.size(), 1u);
    EXPECT_EQ(p.keys[0].time, 0.25);
    EXPECT_EQ(p.keys[0].value, 3.0f);
}

// Floats print with six decimals; strings print between quotes with inner quotes left as they are;
// a track prints its argument, a comma, then each key as time,value after one space, and nothing
// after the comma when it has no keys.
TEST(Property, TextForms) {
    const std::pair<std::function<ObjectPtr<IProperty>()>, const char*> cases[] = {
        {[] { return makeProperty<FloatProperty>("UnNamed"); }, "UnNamed = 0.000000;"},
        {[] { return withValue<FloatProperty>("f", -2.5f); }, "f = -2.500000;"},
        {[] { return withValue<UIntProperty>("u", 4294967295u); }, "u = 4294967295;"},
        {[] { return withValue<Vec2fProperty>("v", {1, 2}); }, "v = vec2(1.000000,2.000000);"},
        {[] { return withValue<Vec3fProperty>("pos", {0, 1, 2}); }, "pos = vec3(0.000000,1.000000,2.000000);"},
        {[] { return withValue<Vec4fProperty>("c", {0, 0, 0, 1}); },
         "c = vec4(0.000000,0.000000,0.000000,1.000000);"},
        {[] { return withValue<StringProperty>("s", ko::string("a \"b\"")); }, "s = \"a \"b\"\";"},
        {[] { return argumentProperty("arg", 7); }, "arg = argument(7);"},
        {[] { return makeProperty<AnimatedFloatProperty>("UnNamed"); }, "UnNamed = animation(4294967295,);"},
        {[] { return track<AnimatedFloatProperty>("k", 3, {}); }, "k = animation(3,);"},
        {[] { return track<AnimatedFloatProperty>("k", 3, {{0, 1}, {0.5, 2}}); },
         "k = animation(3, 0.000000,1.000000,0.500000,2.000000);"},
        {[] { return track<AnimatedVec2fProperty>("t", 0, {{1, {1, 2}}}); },
         "t = animation(0, 1.000000,vec2(1.000000,2.000000));"},
    };
    for (const auto& [make, text] : cases) EXPECT_EQ(make()->toString(), text);
    // The largest double still fits.
    auto big = track<AnimatedFloatProperty>("b", 0, {{std::numeric_limits<double>::max(), 0}});
    // The six-decimal form of the largest double runs past 300 characters, so this checks that the
    // text is not cut to a short fixed length.
    EXPECT_GT(big->toString().size(), 300u);
}

// Values match within an absolute 1e-5: 1.000009 against 1.0 is within, 1.00002 is not. NaN and
// two equal infinities both compare unequal, so the check is not a plain ==. Different classes
// never match, even with no keys, and key order counts.
TEST(Property, EqualityToleranceClassesAndOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        ObjectPtr<IProperty> a, b;
        bool equal;
    };
    const Case cases[] = {
        {"within 1e-5", withValue<FloatProperty>("x", 1.0f), withValue<FloatProperty>("x", 1.000009f), true},
        {"beyond 1e-5", withValue<FloatProperty>("x", 1.0f), withValue<FloatProperty>("x", 1.00002f), false},
        {"names differ", withValue<FloatProperty>("x", 1.0f), withValue<FloatProperty>("X", 1.0f), false},
        {"NaN", withValue<FloatProperty>("x", nan), withValue<FloatProperty>("x", nan), false},
        {"infinities", withValue<FloatProperty>("x", inf), withValue<FloatProperty>("x", inf), false},
        {"float vs animated float", withValue<FloatProperty>("x", 0), makeProperty<AnimatedFloatProperty>("x"),
         false},
        {"vec3 vs vec4 track of no keys", makeProperty<AnimatedVec3fProperty>("x"),
         makeProperty<AnimatedVec4fProperty>("x"), false},
        {"uint", withValue<UIntProperty>("x", 1), withValue<UIntProperty>("x", 2), false},
        {"vec3 one component off", withValue<Vec3fProperty>("x", {0, 0, 0}), withValue<Vec3fProperty>("x", {0, 0, 1e-4f}),
         false},
        {"vec4 close", withValue<Vec4fProperty>("x", {1, 1, 1, 1}), withValue<Vec4fProperty>("x", {1, 1, 1, 1.000005f}),
         true},
        {"strings", withValue<StringProperty>("x", ko::string("a")), withValue<StringProperty>("x", ko::string("a ")),
         false},
        {"arguments", argumentProperty("x", 1), argumentProperty("x", 1), true},
        {"argument differs", argumentProperty("x", 1), argumentProperty("x", 2), false},
        {"keys within tolerance", track<AnimatedFloatProperty>("x", 1, {{0.1, 1}}),
         track<AnimatedFloatProperty>("x", 1, {{0.100009, 1.000009f}}), true},
        {"key time beyond tolerance", track<AnimatedFloatProperty>("x", 1, {{0.1, 1}}),
         track<AnimatedFloatProperty>("x", 1, {{0.10002, 1}}), false},
        {"key order matters", track<AnimatedFloatProperty>("x", 1, {{0, 1}, {1, 2}}),
         track<AnimatedFloatProperty>("x", 1, {{1, 2}, {0, 1}}), false},
        {"key counts", track<AnimatedFloatProperty>("x", 1, {{0, 1}}), track<AnimatedFloatProperty>("x", 1, {}),
         false},
        {"track arguments", track<AnimatedFloatProperty>("x", 1, {}), track<AnimatedFloatProperty>("x", 2, {}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a->equals(c.b), c.equal);
        // Each pair is checked both ways, so equals has to be symmetric in every row.
        EXPECT_EQ(c.b->equals(c.a), c.equal);
    }
    auto p = withValue<FloatProperty>("x", 1);
    EXPECT_TRUE(p->equals(p));
    // equals takes an ObjectPtr; the count returning to 1 shows that comparing a property with
    // itself leaves no extra reference behind.
    EXPECT_EQ(p->refCount(), 1u) << "equals releases the argument it took";
}

// Records which slot each visit came to.
struct SlotVisitor : IPropertyVisitor {
    // The number of the overload that ran; 0 means no visit yet, and seen is the object it was
    // handed.
    int slot = 0;
    const IProperty* seen = nullptr;
    void visit(const AnimatedVec4fProperty& p) override { hit(1, p); }
    void visit(const AnimatedVec3fProperty& p) override { hit(2, p); }
    void visit(const AnimatedVec2fProperty& p) override { hit(3, p); }
    void visit(const AnimatedFloatProperty& p) override { hit(4, p); }
    void visit(const ArgumentProperty& p) override { hit(5, p); }
    void visit(const StringProperty& p) override { hit(6, p); }
    void visit(const Vec4fProperty& p) override { hit(7, p); }
    void visit(const Vec3fProperty& p) override { hit(8, p); }
    void visit(const Vec2fProperty& p) override { hit(9, p); }
    void visit(const UIntProperty& p) override { hit(10, p); }
    void visit(const FloatProperty& p) override { hit(11, p); }
    // Fails when a second visit arrives, so accept has to call exactly one overload.
    void hit(int s, const IProperty& p) {
        EXPECT_EQ(slot, 0) << "one visit per accept";
        slot = s;
        seen = &p;
    }
};

// Slot numbers follow the overload order in SlotVisitor, so each class has to reach its own
// overload, and seen == p shows the object passed is the receiver itself.
TEST(Property, AcceptCallsTheVisitOfItsOwnClass) {
    const std::pair<const char*, int> cases[] = {
        {"model::AnimatedProperty<osg::Vec4f>", 1}, {"model::AnimatedProperty<osg::Vec3f>", 2},
        {"model::AnimatedProperty<osg::Vec2f>", 3}, {"model::AnimatedProperty<float>", 4},
        {"model::ArgumentProperty", 5},             {"model::Property<const char*>", 6},
        {"model::Property<osg::Vec4f>", 7},         {"model::Property<osg::Vec3f>", 8},
        {"model::Property<osg::Vec2f>", 9},         {"model::Property<unsigned int>", 10},
        {"model::Property<float>", 11},
    };
    for (const auto& [name, slot] : cases) {
        auto object = ClassRegistry::instance()->create(name);
        auto* p = static_cast<IProperty*>(object.get());
        SlotVisitor v;
        p->accept(v);
        EXPECT_EQ(v.slot, slot) << name;
        EXPECT_EQ(v.seen, p);
    }
}

TEST(Property, CloneCopiesKeysDeeply) {
    auto source = track<AnimatedVec3fProperty>("k", 4, {{0, {1, 2, 3}}});
    // The clone is made through the registry by class name, the same route a reader of records
    // would take.
    auto object = ClassRegistry::instance()->clone(source.get(), source->className());
    auto* copy = static_cast<AnimatedVec3fProperty*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->equals(source));
    // Growing the copy's key list and changing a copied key's value both leave the source as it
    // was, so the keys are not shared between the two.
    copy->keys.push_back({1, {}});
    copy->keys[0].value.x() = 9;
    EXPECT_EQ(static_cast<AnimatedVec3fProperty&>(*source).keys.size(), 1u);
    EXPECT_EQ(static_cast<AnimatedVec3fProperty&>(*source).keys[0].value.x(), 1.0f);
}

}  // namespace
