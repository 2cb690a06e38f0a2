/*
 * Holds the non-template parts of properties. The base record is the class name and the name, and
 * animated properties add their argument. property_values supplies the per-type text, binary and
 * tolerance helpers that the property templates call. ClassRegistry builds named properties by
 * class name. read takes the record after its class name, because write emits the class name first
 * and the reader consumes it before choosing the class.
 */
#include "model/Property.h"

#include <cmath>
#include <cstring>

#include "ko/Log.h"
#include "model/ClassRegistry.h"

namespace model {

// A null string from the file becomes an empty name.
void IProperty::read(io::IBinaryFileR& file) {
    const char* text = file.read_string();
    name = text ? text : "";
}

void IProperty::write(io::IBinaryFileW& file) const {
    file.write_string(ko::string(className()));
    file.write_string(name);
}

// Class names are compared by text, so equal names of different classes never match; the casts in
// the equals overrides rely on this.
bool IProperty::equalHead(const IProperty& other) const {
    return name == other.name && std::strcmp(className(), other.className()) == 0;
}

void IAnimatedProperty::read(io::IBinaryFileR& file) {
    IProperty::read(file);
    argument = file.read_u32();
}

void IAnimatedProperty::write(io::IBinaryFileW& file) const {
    IProperty::write(file);
    file.write_u32(argument);
}

// A null other is unequal. Matching class names let the cast treat other as an animated property
// too.
bool IAnimatedProperty::equals(ObjectPtr<IProperty> other) const {
    if (!other || !equalHead(*other)) return false;
    return argument == static_cast<const IAnimatedProperty&>(*other).argument;
}

// Name "speed" with argument 3 gives "speed = argument(3);".
ko::string ArgumentProperty::toString() const {
    ko::string text = name;
    text += " = argument(";
    property_values::append(text, argument);
    text += ");";
    return text;
}

void ArgumentProperty::read(io::IBinaryFileR& file) {
    IAnimatedProperty::read(file);
    argument = file.read_u32();
}

void ArgumentProperty::write(io::IBinaryFileW& file) const {
    IAnimatedProperty::write(file);
    file.write_u32(argument);
}

namespace property_values {
namespace {

// Room for "%f" of any double (at most 309 integer digits).
constexpr std::size_t NUMBER_BUFFER = 400;

// At most sizeof buffer - 1 characters are appended, so a count above the buffer takes only what
// fits; a count of zero or less appends nothing.
void appendFloat(ko::string& text, double v) {
    char buffer[NUMBER_BUFFER];
    const int n = ko::formatTo(buffer, sizeof buffer, "%f", v);
    if (n > 0) text.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

template <std::size_t N>
void appendVector(ko::string& text, const float* v) {
    text += "vec";
    text += static_cast<char>('0' + N);
    text += "(";
    for (std::size_t i = 0; i < N; ++i) {
        if (i) text += ",";
        appendFloat(text, v[i]);
    }
    text += ")";
}

template <std::size_t N>
bool equalVector(const float* a, const float* b) {
    for (std::size_t i = 0; i < N; ++i)
        if (!equal(a[i], b[i])) return false;
    return true;
}

}  // namespace

void append(ko::string& text, float v) { appendFloat(text, v); }
void append(ko::string& text, std::uint32_t v) {
    // Sixteen bytes hold the ten digits of the largest 32-bit value.
    char buffer[16];
    const int n = ko::formatTo(buffer, sizeof buffer, "%u", v);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
}
void append(ko::string& text, const osg::Vec2f& v) { appendVector<2>(text, v.ptr()); }
void append(ko::string& text, const osg::Vec3f& v) { appendVector<3>(text, v.ptr()); }
void append(ko::string& text, const osg::Vec4f& v) { appendVector<4>(text, v.ptr()); }
// The string is quoted as it stands; quotes inside it are not escaped.
void append(ko::string& text, const ko::string& v) {
    text += '"';
    text += v;
    text += '"';
}
void appendTime(ko::string& text, double time) { appendFloat(text, time); }

void write(io::IBinaryFileW& file, float v) { file.write_float(v); }
void write(io::IBinaryFileW& file, std::uint32_t v) { file.write_u32(v); }
// Two, three or four floats are written as 8, 12 or 16 raw bytes.
void write(io::IBinaryFileW& file, const osg::Vec2f& v) { file.write_raw8(v); }
void write(io::IBinaryFileW& file, const osg::Vec3f& v) { file.write_raw12(v); }
void write(io::IBinaryFileW& file, const osg::Vec4f& v) { file.write_raw16(v); }
void write(io::IBinaryFileW& file, const ko::string& v) { file.write_string(v); }

void read(io::IBinaryFileR& file, float& v) { v = file.read_float(); }
void read(io::IBinaryFileR& file, std::uint32_t& v) { v = file.read_u32(); }
void read(io::IBinaryFileR& file, osg::Vec2f& v) { file.read_raw8(v); }
void read(io::IBinaryFileR& file, osg::Vec3f& v) { file.read_raw12(v); }
void read(io::IBinaryFileR& file, osg::Vec4f& v) { file.read_raw16(v); }
void read(io::IBinaryFileR& file, ko::string& v) {
    const char* text = file.read_string();
    v = text ? text : "";
}

// The tolerance is absolute: 1.0 and 1.000009 are equal, 1.0 and 1.00002 are not. NaN fails every
// comparison.
bool equal(float a, float b) { return std::fabs(a - b) <= 1e-5f; }
bool equal(std::uint32_t a, std::uint32_t b) { return a == b; }
bool equal(const osg::Vec2f& a, const osg::Vec2f& b) { return equalVector<2>(a.ptr(), b.ptr()); }
bool equal(const osg::Vec3f& a, const osg::Vec3f& b) { return equalVector<3>(a.ptr(), b.ptr()); }
bool equal(const osg::Vec4f& a, const osg::Vec4f& b) { return equalVector<4>(a.ptr(), b.ptr()); }
bool equal(const ko::string& a, const ko::string& b) { return a == b; }
bool equalTimes(double a, double b) { return std::fabs(a - b) <= 1e-5; }

}  // namespace property_values

namespace {

template <class T>
ObjectPtr<T> createNamed(ClassRegistry* registry, const char* name) {
    ObjectPtr<T> property = createAs<T>(registry, T::CLASS_NAME);
    if (property) property->name = name ? name : "";
    return property;
}

}  // namespace

// The value defaults to 0.
ObjectPtr<FloatProperty> ClassRegistry::createFloatProperty(const char* name) {
    return createFloatProperty(name, 0.0f);
}

ObjectPtr<FloatProperty> ClassRegistry::createFloatProperty(const char* name, const float& value) {
    ObjectPtr<FloatProperty> property = createNamed<FloatProperty>(this, name);
    if (property) property->value = value;
    return property;
}

ObjectPtr<Vec3fProperty> ClassRegistry::createVec3fProperty(const char* name) {
    ObjectPtr<Vec3fProperty> property = createNamed<Vec3fProperty>(this, name);
    if (property) property->value.set(0.0f, 0.0f, 0.0f);
    return property;
}

ObjectPtr<UIntProperty> ClassRegistry::createUIntProperty(const char* name, std::uint32_t value) {
    ObjectPtr<UIntProperty> property = createNamed<UIntProperty>(this, name);
    if (property) property->value = value;
    return property;
}

}  // namespace model
