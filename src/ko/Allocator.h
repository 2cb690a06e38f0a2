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
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ko {

// Logs the failed allocation (ALERT the first time in the process, ERROR
// after). bytes is the size asked for; a size that does not fit in 64 bits is
// reported as the largest 64-bit value.
void reportOutOfMemory(const char* tag, std::uint64_t bytes);

// True once any allocation of the process has failed.
bool outOfMemoryReported();

// Throws the std::out_of_range "invalid vector subscript" of an index at or
// past the end of a list.
[[noreturn]] void throwInvalidSubscript();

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
            reportOutOfMemory("ko_malloc", std::numeric_limits<std::uint64_t>::max());
            throw std::bad_alloc();
        }
        const std::size_t bytes = n * sizeof(T);
        void* p = rawMalloc(bytes);
        if (!p) {
            reportOutOfMemory("ko_malloc", bytes);
            throw std::bad_alloc();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U>
    bool operator==(const allocator<U>&) const noexcept { return true; }
};

// Vector over the core allocator with checked front/back/at. Whatever adds
// elements (push_back, emplace_back, insert, emplace, resize) grows a full
// vector by half of its capacity, or to the size needed when that is larger,
// and refuses counts whose byte size would not fit in a signed 64-bit number
// ("vector too long").
template <class T>
class vector : public std::vector<T, allocator<T>> {
    using base = std::vector<T, allocator<T>>;

public:
    using base::base;
    using typename base::reference;
    using typename base::const_reference;
    using typename base::size_type;
    using typename base::iterator;
    using typename base::const_iterator;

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
        if (i >= this->size()) throwInvalidSubscript();
        return base::operator[](i);
    }
    const_reference at(size_type i) const {
        if (i >= this->size()) throwInvalidSubscript();
        return base::operator[](i);
    }
    void reserve(size_type n) { base::reserve(checkedCount(n)); }
    void resize(size_type n) {
        if (n > this->capacity()) growTo(checkedCount(n));
        base::resize(n);
    }
    void resize(size_type n, const T& v) {
        if (n > this->capacity()) {
            T copy(v);  // v may be an element of this vector
            growTo(checkedCount(n));
            base::resize(n, copy);
        } else {
            base::resize(n, v);
        }
    }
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

    iterator insert(const_iterator pos, const T& v) {
        if (this->size() == this->capacity()) {
            const size_type at = offset(pos);
            T copy(v);
            growForOneMore();
            return base::insert(this->cbegin() + at, std::move(copy));
        }
        return base::insert(pos, v);
    }
    iterator insert(const_iterator pos, T&& v) {
        if (this->size() == this->capacity()) {
            const size_type at = offset(pos);
            T moved(std::move(v));
            growForOneMore();
            return base::insert(this->cbegin() + at, std::move(moved));
        }
        return base::insert(pos, std::move(v));
    }
    iterator insert(const_iterator pos, size_type n, const T& v) {
        if (n > this->capacity() - this->size()) {
            const size_type at = offset(pos);
            T copy(v);
            growFor(n);
            return base::insert(this->cbegin() + at, n, copy);
        }
        return base::insert(pos, n, v);
    }
    // The range must not lie in this vector.
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator pos, It first, It last) {
        using Category = typename std::iterator_traits<It>::iterator_category;
        if constexpr (std::is_base_of_v<std::forward_iterator_tag, Category>) {
            const auto n = static_cast<size_type>(std::distance(first, last));
            if (n > this->capacity() - this->size()) {
                const size_type at = offset(pos);
                growFor(n);
                pos = this->cbegin() + at;
            }
            return base::insert(pos, first, last);
        } else {
            const size_type start = offset(pos);
            size_type at = start;
            for (; first != last; ++first) insert(this->cbegin() + at++, *first);
            return this->begin() + start;
        }
    }
    iterator insert(const_iterator pos, std::initializer_list<T> list) { return insert(pos, list.begin(), list.end()); }
    template <class... Args>
    iterator emplace(const_iterator pos, Args&&... args) {
        if (this->size() == this->capacity()) {
            const size_type at = offset(pos);
            T made(std::forward<Args>(args)...);  // args may refer to elements
            growForOneMore();
            return base::emplace(this->cbegin() + at, std::move(made));
        }
        return base::emplace(pos, std::forward<Args>(args)...);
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
    size_type offset(const_iterator pos) const { return static_cast<size_type>(pos - this->cbegin()); }
    void growForOneMore() { growFor(1); }
    // Room for n more elements.
    void growFor(size_type n) {
        if (n > maxCount() - this->size()) throw std::length_error("vector too long");
        growTo(this->size() + n);
    }
    // The capacity grows by half, or to the needed size when that is larger.
    void growTo(size_type needed) {
        const size_type cap = this->capacity();
        size_type next = cap > maxCount() - cap / 2 ? maxCount() : cap + cap / 2;
        if (next < needed) next = needed;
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

    // Growing past max_size() throws "string too long".
    using std_string::append;
    string& append(size_type n, char c) {
        checkGrowth(n);
        std_string::append(n, c);
        return *this;
    }
    string& append(const char* s, size_type n) {
        checkGrowth(n);
        std_string::append(s, n);
        return *this;
    }
    string& append(const char* s) { return append(s, traits_type::length(s)); }
    string& append(const std_string& s) { return append(s.data(), s.size()); }
    string& append(std::string_view v) { return append(v.data(), v.size()); }
    string& operator+=(const std_string& s) { return append(s); }
    string& operator+=(const char* s) { return append(s); }
    string& operator+=(std::string_view v) { return append(v); }
    string& operator+=(char c) { return append(size_type(1), c); }

    using std_string::assign;
    string& assign(size_type n, char c) {
        if (n > max_size()) throw std::length_error("string too long");
        std_string::assign(n, c);
        return *this;
    }
    string& assign(const char* s, size_type n) {
        if (n > max_size()) throw std::length_error("string too long");
        std_string::assign(s, n);
        return *this;
    }
    string& assign(const char* s) { return assign(s, traits_type::length(s)); }
    string& assign(std::string_view v) { return assign(v.data(), v.size()); }

    using std_string::insert;
    string& insert(size_type pos, size_type n, char c) {
        checkGrowth(n);
        std_string::insert(pos, n, c);
        return *this;
    }
    string& insert(size_type pos, const char* s, size_type n) {
        checkGrowth(n);
        std_string::insert(pos, s, n);
        return *this;
    }
    string& insert(size_type pos, const char* s) { return insert(pos, s, traits_type::length(s)); }

    std::string str() const { return std::string(data(), size()); }
    operator std::string_view() const noexcept { return std::string_view(data(), size()); }

private:
    void checkGrowth(size_type n) const {
        if (n > max_size() - size()) throw std::length_error("string too long");
    }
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
