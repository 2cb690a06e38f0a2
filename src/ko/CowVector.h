#pragma once
// A vector whose copies share their elements until one of them changes
// (copy on write). Copying costs one counted reference; the first change
// made through a copy whose elements are shared gives that copy elements of
// its own, and the others keep theirs unchanged. Reading never copies, so the
// element access here is read-only: a change goes through the operations
// below that change the vector, or through edit().
//
// The reference count is atomic: copies that share elements may be read and
// changed on different threads, each thread changing only its own copies.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>

#include "ko/Allocator.h"
#include "ko/Shared.h"

namespace ko {

template <class T>
class CowVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using const_iterator = typename vector<T>::const_iterator;
    using iterator = const_iterator;  // elements are read-only here

    CowVector() noexcept = default;
    CowVector(std::initializer_list<T> items) : CowVector(vector<T>(items)) {}
    CowVector(size_type n, const T& value) : CowVector(vector<T>(n, value)) {}
    template <class It>
    CowVector(It first, It last) : CowVector(vector<T>(first, last)) {}
    // Takes the elements over (a copy when they are given as const).
    CowVector(vector<T> items) { adopt(std::move(items)); }
    // Shares other's elements.
    CowVector(const CowVector&) noexcept = default;
    CowVector(CowVector&&) noexcept = default;
    CowVector& operator=(const CowVector&) noexcept = default;
    CowVector& operator=(CowVector&&) noexcept = default;
    CowVector& operator=(vector<T> items) {
        adopt(std::move(items));
        return *this;
    }
    CowVector& operator=(std::initializer_list<T> items) { return *this = vector<T>(items); }

    // Reading.
    const vector<T>& get() const noexcept { return m_block ? m_block->items : none(); }
    operator const vector<T>&() const noexcept { return get(); }
    size_type size() const noexcept { return get().size(); }
    bool empty() const noexcept { return get().empty(); }
    size_type capacity() const noexcept { return get().capacity(); }
    const T* data() const noexcept { return get().data(); }
    const_iterator begin() const noexcept { return get().begin(); }
    const_iterator end() const noexcept { return get().end(); }
    const_iterator cbegin() const noexcept { return get().begin(); }
    const_iterator cend() const noexcept { return get().end(); }
    const T& operator[](size_type i) const noexcept { return get()[i]; }
    const T& front() const { return get().front(); }
    const T& back() const { return get().back(); }

    // Whether other holds the very same elements (not merely equal ones).
    bool sharesWith(const CowVector& other) const noexcept { return m_block && m_block == other.m_block; }
    // Whether another copy holds the same elements.
    bool isShared() const noexcept { return m_block && m_block->refCount() > 1; }

    // The elements to change in place: copied first when another copy holds
    // them (with room for `room` elements then, so that a copy about to grow
    // is made once at its final size).
    vector<T>& edit(size_type room = 0) {
        if (unique()) return m_block->items;
        return adopt(prefix(size(), std::max(room, size())));
    }
    // An empty list to fill anew: the room already held is kept when no
    // other copy holds the elements; nothing is copied either way.
    vector<T>& refill() {
        if (!unique()) return adopt({});
        m_block->items.clear();
        return m_block->items;
    }
    // The elements, taken out: moved when no other copy holds them, copied
    // otherwise. The vector is empty afterwards.
    vector<T> take() {
        vector<T> out = unique() ? std::move(m_block->items) : vector<T>(get());
        m_block = nullptr;
        return out;
    }

    // Changing. An operation that leaves no element of the old ones, or
    // keeps a part of them, reads them from where they are shared instead of
    // copying them all first.
    void clear() noexcept { m_block = nullptr; }
    void assign(size_type n, const T& value) { *this = vector<T>(n, value); }
    template <class It>
    void assign(It first, It last) {
        *this = vector<T>(first, last);
    }
    void assign(std::initializer_list<T> items) { *this = vector<T>(items); }
    void reserve(size_type n) { edit(n).reserve(n); }
    void resize(size_type n) {
        if (unique())
            m_block->items.resize(n);
        else
            adopt(prefix(n, n)).resize(n);
    }
    void resize(size_type n, const T& value) {
        if (unique())
            m_block->items.resize(n, value);
        else
            adopt(prefix(n, n)).resize(n, value);
    }
    void push_back(const T& value) { edit().push_back(value); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return edit().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { resize(size() - 1); }
    // Inserts [first, last) before pos, an iterator of this vector.
    template <class It>
    void insert(const_iterator pos, It first, It last) {
        const auto at = static_cast<size_type>(pos - begin());
        const auto count = static_cast<size_type>(std::distance(first, last));
        vector<T>& items = edit(size() + count);
        items.insert(items.begin() + at, first, last);
    }
    void insert(const_iterator pos, std::initializer_list<T> items) { insert(pos, items.begin(), items.end()); }

    void swap(CowVector& other) noexcept { std::swap(m_block, other.m_block); }
    friend void swap(CowVector& a, CowVector& b) noexcept { a.swap(b); }

    friend bool operator==(const CowVector& a, const CowVector& b) { return a.get() == b.get(); }
    friend bool operator==(const CowVector& a, const vector<T>& b) { return a.get() == b; }

private:
    struct Block : SharedLite {
        vector<T> items;
    };
    // Ends a block made by adopt, on the core allocator.
    struct BlockDeleter {
        void operator()(Block* block) const noexcept {
            block->~Block();
            allocator<Block>().deallocate(block, 1);
        }
    };

    static const vector<T>& none() noexcept {
        static const vector<T> nothing;
        return nothing;
    }
    bool unique() const noexcept { return m_block && m_block->refCount() == 1; }
    // The elements become items, in a block of their own.
    vector<T>& adopt(vector<T>&& items) {
        Block* block = allocator<Block>().allocate(1);
        ::new (static_cast<void*>(block)) Block();
        block->items = std::move(items);
        m_block = Ptr<Block, BlockDeleter>(block);
        return block->items;
    }
    // A new vector with room for capacity elements holding the first n of ours.
    vector<T> prefix(size_type n, size_type capacity) const {
        vector<T> out;
        out.reserve(capacity);
        const vector<T>& items = get();
        out.insert(out.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(n, items.size())));
        return out;
    }

    Ptr<Block, BlockDeleter> m_block;
};

}  // namespace ko
