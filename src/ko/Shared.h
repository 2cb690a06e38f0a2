#pragma once
// Intrusive reference counting: SharedLite (the count), Shared (the count
// behind a virtual destructor) and Ptr (object pointer plus deleter).

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace ko {

class SharedLite {
public:
    SharedLite() noexcept = default;
    // A copy is a new object: it never inherits the source's references.
    SharedLite(const SharedLite&) noexcept {}
    SharedLite& operator=(const SharedLite&) noexcept { return *this; }

    void addRef() const noexcept { m_refs.fetch_add(1, std::memory_order_acq_rel); }
    // Returns the count before the decrement.
    std::uint32_t decRef() const noexcept { return m_refs.fetch_sub(1, std::memory_order_acq_rel); }
    std::uint32_t refCount() const noexcept { return m_refs.load(std::memory_order_acquire); }
    // Adds a reference only while the count is not 0 (an object whose last
    // reference is gone is ending and must not be revived); true when added.
    bool tryAddRef() const noexcept {
        std::uint32_t n = m_refs.load(std::memory_order_acquire);
        while (n != 0) {
            if (m_refs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                return true;
        }
        return false;
    }

private:
    mutable std::atomic<std::uint32_t> m_refs{0};
};

class Shared {
public:
    Shared() noexcept = default;
    Shared(const Shared&) noexcept {}
    Shared& operator=(const Shared&) noexcept { return *this; }
    virtual ~Shared() = default;

    void addRef() const noexcept { m_count.addRef(); }
    std::uint32_t decRef() const noexcept { return m_count.decRef(); }
    std::uint32_t refCount() const noexcept { return m_count.refCount(); }
    bool tryAddRef() const noexcept { return m_count.tryAddRef(); }

private:
    SharedLite m_count;
};

// Ends an object made with new through its (virtual) destructor.
struct DefaultDeleter {
    template <class T>
    void operator()(T* p) const noexcept {
        delete p;
    }
};

// Ends an object through its own release(): buffers and task queues return
// their memory to where it came from (a pool, free, or delete).
struct ReleaseDeleter {
    template <class T>
    void operator()(T* p) const noexcept {
        p->release();
    }
};
using TaskQueueDeleter = ReleaseDeleter;

namespace detail {
template <class T>
inline void addRef(const T* p) noexcept {
    p->addRef();
}
// Kept out of line: one copy per deleter and object type, not one per call site.
template <class D, class T>
[[gnu::noinline]] void release(T* p) noexcept {
    if (p && p->decRef() == 1) D()(p);
}
}  // namespace detail

template <class T, class Deleter = DefaultDeleter>
class Ptr {
public:
    using element_type = T;
    using deleter_type = Deleter;

    Ptr() noexcept = default;
    Ptr(std::nullptr_t) noexcept {}
    Ptr(T* p) noexcept : m_ptr(p) {
        if (m_ptr) detail::addRef(m_ptr);
    }
    Ptr(const Ptr& o) noexcept : m_ptr(o.m_ptr) {
        if (m_ptr) detail::addRef(m_ptr);
    }
    Ptr(Ptr&& o) noexcept : m_ptr(o.m_ptr) { o.m_ptr = nullptr; }

    template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
    Ptr(const Ptr<U, Deleter>& o) noexcept : m_ptr(o.get()) {
        if (m_ptr) detail::addRef(m_ptr);
    }
    template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
    Ptr(Ptr<U, Deleter>&& o) noexcept : m_ptr(o.detach()) {}

    ~Ptr() { reset(); }

    // The source may live inside the object being released (p = p->next):
    // take the new pointer first, release the old one last.
    Ptr& operator=(const Ptr& o) noexcept {
        T* incoming = o.m_ptr;
        if (incoming) detail::addRef(incoming);
        T* old = m_ptr;
        m_ptr = incoming;
        detail::release<Deleter>(old);
        return *this;
    }
    Ptr& operator=(Ptr&& o) noexcept {
        if (this != &o) {
            T* incoming = o.m_ptr;
            o.m_ptr = nullptr;
            T* old = m_ptr;
            m_ptr = incoming;
            detail::release<Deleter>(old);
        }
        return *this;
    }
    Ptr& operator=(T* p) noexcept { return *this = Ptr(p); }
    Ptr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    void reset() noexcept {
        T* old = m_ptr;
        m_ptr = nullptr;
        detail::release<Deleter>(old);
    }

    // Gives up the reference without releasing it.
    T* detach() noexcept {
        T* p = m_ptr;
        m_ptr = nullptr;
        return p;
    }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    template <class U>
    bool operator==(const Ptr<U, Deleter>& o) const noexcept {
        return m_ptr == o.get();
    }
    bool operator==(const T* p) const noexcept { return m_ptr == p; }
    bool operator==(std::nullptr_t) const noexcept { return m_ptr == nullptr; }

private:
    T* m_ptr = nullptr;
};

}  // namespace ko
