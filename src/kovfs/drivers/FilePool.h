#pragma once
// Pools of the file classes: objects are constructed in pool memory and go
// back to it when the file is closed.
//
// The pools are made on first use and never destroyed, so a file closed
// during process exit still finds its pool.

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "ko/BlockPool.h"

namespace kovfs {

template <class T>
ko::BlockPoolOf<T>& file_pool() {
    static auto* pool = new ko::BlockPoolOf<T>(512, __FILE__, 16);
    return *pool;
}

// A new T in its pool, or null when the pool cannot supply memory.
template <class T, class... Args>
T* make_pooled(Args&&... args) noexcept {
    void* mem = nullptr;
    try {
        mem = file_pool<T>().allocate();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    try {
        return new (mem) T(std::forward<Args>(args)...);
    } catch (...) {
        file_pool<T>().free(mem);
        return nullptr;
    }
}

// Ends a pooled T: destructor, then the memory back to T's pool.
template <class T>
void end_pooled(T* object) noexcept {
    object->~T();
    file_pool<T>().free(object);
}

}  // namespace kovfs
