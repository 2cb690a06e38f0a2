#pragma once
// Geometry, materials and argument recording for the leaf-node tests.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ko/Allocator.h"
#include "model/ClassRegistry.h"
#include "model/Indices.h"
#include "model/PropertiesSet.h"
#include "model/Property.h"
#include "model/Vertices.h"

namespace leaftest {

// Vertices with the given attributes: (semantic, components, data).
struct Attr {
    std::uint32_t semantic;
    std::uint8_t components;
    std::vector<float> data;
};

inline model::Vertices vertices(std::initializer_list<Attr> attrs) {
    model::VertexFormat format;
    for (const Attr& a : attrs) format[a.semantic] = a.components;
    model::Vertices v(format);
    for (const Attr& a : attrs) v.getAttribute(a.semantic).data.assign(a.data.begin(), a.data.end());
    return v;
}

// Positions only, with the given number of components.
inline model::Vertices positions(std::uint8_t components, std::initializer_list<float> data) {
    return vertices({{model::POSITION0, components, data}});
}

inline model::Indices indices(std::initializer_list<std::uint32_t> values,
                              std::uint32_t type = model::PRIMITIVE_TRIANGLE_LIST) {
    model::Indices i;
    i.type = type;
    i.values.assign(values.begin(), values.end());
    return i;
}

inline std::vector<std::uint32_t> values(const model::Indices& i) { return {i.values.begin(), i.values.end()}; }

inline std::vector<float> data(const model::Vertices& v, std::uint32_t semantic) {
    const auto& d = v.getAttribute(semantic).data;
    return {d.begin(), d.end()};
}

inline model::VertexFormat formatOf(const model::Vertices& v) {
    model::VertexFormat f;
    v.getFormat(f);
    return f;
}

// A material whose vertex format is the one of v.
inline model::MaterialPtr materialFor(const model::Vertices& v) {
    model::MaterialPtr m(new model::PropertiesSet());
    m->vertexFormat = formatOf(v);
    return m;
}

template <class T>
model::ObjectPtr<T> make(const char* className) {
    return model::createAs<T>(model::ClassRegistry::instance(), className);
}

// A registry-made animated float property driven by argument.
inline model::ObjectPtr<model::AnimatedFloatProperty> animatedFloat(const char* name, std::uint32_t argument) {
    auto p = make<model::AnimatedFloatProperty>("model::AnimatedProperty<float>");
    p->name = name;
    p->argument = argument;
    return p;
}

// The arguments a node reports, in order.
template <class N>
std::vector<std::uint32_t> arguments(const N& node) {
    std::vector<std::uint32_t> out;
    node.getArguments([&out](std::uint32_t a) { out.push_back(a); });
    return out;
}

}  // namespace leaftest
