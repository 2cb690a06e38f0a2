/*
 * Tests object creation, cloning, counting and removal in ClassRegistry, on the shared instance
 * and on separately built registries, along with the node-type name table. The fixture registers
 * three test classes on the shared instance once per suite, and each test creates objects from a
 * class name. The tests then check reference counts and the registry's live-object count as
 * ObjectPtr copies come and go. Other tests may leave objects alive, so most checks compare the
 * count with a reading taken at the start of the test rather than with an absolute number. The
 * thread test relies on creation, cloning and release being callable from several threads at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/ClassRegistry.h"
#include "model/INode.h"
#include "model/Property.h"

namespace {

using model::ClassRegistry;
using model::IObject;
using model::ObjectPtr;

// Class names the shared registry is expected to know without any registration by these tests; the
// thread test also cycles through them by index.
const char* const kPropertyClasses[] = {
    "model::Property<float>",
    "model::Property<unsigned int>",
    "model::Property<osg::Vec2f>",
    "model::Property<osg::Vec3f>",
    "model::Property<osg::Vec4f>",
    "model::Property<const char*>",
    "model::ArgumentProperty",
    "model::AnimatedProperty<float>",
    "model::AnimatedProperty<osg::Vec2f>",
    "model::AnimatedProperty<osg::Vec3f>",
    "model::AnimatedProperty<osg::Vec4f>",
};

// A node class of the tests, with a counted link and an owned value.
class TestNode : public model::INode {
public:
    // A counted reference: clones copy the pointer, so they share the linked object and raise its
    // reference count.
    ObjectPtr<IObject> link;
    // Copied by value on clone, so a clone's edits do not reach the source's vector.
    std::vector<int> values;
    std::uint32_t getType() const override { return model::NODE_ID; }
    void accept(model::INodeVisitor&) const override {}
    // Clones through the name registered in SetUpTestSuite, so the copy is built and counted by
    // the registry.
    ObjectPtr<model::INode> clone() const override { return model::cloneNode(*this, "test::Node"); }
};

// Makes a property through the registry from its constructor, while the
// registry's lock is held by the outer creation.
class NodeWithProperty : public TestNode {
public:
    // Runs on every construction, so each created NodeWithProperty adds two live objects, the node
    // and this property.
    ObjectPtr<model::UIntProperty> version = ClassRegistry::instance()->createUIntProperty("__VERSION__", 1);
    ObjectPtr<model::INode> clone() const override { return model::cloneNode(*this, "test::NodeWithProperty"); }
};

// With its copy constructor deleted, cloning this class yields a null pointer instead of a copy.
class Uncopyable : public IObject {
public:
    Uncopyable() = default;
    Uncopyable(const Uncopyable&) = delete;
};

// Counts its own destruction through counter, so a test can see deletion of an object that the
// registry never made.
struct Destroyed : IObject {
    int* counter = nullptr;
    ~Destroyed() override {
        if (counter) ++*counter;
    }
};

class Registry : public testing::Test {
protected:
    // Runs once before the suite's first test; the registrations persist on the shared instance
    // for every later test in the process.
    static void SetUpTestSuite() {
        ClassRegistry* r = ClassRegistry::instance();
        r->registerClass<TestNode>("test::Node");
        r->registerClass<NodeWithProperty>("test::NodeWithProperty");
        r->registerClass<Uncopyable>("test::Uncopyable");
    }
    ClassRegistry* reg = ClassRegistry::instance();
};

// For each property class: one live object per created instance, none for extra references, and a
// clone is a separate object starting at refCount 1 that leaves the source's count at 1.
TEST_F(Registry, CreateCountsEachClassAndReleaseUncountsIt) {
    for (const char* name : kPropertyClasses) {
        SCOPED_TRACE(name);
        const std::uint64_t before = reg->getNumAlivedObjects();
        ObjectPtr<IObject> object = reg->create(name);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->refCount(), 1u);
        EXPECT_EQ(object->owner(), reg);
        // The cast is unchecked; it relies on every name in kPropertyClasses naming an IProperty
        // subclass.
        EXPECT_STREQ(static_cast<model::IProperty*>(object.get())->className(), name);
        EXPECT_EQ(reg->getNumAlivedObjects(), before + 1);

        ObjectPtr<IObject> second = object;  // a second reference changes nothing
        EXPECT_EQ(reg->getNumAlivedObjects(), before + 1);
        second.reset();
        EXPECT_EQ(reg->getNumAlivedObjects(), before + 1);

        ObjectPtr<IObject> copy = reg->clone(object.get(), name);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), object.get());
        EXPECT_EQ(copy->refCount(), 1u);
        EXPECT_EQ(object->refCount(), 1u);
        EXPECT_EQ(reg->getNumAlivedObjects(), before + 2);

        object.reset();
        copy.reset();
        EXPECT_EQ(reg->getNumAlivedObjects(), before);
    }
}

// Names must match exactly, so a different case, a missing namespace, a trailing space, an empty
// string or a null pointer all give null and are reported as unregistered.
TEST_F(Registry, UnknownNamesGiveNullAndCountNothing) {
    const std::uint64_t before = reg->getNumAlivedObjects();
    // Kept alive so that clone has a real source; it accounts for the final before + 1.
    ObjectPtr<IObject> source = reg->create("model::Property<float>");
    for (const char* name : {"model::Property<Float>", "Property<float>", "", "model::Property<float> ", "nothing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reg->create(name));
        EXPECT_FALSE(reg->clone(source.get(), name));
        EXPECT_FALSE(reg->isRegistered(name));
    }
    EXPECT_FALSE(reg->create(nullptr));
    EXPECT_FALSE(reg->clone(nullptr, "model::Property<float>"));
    EXPECT_EQ(reg->getNumAlivedObjects(), before + 1);
}

// The property made inside the node's constructor is counted too: creating one node gives before +
// 2.
TEST_F(Registry, ConstructorsMayCreateThroughTheRegistry) {
    const std::uint64_t before = reg->getNumAlivedObjects();
    {
        ObjectPtr<IObject> node = reg->create("test::NodeWithProperty");
        ASSERT_TRUE(node);
        auto* typed = static_cast<NodeWithProperty*>(node.get());
        ASSERT_TRUE(typed->version);
        EXPECT_EQ(typed->version->value, 1u);
        EXPECT_EQ(reg->getNumAlivedObjects(), before + 2);

        // A clone shares the property: one more object, one more reference.
        ObjectPtr<model::INode> copy = typed->clone();
        ASSERT_TRUE(copy);
        // Only the node is new: the clone copies the version pointer, so the property's reference
        // count goes from 1 to 2.
        EXPECT_EQ(reg->getNumAlivedObjects(), before + 3);
        EXPECT_EQ(static_cast<NodeWithProperty*>(copy.get())->version.get(), typed->version.get());
        EXPECT_EQ(typed->version->refCount(), 2u);
    }
    // Leaving the block releases the node, its clone and, with its last reference, the shared
    // property.
    EXPECT_EQ(reg->getNumAlivedObjects(), before);
}

// target's count of 3 comes from the test's own pointer, source->link and the clone's copied link.
TEST_F(Registry, CloneSharesCountedLinksAndCopiesValues) {
    ObjectPtr<IObject> target = reg->create("model::Property<float>");
    ObjectPtr<IObject> node = reg->create("test::Node");
    auto* source = static_cast<TestNode*>(node.get());
    source->link = target;
    source->values = {1, 2, 3};

    ObjectPtr<model::INode> copy = source->clone();
    ASSERT_TRUE(copy);
    auto* cloned = static_cast<TestNode*>(copy.get());
    EXPECT_EQ(copy->refCount(), 1u);
    EXPECT_EQ(copy->owner(), reg);
    EXPECT_EQ(cloned->link.get(), target.get());
    EXPECT_EQ(target->refCount(), 3u);
    cloned->values.push_back(4);
    EXPECT_EQ(source->values.size(), 3u);
}

// Releasing the node releases its link, and since that link held the only reference to the
// property, both leave the count.
TEST_F(Registry, ReleasingTheLastReferenceEndsLinkedObjects) {
    const std::uint64_t before = reg->getNumAlivedObjects();
    ObjectPtr<IObject> node = reg->create("test::Node");
    static_cast<TestNode*>(node.get())->link = reg->create("model::Property<float>");
    EXPECT_EQ(reg->getNumAlivedObjects(), before + 2);
    node.reset();
    EXPECT_EQ(reg->getNumAlivedObjects(), before);
}

// Each node holds the other, so releasing the outside pointers leaves both alive with count before
// + 2.
TEST_F(Registry, ObjectsLinkedBothWaysStayAliveUntilUnlinked) {
    const std::uint64_t before = reg->getNumAlivedObjects();
    ObjectPtr<IObject> a = reg->create("test::Node");
    ObjectPtr<IObject> b = reg->create("test::Node");
    // Raw pointers stay usable after the resets because each object is still held by the other's
    // link.
    auto* na = static_cast<TestNode*>(a.get());
    auto* nb = static_cast<TestNode*>(b.get());
    na->link = b;
    nb->link = a;
    a.reset();
    b.reset();
    EXPECT_EQ(reg->getNumAlivedObjects(), before + 2);
    // Resetting na->link drops b to zero; b's destruction releases its link to a, which drops a to
    // zero as well.
    na->link.reset();  // ends b, whose link ends a
    EXPECT_EQ(reg->getNumAlivedObjects(), before);
}

// The failed clone creates nothing, so only the original accounts for before + 1.
TEST_F(Registry, ClassesThatRefuseCopiesCloneToNull) {
    const std::uint64_t before = reg->getNumAlivedObjects();
    ObjectPtr<IObject> object = reg->create("test::Uncopyable");
    ASSERT_TRUE(object);
    EXPECT_FALSE(reg->clone(object.get(), "test::Uncopyable"));
    EXPECT_EQ(reg->getNumAlivedObjects(), before + 1);
}

TEST_F(Registry, RemoveOfAnObjectNotListedChangesNothing) {
    ObjectPtr<IObject> a = reg->create("model::Property<float>");
    ObjectPtr<IObject> b = reg->create("model::Property<float>");
    // Read after both creations, so the expected values below are relative to a and b being
    // counted.
    const std::uint64_t count = reg->getNumAlivedObjects();
    // Built directly on the stack, so it was never placed on the registry's list.
    model::FloatProperty stray;
    reg->remove(&stray);
    reg->remove(nullptr);
    EXPECT_EQ(reg->getNumAlivedObjects(), count);
    reg->remove(a.get());
    reg->remove(a.get());  // a second time
    // Only the first remove of a counts: a remains referenced but is no longer listed.
    EXPECT_EQ(reg->getNumAlivedObjects(), count - 1);
    b.reset();  // b's slot moved when a left; it must still be found
    EXPECT_EQ(reg->getNumAlivedObjects(), count - 2);
    a.reset();  // already off the list: destroyed without a change to it
    EXPECT_EQ(reg->getNumAlivedObjects(), count - 2);
}

// An object built with new has no owner. Its last ObjectPtr deletes it directly, so the destructor
// runs once and the registry count does not move.
TEST_F(Registry, ObjectsWithoutOwnerAreDestroyedWithoutTheRegistry) {
    int destroyed = 0;
    const std::uint64_t before = reg->getNumAlivedObjects();
    {
        auto* object = new Destroyed;
        object->counter = &destroyed;
        ObjectPtr<Destroyed> held(object);
        EXPECT_EQ(object->owner(), nullptr);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(reg->getNumAlivedObjects(), before);
}

// A copy built with new from a registry-made property starts at refCount 1 with the source's
// value. It is neither counted on creation nor uncounted on destruction, while the two
// registry-made objects still drop the count by two.
TEST_F(Registry, APlainCopyIsNeitherCountedNorListed) {
    ObjectPtr<model::FloatProperty> source = reg->createFloatProperty("x", 1);
    ObjectPtr<IObject> other = reg->create("model::Property<float>");
    const std::uint64_t count = reg->getNumAlivedObjects();
    {
        ObjectPtr<model::FloatProperty> copy(new model::FloatProperty(*source));
        EXPECT_EQ(copy->refCount(), 1u);
        EXPECT_EQ(copy->value, 1.0f);
        EXPECT_EQ(reg->getNumAlivedObjects(), count);
    }
    EXPECT_EQ(reg->getNumAlivedObjects(), count);
    source.reset();
    other.reset();
    EXPECT_EQ(reg->getNumAlivedObjects(), count - 2);
}

// Eight threads each run 2000 iterations. Every third object is cloned, every fifth is also kept,
// and every seventh iteration adds a NodeWithProperty, whose constructor creates a second object.
// The kept list is cut by 25 whenever it passes 50 entries, and everything is released when each
// thread's vector is destroyed, so the count must return to before.
TEST_F(Registry, CreateCloneAndReleaseFromManyThreads) {
    const std::uint64_t before = reg->getNumAlivedObjects();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t] {
            std::vector<ObjectPtr<IObject>> held;
            for (int i = 0; i < 2000; ++i) {
                // (i + t) % 11 walks through all eleven names, starting each thread at a different
                // one.
                const char* name = kPropertyClasses[(i + t) % std::size(kPropertyClasses)];
                ObjectPtr<IObject> object = reg->create(name);
                if (i % 3 == 0) held.push_back(reg->clone(object.get(), name));
                if (i % 5 == 0) held.push_back(object);
                if (held.size() > 50) held.erase(held.begin(), held.begin() + 25);
                if (i % 7 == 0) held.push_back(reg->create("test::NodeWithProperty"));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(reg->getNumAlivedObjects(), before);
}

// instance returns the same pointer on every call, and that object carries the built-in property
// classes.
TEST(RegistryInstance, IsOneObjectHoldingTheTable) {
    ClassRegistry* r = ClassRegistry::instance();
    EXPECT_EQ(r, ClassRegistry::instance());
    for (const char* name : kPropertyClasses) EXPECT_TRUE(r->isRegistered(name)) << name;
}

// A registry built with false starts with no classes. Registering a second class under "x"
// replaces the first rather than adding one, so create("x") gives the unsigned-int property and
// the class count stays 1.
TEST(OwnRegistry, RegistrationReplacesByNameAndDestructionForgetsLiveObjects) {
    ObjectPtr<IObject> survivor;
    {
        ClassRegistry own(false);
        EXPECT_EQ(own.getNumClasses(), 0u);
        own.registerClass<model::FloatProperty>("x");
        own.registerClass<model::UIntProperty>("x");
        EXPECT_EQ(own.getNumClasses(), 1u);
        // survivor outlives the registry that created it, to check what happens to an object whose
        // owner is destroyed first.
        survivor = own.create("x");
        ASSERT_TRUE(survivor);
        EXPECT_STREQ(static_cast<model::IProperty*>(survivor.get())->className(), "model::Property<unsigned int>");
        EXPECT_EQ(own.getNumAlivedObjects(), 1u);
    }
    // The registry is gone; the object no longer refers to it.
    EXPECT_EQ(survivor->owner(), nullptr);
    // With the owner gone, this final release must not go through the destroyed registry.
    survivor.reset();
}

// createAs gives a typed pointer for a known name and null for an unknown one. The typed helpers
// set the name and value, with a value of 0 when none is given.
TEST(TypedCreation, ConvertsWithoutACheckAndPassesNullThrough) {
    ClassRegistry* r = ClassRegistry::instance();
    const std::uint64_t before = r->getNumAlivedObjects();
    ObjectPtr<model::Vec3fProperty> v = model::createAs<model::Vec3fProperty>(r, "model::Property<osg::Vec3f>");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->refCount(), 1u);
    EXPECT_FALSE(model::createAs<model::Vec3fProperty>(r, "model::Vec3f"));
    auto f = r->createFloatProperty("f", 2.5f);
    EXPECT_EQ(f->name, "f");
    EXPECT_EQ(f->value, 2.5f);
    // This temporary, like the one from createVec3fProperty below, is released at the end of its
    // statement, which is why only v, f and u make up before + 3.
    EXPECT_EQ(r->createFloatProperty("g")->value, 0.0f);
    auto u = r->createUIntProperty("__VERSION__", 7);
    EXPECT_EQ(u->name, "__VERSION__");
    EXPECT_EQ(u->value, 7u);
    EXPECT_EQ(r->createVec3fProperty("p")->value, osg::Vec3f(0, 0, 0));
    EXPECT_EQ(r->getNumAlivedObjects(), before + 3);
}

// Ids 0 to 25 each map to their class name; 26 and the largest 32-bit id both fall outside the
// table and give UNKNOWN_NODE_ID.
TEST(NodeClassNames, CoverTheTypeTable) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "model::ArgAnimatedBone"}, {1, "model::ArgAnimationNode"}, {2, "model::ArgRotationNode"},
        {3, "model::ArgScaleNode"},    {4, "model::ArgPositionNode"},  {5, "model::ArgVisibilityNode"},
        {6, "model::Bone"},            {7, "model::Connector"},        {8, "model::LightNode"},
        {9, "model::LodNode"},         {10, "model::Node"},            {11, "model::RenderNode"},
        {12, "model::BillboardNode"},  {13, "model::ShellNode"},       {14, "model::TreeShellNode"},
        {15, "model::SegmentsNode"},   {16, "model::RootNode"},        {17, "model::SkinNode"},
        {18, "model::TransformNode"},  {19, "model::FakeOmniLightsNode"}, {20, "model::FakeSpotLightsNode"},
        {21, "model::AnimatedFakeOmniLightsNode"}, {22, "model::AnimatedFakeSpotLightsNode"},
        {23, "model::NumberNode"},     {24, "model::ShellSkinNode"},   {25, "model::TmpNumberRoot"},
        {26, "UNKNOWN_NODE_ID"},       {0xFFFFFFFFu, "UNKNOWN_NODE_ID"},
    };
    for (const auto& [id, name] : cases) EXPECT_STREQ(model::getNodeClassName(id), name) << id;
}

}  // namespace
