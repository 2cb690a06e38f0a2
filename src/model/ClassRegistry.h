#pragma once
// The process-wide factory of model objects: makes objects by their
// registered class name ("model::RenderNode"), clones them, and keeps the
// list of every object it made that is still alive.
//
// The registered classes are listed in RegisteredClasses.cpp: adding a class
// is one line there (plus the include of its header).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>

#include "ko/Allocator.h"
#include "ko/CriticalSection.h"
#include "model/IObject.h"

namespace model {

class FloatProperty;
class UIntProperty;
class Vec3fProperty;

// Maker of the objects of one class.
class IregClass {
public:
    virtual ~IregClass() = default;
    // A new default object of the maker's class.
    virtual IObject* create() const = 0;
    // A new copy of source, which must be of the maker's class; null when the
    // class cannot be copied.
    virtual IObject* clone(const IObject* source) const = 0;
};

template <class T>
class regClass final : public IregClass {
    static_assert(std::is_base_of_v<IObject, T>, "registered classes are model objects");

public:
    // Value-initialised: members the default constructor leaves unset start at zero.
    IObject* create() const override { return static_cast<IObject*>(new T()); }
    IObject* clone(const IObject* source) const override {
        if constexpr (std::is_copy_constructible_v<T>) {
            return static_cast<IObject*>(new T(static_cast<const T&>(*source)));
        } else {
            (void)source;
            return nullptr;
        }
    }
};

class ClassRegistry {
public:
    // The process-wide registry, built on first use; it is never destroyed,
    // so objects released during process exit still find it.
    static ClassRegistry* instance();

    // A registry holding the table of RegisteredClasses.cpp (or nothing).
    explicit ClassRegistry(bool registerTable = true);
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;
    // Frees the live list without touching the objects still in it.
    ~ClassRegistry();

    // Stores maker under name, replacing (and deleting) a maker already there.
    void registerClass(const char* name, std::unique_ptr<IregClass> maker);
    template <class T>
    void registerClass(const char* name) {
        registerClass(name, std::make_unique<regClass<T>>());
    }
    bool isRegistered(const char* name) const;
    std::size_t getNumClasses() const;

    // A new object of the class registered under name, holding its first
    // reference; null for a name that is not registered.
    ObjectPtr<IObject> create(const char* name);
    // A new copy of source made by the maker registered under name (the
    // source's own class name); null for a name that is not registered or a
    // class that refuses copies.
    ObjectPtr<IObject> clone(const IObject* source, const char* name);
    // Takes object off the live list; an object not on it changes nothing.
    void remove(IObject* object);
    // The number of live objects made by this registry.
    std::uint64_t getNumAlivedObjects() const;

    // Named properties (null when the class cannot be made).
    ObjectPtr<FloatProperty> createFloatProperty(const char* name);
    ObjectPtr<FloatProperty> createFloatProperty(const char* name, const float& value);
    ObjectPtr<Vec3fProperty> createVec3fProperty(const char* name);
    ObjectPtr<UIntProperty> createUIntProperty(const char* name, std::uint32_t value);

private:
    using MakerMap = ko::unordered_map<ko::string, std::unique_ptr<IregClass>, ko::string_hash, std::equal_to<>>;

    ObjectPtr<IObject> record(IObject* object);
    const IregClass* findMaker(const char* name) const;

    MakerMap m_makers;
    mutable ko::CriticalSection m_lock;  // re-entrant: constructors create objects under it
    ko::vector<IObject*> m_live;
};

// Creates the class registered under name and hands it out as T, without a
// test of its class (null stays null).
template <class T>
ObjectPtr<T> createAs(ClassRegistry* registry, const char* name) {
    ObjectPtr<IObject> object = registry->create(name);
    return ObjectPtr<T>(static_cast<T*>(object.get()));
}

// Fills a registry with the classes of the model (RegisteredClasses.cpp).
void registerModelClasses(ClassRegistry& registry);

}  // namespace model
