/*
 * Checks the rules of a property list. setProperty replaces the entry of the same name in place
 * and appends a new name. PropertyNameIndex must file each property exactly where that search
 * would. Lookup, equality, argument reporting and writing follow from the list's contents.
 * Properties are shared by reference count, so several tests read refCount or the registry's
 * live-object count to see when a list takes or drops its hold.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/PropertyList.h"
#include "model/PropertyNameIndex.h"
#include "model/support/PropertyHelpers.h"

namespace {

using namespace model;
using test::ByteBuilder;
using test::Bytes;
using test::makeProperty;

PropertyPtr floatProperty(const char* name, float value) {
    auto p = makeProperty<FloatProperty>(name);
    p->value = value;
    return p;
}

PropertyPtr animated(const char* name, std::uint32_t argument) {
    auto p = makeProperty<AnimatedFloatProperty>(name);
    p->argument = argument;
    return p;
}

std::vector<std::string> names(const PropertyList& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p->name.str());
    return out;
}

TEST(PropertyList, SetPropertyReplacesInPlaceByName) {
    PropertyList list;
    PropertyPtr oldB = floatProperty("b", 1);
    setProperty(list, floatProperty("a", 0));
    setProperty(list, oldB);
    setProperty(list, floatProperty("c", 0));
    // Two references: the local oldB and the list's slot.
    EXPECT_EQ(oldB->refCount(), 2u);

    // Another class under the same name replaces it just the same.
    auto newB = makeProperty<Vec3fProperty>("b");
    setProperty(list, newB);
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list[1].get(), newB.get());
    // The list let go of oldB, leaving only the local one, and now holds newB.
    EXPECT_EQ(oldB->refCount(), 1u);
    EXPECT_EQ(newB->refCount(), 2u);

    // Setting the same object again changes nothing.
    setProperty(list, newB);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(newB->refCount(), 2u);

    // Names compare case-sensitively.
    setProperty(list, floatProperty("B", 0));
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b", "c", "B"}));
}

// The index files every property where setProperty's search of the list
// puts it: random names from a small set (the empty name and one holding a
// NUL among them), over a list that starts with two properties of one name,
// and with properties pushed onto the list directly now and then.
TEST(PropertyNameIndex, FilesWhereTheSearchOfTheListFiles) {
    // The NUL name is built with an explicit length, so its byte after the NUL is kept.
    const std::vector<std::string> pool = {"a", "b", "B", "ab", "", std::string("a\0b", 3), "long name", "z"};
    // A fixed seed makes every run draw the same names and classes.
    std::mt19937 rng(5);
    PropertyList indexed;
    PropertyList searched;
    // Both lists start with the same two objects under the same name, so filing has to pick
    // between duplicate names.
    for (const PropertyPtr& p : {floatProperty("b", 1), floatProperty("b", 2)}) {
        indexed.push_back(p);
        searched.push_back(p);
    }
    PropertyNameIndex index;
    for (int i = 0; i < 2000; ++i) {
        const std::string& name = pool[rng() % pool.size()];
        PropertyPtr p = rng() % 2 ? makeProperty<FloatProperty>("") : PropertyPtr(makeProperty<Vec3fProperty>(""));
        // A string_view of the std::string keeps the full size, embedded NUL included.
        p->name = ko::string(std::string_view(name));
        // For i = 0, 97, …, 1940 (21 times) the property bypasses both the index and the search.
        // The index must then cope with entries it never filed.
        if (i % 97 == 0) {
            indexed.push_back(p);
            searched.push_back(p);
            continue;
        }
        index.file(indexed, p);
        setProperty(searched, p);
        ASSERT_EQ(indexed.size(), searched.size()) << i;
        // Compared by object identity, so a copy of an equal property in the right slot would
        // still fail.
        for (std::size_t k = 0; k < searched.size(); ++k) ASSERT_EQ(indexed[k].get(), searched[k].get()) << i;
    }
    index.file(indexed, nullptr);
    EXPECT_EQ(indexed.size(), searched.size()) << "a null property files nothing";
}

// The old "x" is held only by the list, so replacing it destroys it. One object is created and one
// is freed, which leaves the live count unchanged.
TEST(PropertyList, ReplacingTheLastReferenceEndsTheProperty) {
    ClassRegistry* r = ClassRegistry::instance();
    PropertyList list;
    setProperty(list, floatProperty("x", 1));
    const std::uint64_t before = r->getNumAlivedObjects();
    setProperty(list, floatProperty("x", 2));
    EXPECT_EQ(r->getNumAlivedObjects(), before);
    EXPECT_EQ(static_cast<FloatProperty&>(*list[0]).value, 2.0f);
}

TEST(PropertyList, CopiesShareTheProperties) {
    PropertyList a;
    setProperty(a, floatProperty("x", 1));
    // Copying the list copies references, not properties.
    PropertyList b = a;
    EXPECT_EQ(a[0]->refCount(), 2u);
    static_cast<FloatProperty&>(*b[0]).value = 5;
    EXPECT_EQ(static_cast<FloatProperty&>(*a[0]).value, 5.0f);
    // Replacing a slot in b leaves a holding the old object, whose value is still 5.
    setProperty(b, floatProperty("x", 7));  // only b changes
    EXPECT_EQ(static_cast<FloatProperty&>(*a[0]).value, 5.0f);
}

TEST(PropertyList, FindProperty) {
    PropertyList list;
    EXPECT_FALSE(list.findProperty("a"));
    setProperty(list, floatProperty("color", 1));
    setProperty(list, floatProperty("colo", 2));
    PropertyPtr found = list.findProperty("color");
    ASSERT_TRUE(found);
    EXPECT_EQ(found.get(), list[0].get());
    // The returned pointer is a new reference on top of the list's own.
    EXPECT_EQ(found->refCount(), 2u);
    // The second argument limits the name to its first 4 characters, "colo", which matches the
    // second entry.
    EXPECT_EQ(list.findProperty("colorful", 4).get(), list[1].get());
    EXPECT_FALSE(list.findProperty("Color"));
    EXPECT_FALSE(list.findProperty(""));
}

TEST(PropertyList, FindUIntPropertyNeedsTheUIntClass) {
    PropertyList list;
    setProperty(list, floatProperty("__VERSION__", 1));
    // 11 is the length of "__VERSION__". The float property under that name is not returned,
    // because its class is wrong.
    EXPECT_FALSE(list.findUIntProperty("__VERSION__", 11));  // same name, another class
    setProperty(list, ClassRegistry::instance()->createUIntProperty("__VERSION__", 3));
    const auto found = list.findUIntProperty("__VERSION__", 11);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value, 3u);
    EXPECT_EQ(found.get(), list[0].get());
    EXPECT_FALSE(list.findUIntProperty("__VERSION", 9));
}

// Each case is checked in both argument orders. In "swapped" the y values are not bit-equal, yet
// the lists count as equal.
TEST(PropertyList, EqualPropertiesIgnoresOrder) {
    const auto make = [](std::initializer_list<std::pair<const char*, float>> items) {
        PropertyList list;
        for (const auto& [n, v] : items) setProperty(list, floatProperty(n, v));
        return list;
    };
    struct Case {
        const char* what;
        PropertyList a, b;
        bool equal;
    };
    const Case cases[] = {
        {"two empty", {}, {}, true},
        {"swapped", make({{"x", 1}, {"y", 2}}), make({{"y", 2.000001f}, {"x", 1}}), true},
        {"lengths 2 and 3", make({{"x", 1}, {"y", 2}}), make({{"x", 1}, {"y", 2}, {"z", 3}}), false},
        {"a value differs", make({{"x", 1}, {"y", 2}}), make({{"x", 1}, {"y", 3}}), false},
        {"a name differs", make({{"x", 1}}), make({{"X", 1}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PropertyList::equalProperties(c.a, c.b), c.equal);
        EXPECT_EQ(PropertyList::equalProperties(c.b, c.a), c.equal);
    }
}

// Called for each property that carries an argument, in list order. The static property and the
// one with NO_ARGUMENT are skipped, so both argument-2 entries come before 9.
TEST(PropertyList, GetArgumentsReportsAnimatedPropertiesWithAnArgument) {
    PropertyList list;
    setProperty(list, floatProperty("static", 1));
    setProperty(list, animated("none", NO_ARGUMENT));
    setProperty(list, animated("two", 2));
    auto arg = makeProperty<ArgumentProperty>("arg");
    arg->argument = 2;
    setProperty(list, arg);
    setProperty(list, animated("nine", 9));
    std::vector<std::uint32_t> seen;
    list.getArguments([&](std::uint32_t a) { seen.push_back(a); });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 2, 9}));
    // An empty callback throws as soon as the first argument is reported.
    EXPECT_THROW(list.getArguments({}), std::bad_function_call);
}

// Each write is a u32 count followed by the records of the properties chosen. With no properties,
// that is four zero bytes.
TEST(PropertyList, Records) {
    test::PooledFileW empty;
    writeProperties(PropertyList{}, empty);
    EXPECT_EQ(empty.bytes, (Bytes{0, 0, 0, 0}));

    PropertyList list;
    setProperty(list, animated("a", 1));
    setProperty(list, floatProperty("s", 2));
    setProperty(list, animated("b", 3));

    test::MemoryFileW all, statics, animateds, only;
    writeProperties(list, all);
    list.writeStatic(statics);
    list.writeAnimated(animateds);

    const auto record = [](const PropertyPtr& p) {
        test::MemoryFileW f;
        p->write(f);
        return f.bytes;
    };
    const auto join = [&](std::uint32_t n, std::initializer_list<std::size_t> which) {
        Bytes out = ByteBuilder().u32(n).bytes;
        for (std::size_t i : which) {
            Bytes r = record(list[i]);
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    };
    // With the list [a animated, s static, b animated], all three go to writeProperties, only
    // index 1 goes to writeStatic, and indices 0 and 2 go to writeAnimated.
    EXPECT_EQ(all.bytes, join(3, {0, 1, 2}));
    EXPECT_EQ(statics.bytes, join(1, {1}));
    EXPECT_EQ(animateds.bytes, join(2, {0, 2}));

    PropertyList animatedOnly;
    setProperty(animatedOnly, animated("a", 1));
    animatedOnly.writeStatic(only);
    // With no static property, writeStatic still writes a zero count.
    EXPECT_EQ(only.bytes, (Bytes{0, 0, 0, 0}));
}

}  // namespace
