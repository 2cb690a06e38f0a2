/*
 * Writes each property as its u32 tag and the data-block offset of its name, then a value that
 * depends on its kind. Plain floats and float vectors go inline, strings as a data-block offset,
 * argument properties as the argument alone, and animated properties as an argument plus a key
 * track. writeList writes the count first and dispatches each property through accept to the
 * matching visit.
 */
#include "model/io/kov20/PropertyWriter20.h"

#include "model/io/kov20/ClassWriter20.h"

namespace model {

namespace {

// The floats of a value as stored.
inline const float* floatsOf(const float& v) { return &v; }
// Vector values expose their contiguous float storage, so together with the float overload one
// lambda copies any value type the same way.
inline const float* floatsOf(const osg::Vec2f& v) { return v.ptr(); }
inline const float* floatsOf(const osg::Vec3f& v) { return v.ptr(); }
inline const float* floatsOf(const osg::Vec4f& v) { return v.ptr(); }

// Gives the floats per value, for example 3 for osg::Vec3f and 1 for float; this sets the width of
// the key track.
template <class V>
constexpr std::size_t floatCount = sizeof(V) / sizeof(float);

}  // namespace

void PropertyWriter20::writeHeader(const IProperty& property) {
    io::IBinaryFileW& out = m_writer.output();
    out.write_u32(property.getTag());
    out.write_u32(m_writer.storeString(property.name));
}

void PropertyWriter20::writeList(const PropertyList& list) {
    m_writer.output().write_u32(list.size());
    for (const PropertyPtr& property : list) property->accept(*this);
}

template <class P>
void PropertyWriter20::writeAnimated(const P& property) {
    using V = typename P::value_type;
    writeHeader(property);
    m_writer.output().write_u32(property.argument);
    // The track width comes from the value type, so each key's value fills exactly that many
    // floats of out.
    m_writer.writeKeyTrack<floatCount<V>>(property.keys, [](const auto& key, float* out) {
        const float* v = floatsOf(key.value);
        for (std::size_t i = 0; i < floatCount<V>; ++i) out[i] = v[i];
    });
}

void PropertyWriter20::visit(const AnimatedVec4fProperty& p) { writeAnimated(p); }
void PropertyWriter20::visit(const AnimatedVec3fProperty& p) { writeAnimated(p); }
void PropertyWriter20::visit(const AnimatedVec2fProperty& p) { writeAnimated(p); }
void PropertyWriter20::visit(const AnimatedFloatProperty& p) { writeAnimated(p); }

void PropertyWriter20::visit(const ArgumentProperty& p) {
    writeHeader(p);
    m_writer.output().write_u32(p.argument);
}

void PropertyWriter20::visit(const StringProperty& p) {
    writeHeader(p);
    m_writer.output().write_u32(m_writer.storeString(p.value));
}

void PropertyWriter20::visit(const Vec4fProperty& p) {
    writeHeader(p);
    // The raw components, sizeof p.value bytes, are written inline rather than to the data block.
    m_writer.output().write(p.value.ptr(), sizeof p.value);
}

void PropertyWriter20::visit(const Vec3fProperty& p) {
    writeHeader(p);
    m_writer.output().write(p.value.ptr(), sizeof p.value);
}

void PropertyWriter20::visit(const Vec2fProperty& p) {
    writeHeader(p);
    m_writer.output().write(p.value.ptr(), sizeof p.value);
}

void PropertyWriter20::visit(const UIntProperty& p) {
    writeHeader(p);
    m_writer.output().write_u32(p.value);
}

void PropertyWriter20::visit(const FloatProperty& p) {
    writeHeader(p);
    m_writer.output().write_float(p.value);
}

}  // namespace model
