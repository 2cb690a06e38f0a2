#pragma once
// The core allocator, but a resize leaves the new elements default-
// initialised: a large scratch array is then first written, and its memory
// first touched, by the code that fills it (on several threads when that
// code runs in chunks) instead of being zero-filled first by the thread that
// sizes it. Only for arrays whose every element is written before it is read.

#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "ko/Allocator.h"

namespace ko {

template <class T>
struct UninitializedAllocator : allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };

    UninitializedAllocator() noexcept = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector for such scratch arrays.
template <class T>
using ScratchVector = std::vector<T, UninitializedAllocator<T>>;

}  // namespace ko
