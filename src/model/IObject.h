#pragma once
// The base of every model object and the deleter that ends one.
//
// Model objects are made only by the class registry (ClassRegistry::create,
// ClassRegistry::clone) and held only through ko::Ptr<T, IObjectDeleter>: the
// release that brings the count to zero takes the object off its registry's
// live list and then deletes it.

#include <cstddef>
#include <cstdint>

#include "ko/Shared.h"

namespace model {

class ClassRegistry;

class IObject : public ko::Shared {
public:
    IObject() noexcept = default;
    // A copy starts with no references and is not on any live list; the
    // registry that made the copy sets its owner.
    IObject(const IObject& other) noexcept : ko::Shared(other), m_owner(other.m_owner) {}
    IObject& operator=(const IObject&) noexcept { return *this; }
    ~IObject() override = default;

    // The registry that made the object; null for an object made any other way.
    ClassRegistry* owner() const noexcept { return m_owner; }

private:
    friend class ClassRegistry;
    static constexpr std::size_t NO_SLOT = ~std::size_t(0);

    ClassRegistry* m_owner = nullptr;
    std::size_t m_slot = NO_SLOT;  // position in the owner's live list, guarded by its lock
};

struct IObjectDeleter {
    // Takes the object off its owner's live list, then destroys and frees it.
    void operator()(IObject* object) const noexcept;
};

template <class T>
using ObjectPtr = ko::Ptr<T, IObjectDeleter>;

}  // namespace model
