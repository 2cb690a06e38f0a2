#include "model/ClassRegistry.h"

#include <cstring>

namespace model {

ClassRegistry* ClassRegistry::instance() {
    // Deliberately never destroyed: objects that outlive the registry's users
    // (released by other exit-time destructors) still find a working lock.
    static ClassRegistry* const registry = new ClassRegistry(true);
    return registry;
}

ClassRegistry::ClassRegistry(bool registerTable) {
    if (registerTable) {
        std::lock_guard<ko::CriticalSection> guard(m_lock);
        registerModelClasses(*this);
    }
}

ClassRegistry::~ClassRegistry() {
    std::lock_guard<ko::CriticalSection> guard(m_lock);
    // The objects still alive are not ours to end; they just stop being counted.
    for (IObject* object : m_live) {
        object->m_owner = nullptr;
        object->m_slot = IObject::NO_SLOT;
    }
    m_live.clear();
    m_live.shrink_to_fit();
}

void ClassRegistry::registerClass(const char* name, std::unique_ptr<IregClass> maker) {
    if (!name || !maker) return;
    std::lock_guard<ko::CriticalSection> guard(m_lock);
    m_makers.insert_or_assign(ko::string(name), std::move(maker));
}

bool ClassRegistry::isRegistered(const char* name) const {
    std::lock_guard<ko::CriticalSection> guard(m_lock);
    return findMaker(name) != nullptr;
}

std::size_t ClassRegistry::getNumClasses() const {
    std::lock_guard<ko::CriticalSection> guard(m_lock);
    return m_makers.size();
}

const IregClass* ClassRegistry::findMaker(const char* name) const {
    if (!name) return nullptr;
    auto it = m_makers.find(std::string_view(name, std::strlen(name)));
    return it == m_makers.end() ? nullptr : it->second.get();
}

ObjectPtr<IObject> ClassRegistry::record(IObject* object) {
    if (!object) return nullptr;
    object->m_owner = this;
    try {
        m_live.push_back(object);
    } catch (...) {
        // Not listed, so not owned: end it without touching the list.
        object->m_owner = nullptr;
        delete object;
        throw;
    }
    object->m_slot = m_live.size() - 1;
    return ObjectPtr<IObject>(object);
}

ObjectPtr<IObject> ClassRegistry::create(const char* name) {
    std::lock_guard<ko::CriticalSection> guard(m_lock);
    const IregClass* maker = findMaker(name);
    if (!maker) return nullptr;
    // The whole construction runs under the lock; constructors may create
    // further objects through this registry on the same thread.
    return record(maker->create());
}

ObjectPtr<IObject> ClassRegistry::clone(const IObject* source, const char* name) {
    if (!source) return nullptr;
    std::lock_guard<ko::CriticalSection> guard(m_lock);
    const IregClass* maker = findMaker(name);
    if (!maker) return nullptr;
    return record(maker->clone(source));
}

void ClassRegistry::remove(IObject* object) {
    if (!object) return;
    std::lock_guard<ko::CriticalSection> guard(m_lock);
    const std::size_t slot = object->m_slot;
    if (object->m_owner != this || slot >= m_live.size() || m_live[slot] != object) return;
    IObject* last = m_live.back();
    m_live[slot] = last;
    last->m_slot = slot;
    m_live.pop_back();
    object->m_slot = IObject::NO_SLOT;
}

std::uint64_t ClassRegistry::getNumAlivedObjects() const {
    std::lock_guard<ko::CriticalSection> guard(m_lock);
    return m_live.size();
}

void IObjectDeleter::operator()(IObject* object) const noexcept {
    if (!object) return;
    if (ClassRegistry* owner = object->owner()) owner->remove(object);
    // Outside the registry's lock: the destructor may end further objects.
    delete object;
}

}  // namespace model
