#pragma once
// The core allocator and the standard-like containers built on it.
//
// Storage comes from malloc/free. A failed allocation is reported once
// through reportOutOfMemory (tagged with the allocation site) and then
// ends the operation with std::bad_alloc, so no caller continues with a
// null pointer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ko {

// Logs the failed allocation (ALERT the first time in the process, ERROR after).
void reportOutOfMemory(const char* tag, long long bytes);

// True once any allocation of the process has failed.
bool outOfMemoryReported();

// Allocation primitives behind the core allocator and the core's own buffers;
// tests may replace them to inject failures (nullptr restores malloc/realloc).
using MallocHook = void* (*)(std::size_t);
using ReallocHook = void* (*)(void*, std::size_t);
void setMallocHook(MallocHook hook);
void setReallocHook(ReallocHook hook);
void* rawMalloc(std::size_t bytes);
void* rawRealloc(void* block, std::size_t bytes);

template <class T>
struct allocator {
    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    allocator() noexcept = default;
    template <class U>
    allocator(const allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            reportOutOfMemory("ko_malloc", std::numeric_limits<long long>::max());
            throw std::bad_alloc();
        }
        const std::size_t bytes = n * sizeof(T);
        void* p = rawMalloc(bytes);
        if (!p) {
            reportOutOfMemory("ko_malloc", static_cast<long long>(bytes));
            throw std::bad_alloc();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U>
    bool operator==(const allocator<U>&) const noexcept { return true; }
};

// Vector over the core allocator with checked front/back/at. It grows by half
// of its capacity when full and refuses counts whose byte size would not fit
// in a signed 64-bit number ("vector too long").
template <class T>
class vector : public std::vector<T, allocator<T>> {
    using base = std::vector<T, allocator<T>>;

public:
    using base::base;
    using typename base::reference;
    using typename base::const_reference;
    using typename base::size_type;

    vector() = default;
    explicit vector(size_type n) : base(checkedCount(n)) {}
    vector(size_type n, const T& v) : base(checkedCount(n), v) {}
    vector(const base& b) : base(b) {}
    vector(base&& b) noexcept : base(std::move(b)) {}

    reference back() {
        if (this->empty()) throw std::out_of_range("Call back() on empty vector.");
        return base::back();
    }
    const_reference back() const {
        if (this->empty()) throw std::out_of_range("Call back() on empty vector.");
        return base::back();
    }
    reference front() {
        if (this->empty()) throw std::out_of_range("Call front() on empty vector.");
        return base::front();
    }
    const_reference front() const {
        if (this->empty()) throw std::out_of_range("Call front() on empty vector.");
        return base::front();
    }
    reference at(size_type i) {
        if (i >= this->size()) throw std::out_of_range("invalid vector subscript");
        return base::operator[](i);
    }
    const_reference at(size_type i) const {
        if (i >= this->size()) throw std::out_of_range("invalid vector subscript");
        return base::operator[](i);
    }
    void reserve(size_type n) { base::reserve(checkedCount(n)); }
    void resize(size_type n) { base::resize(checkedCount(n)); }
    void resize(size_type n, const T& v) { base::resize(checkedCount(n), v); }
    void assign(size_type n, const T& v) { base::assign(checkedCount(n), v); }
    using base::assign;

    void push_back(const T& v) {
        if (this->size() == this->capacity()) {
            T copy(v);  // v may be an element of this vector
            growForOneMore();
            base::push_back(std::move(copy));
        } else {
            base::push_back(v);
        }
    }
    void push_back(T&& v) {
        if (this->size() == this->capacity()) {
            T moved(std::move(v));
            growForOneMore();
            base::push_back(std::move(moved));
        } else {
            base::push_back(std::move(v));
        }
    }
    template <class... Args>
    reference emplace_back(Args&&... args) {
        if (this->size() == this->capacity()) {
            T made(std::forward<Args>(args)...);  // args may refer to elements
            growForOneMore();
            return base::emplace_back(std::move(made));
        }
        return base::emplace_back(std::forward<Args>(args)...);
    }

    // Largest element count whose byte size fits in a signed 64-bit number.
    static constexpr size_type maxCount() {
        return static_cast<size_type>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T);
    }

private:
    static size_type checkedCount(size_type n) {
        if (n > maxCount()) throw std::length_error("vector too long");
        return n;
    }
    // The capacity grows by half, or to the needed size when that is larger.
    void growForOneMore() {
        const size_type cap = this->capacity();
        if (this->size() >= maxCount()) throw std::length_error("vector too long");
        size_type next = cap > maxCount() - cap / 2 ? maxCount() : cap + cap / 2;
        if (next < this->size() + 1) next = this->size() + 1;
        base::reserve(next);
    }
};

using std_string = std::basic_string<char, std::char_traits<char>, allocator<char>>;

// Byte string of the core and model libraries (UTF-8 text).
class string : public std_string {
public:
    using std_string::std_string;
    string() = default;
    string(const std_string& s) : std_string(s) {}
    string(std_string&& s) noexcept : std_string(std::move(s)) {}
    string(std::string_view v) : std_string(v.data(), v.size()) {}
    string(const std::string& s) : std_string(s.data(), s.size()) {}

    using std_string::operator=;
    string& operator=(const string&) = default;
    string& operator=(string&&) noexcept = default;
    string(const string&) = default;
    string(string&&) noexcept = default;

    reference back() {
        if (empty()) throw std::out_of_range("Call back() on empty string.");
        return std_string::back();
    }
    const_reference back() const {
        if (empty()) throw std::out_of_range("Call back() on empty string.");
        return std_string::back();
    }
    void reserve(size_type n) {
        if (n > max_size()) throw std::length_error("string too long");
        std_string::reserve(n);
    }
    void resize(size_type n) {
        if (n > max_size()) throw std::length_error("string too long");
        std_string::resize(n);
    }
    void resize(size_type n, char c) {
        if (n > max_size()) throw std::length_error("string too long");
        std_string::resize(n, c);
    }

    std::string str() const { return std::string(data(), size()); }
    operator std::string_view() const noexcept { return std::string_view(data(), size()); }
};

struct string_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view v) const noexcept { return std::hash<std::string_view>()(v); }
};

namespace detail {
// Bucket counts whose bucket array would not fit in a signed 64-bit byte size.
inline void checkBucketCount(std::size_t buckets) {
    if (buckets > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(void*))
        throw std::length_error("invalid hash bucket count");
}
inline void checkReserveCount(std::size_t count, float maxLoadFactor) {
    double buckets = static_cast<double>(count) / static_cast<double>(maxLoadFactor);
    if (!(buckets <= static_cast<double>(std::numeric_limits<std::ptrdiff_t>::max() / sizeof(void*))))
        throw std::length_error("invalid hash bucket count");
}
}  // namespace detail

template <class K, class H = std::hash<K>, class E = std::equal_to<K>>
class unordered_set : public std::unordered_set<K, H, E, allocator<K>> {
    using base = std::unordered_set<K, H, E, allocator<K>>;

public:
    using base::base;
    unordered_set() = default;

    void rehash(std::size_t buckets) {
        detail::checkBucketCount(buckets);
        base::rehash(buckets);
    }
    void reserve(std::size_t count) {
        detail::checkReserveCount(count, this->max_load_factor());
        base::reserve(count);
    }
};

template <class K, class V, class H = std::hash<K>, class E = std::equal_to<K>>
class unordered_map : public std::unordered_map<K, V, H, E, allocator<std::pair<const K, V>>> {
    using base = std::unordered_map<K, V, H, E, allocator<std::pair<const K, V>>>;

public:
    using base::base;
    unordered_map() = default;

    V& at(const K& key) {
        auto it = this->find(key);
        if (it == this->end()) throw std::out_of_range("invalid unordered_map<K, T> key");
        return it->second;
    }
    const V& at(const K& key) const {
        auto it = this->find(key);
        if (it == this->end()) throw std::out_of_range("invalid unordered_map<K, T> key");
        return it->second;
    }
    void rehash(std::size_t buckets) {
        detail::checkBucketCount(buckets);
        base::rehash(buckets);
    }
    void reserve(std::size_t count) {
        detail::checkReserveCount(count, this->max_load_factor());
        base::reserve(count);
    }
};

// Fixed array whose indexed access is checked.
template <class T, std::size_t N>
struct array : std::array<T, N> {
    T& operator[](std::size_t i) {
        if (i >= N) throw std::out_of_range("ko::array: index out of range");
        return std::array<T, N>::operator[](i);
    }
    const T& operator[](std::size_t i) const {
        if (i >= N) throw std::out_of_range("ko::array: index out of range");
        return std::array<T, N>::operator[](i);
    }
};

}  // namespace ko

template <>
struct std::hash<ko::string> {
    std::size_t operator()(const ko::string& s) const noexcept {
        return std::hash<std::string_view>()(std::string_view(s.data(), s.size()));
    }
};
