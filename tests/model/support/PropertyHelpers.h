#pragma once
// Property construction and byte building for model tests.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kovfs/support/MemoryFiles.h"
#include "model/ClassRegistry.h"
#include "model/Property.h"

namespace test {

// Appends little-endian values to expected record bytes.
class ByteBuilder {
public:
    Bytes bytes;
    ByteBuilder& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
        return *this;
    }
    ByteBuilder& f32(float v) { return raw(&v, 4); }
    ByteBuilder& f32s(std::initializer_list<float> vs) {
        for (float v : vs) f32(v);
        return *this;
    }
    ByteBuilder& f64(double v) { return raw(&v, 8); }
    ByteBuilder& str(const std::string& s) {
        u32(std::uint32_t(s.size()));
        return raw(s.data(), s.size());
    }

private:
    ByteBuilder& raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

// A registry-made property of class T with the given name.
template <class T>
model::ObjectPtr<T> makeProperty(const char* name) {
    auto p = model::createAs<T>(model::ClassRegistry::instance(), T::CLASS_NAME);
    p->name = name;
    return p;
}

}  // namespace test
