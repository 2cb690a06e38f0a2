#pragma once
// Properties: named values, static or animated by an animation argument,
// attached to nodes and materials. Each class is registered under its class
// name ("model::Property<osg::Vec3f>") and carries a value-type code and a
// four-letter tag.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <osg/Vec2f>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include "ko/Allocator.h"
#include "kovfs/IBinaryFile.h"
#include "model/IObject.h"
#include "model/Visitors.h"

namespace model {

// Four ASCII letters, the first in the lowest byte: "FLT1" is 0x31544C46.
constexpr std::uint32_t makeTag(const char (&t)[5]) {
    return std::uint32_t(std::uint8_t(t[0])) | std::uint32_t(std::uint8_t(t[1])) << 8 |
           std::uint32_t(std::uint8_t(t[2])) << 16 | std::uint32_t(std::uint8_t(t[3])) << 24;
}

constexpr std::uint32_t NO_ARGUMENT = 0xFFFFFFFFu;

class IProperty : public IObject {
public:
    ko::string name{"UnNamed"};

    ~IProperty() override = default;

    std::uint32_t getTypeCode() const noexcept { return m_type; }
    std::uint32_t getTag() const noexcept { return m_tag; }

    // The class name, also the name the class is registered under.
    virtual const char* className() const = 0;
    virtual bool isAnimated() const = 0;
    // "name = value;" in the text forms of the classes.
    virtual ko::string toString() const = 0;
    // Calls the visitor's overload for the property's own class.
    virtual void accept(IPropertyVisitor& visitor) const = 0;
    // Reads the record that write produced, without its leading class name.
    virtual void read(io::IBinaryFileR& file);
    // The binary record: class name, name, then the value.
    virtual void write(io::IBinaryFileW& file) const;
    // Same name, same class and values within 1e-5; other must not be null.
    virtual bool equals(ObjectPtr<IProperty> other) const = 0;

protected:
    IProperty(std::uint32_t type, std::uint32_t tag) : m_type(type), m_tag(tag) {}
    IProperty(const IProperty&) = default;
    // Equal names and equal class names.
    bool equalHead(const IProperty& other) const;

private:
    std::uint32_t m_type;
    std::uint32_t m_tag;
};

class IStaticProperty : public IProperty {
public:
    bool isAnimated() const override { return false; }

protected:
    using IProperty::IProperty;
};

class IAnimatedProperty : public IProperty {
public:
    // The animation argument that drives the property; NO_ARGUMENT for none.
    std::uint32_t argument = NO_ARGUMENT;

    bool isAnimated() const override { return true; }
    void read(io::IBinaryFileR& file) override;
    void write(io::IBinaryFileW& file) const override;
    bool equals(ObjectPtr<IProperty> other) const override;

protected:
    using IProperty::IProperty;
};

// Value handling shared by the property classes, one overload per value type.
namespace property_values {
void append(ko::string& text, float v);
void append(ko::string& text, std::uint32_t v);
void append(ko::string& text, const osg::Vec2f& v);
void append(ko::string& text, const osg::Vec3f& v);
void append(ko::string& text, const osg::Vec4f& v);
void append(ko::string& text, const ko::string& v);
void write(io::IBinaryFileW& file, float v);
void write(io::IBinaryFileW& file, std::uint32_t v);
void write(io::IBinaryFileW& file, const osg::Vec2f& v);
void write(io::IBinaryFileW& file, const osg::Vec3f& v);
void write(io::IBinaryFileW& file, const osg::Vec4f& v);
void write(io::IBinaryFileW& file, const ko::string& v);
void read(io::IBinaryFileR& file, float& v);
void read(io::IBinaryFileR& file, std::uint32_t& v);
void read(io::IBinaryFileR& file, osg::Vec2f& v);
void read(io::IBinaryFileR& file, osg::Vec3f& v);
void read(io::IBinaryFileR& file, osg::Vec4f& v);
void read(io::IBinaryFileR& file, ko::string& v);
// Floats within 1e-5 (single precision, NaN never equal); the rest exactly.
bool equal(float a, float b);
bool equal(std::uint32_t a, std::uint32_t b);
bool equal(const osg::Vec2f& a, const osg::Vec2f& b);
bool equal(const osg::Vec3f& a, const osg::Vec3f& b);
bool equal(const osg::Vec4f& a, const osg::Vec4f& b);
bool equal(const ko::string& a, const ko::string& b);
}  // namespace property_values

template <class Derived, class V>
class StaticProperty : public IStaticProperty {
public:
    using value_type = V;
    V value{};

    const char* className() const override { return Derived::CLASS_NAME; }
    ko::string toString() const override {
        ko::string text = name;
        text += " = ";
        property_values::append(text, value);
        text += ";";
        return text;
    }
    void accept(IPropertyVisitor& visitor) const override { visitor.visit(static_cast<const Derived&>(*this)); }
    void read(io::IBinaryFileR& file) override {
        IProperty::read(file);
        property_values::read(file, value);
    }
    void write(io::IBinaryFileW& file) const override {
        IProperty::write(file);
        property_values::write(file, value);
    }
    bool equals(ObjectPtr<IProperty> other) const override {
        if (!other || !equalHead(*other)) return false;
        return property_values::equal(value, static_cast<const StaticProperty&>(*other).value);
    }

protected:
    StaticProperty() : IStaticProperty(Derived::TYPE_CODE, makeTag(Derived::TAG)) {}
    StaticProperty(const StaticProperty&) = default;
};

template <class V>
struct PropertyKey {
    double time = 0.0;
    V value{};
};

// Key time and value bytes in a record.
constexpr std::uint64_t keyRecordSize(std::uint64_t valueBytes) { return 8 + valueBytes; }

template <class Derived, class V>
class AnimatedProperty : public IAnimatedProperty {
public:
    using value_type = V;
    using Key = PropertyKey<V>;
    // In the order they were stored; only read sorts them.
    ko::vector<Key> keys;

    const char* className() const override { return Derived::CLASS_NAME; }
    ko::string toString() const override;
    void accept(IPropertyVisitor& visitor) const override { visitor.visit(static_cast<const Derived&>(*this)); }
    void read(io::IBinaryFileR& file) override;
    void write(io::IBinaryFileW& file) const override;
    bool equals(ObjectPtr<IProperty> other) const override;

protected:
    AnimatedProperty() : IAnimatedProperty(Derived::TYPE_CODE, makeTag(Derived::TAG)) {}
    AnimatedProperty(const AnimatedProperty&) = default;
};

namespace property_values {
// Appends "%f" of a key time.
void appendTime(ko::string& text, double time);
// Key times within 1e-5 (double precision, NaN never equal).
bool equalTimes(double a, double b);
// Sorts keys by ascending time, NaN times last.
template <class Key>
void sortKeys(ko::vector<Key>& keys);
}  // namespace property_values

template <class Derived, class V>
ko::string AnimatedProperty<Derived, V>::toString() const {
    ko::string text = name;
    text += " = animation(";
    property_values::append(text, argument);
    text += ", ";
    for (const Key& key : keys) {
        property_values::appendTime(text, key.time);
        text += ",";
        property_values::append(text, key.value);
        text += ",";
    }
    text.pop_back();
    text += ");";
    return text;
}

template <class Derived, class V>
void AnimatedProperty<Derived, V>::read(io::IBinaryFileR& file) {
    IAnimatedProperty::read(file);
    std::uint64_t count = file.read_u32();
    // A count beyond what the input still holds is cut to the keys it can hold.
    const std::uint64_t fit = file.remaining() / keyRecordSize(sizeof(V));
    if (count > fit) count = fit;
    keys.clear();
    keys.resize(count);
    for (Key& key : keys) {
        key.time = file.read_double();
        property_values::read(file, key.value);
    }
    property_values::sortKeys(keys);
}

template <class Derived, class V>
void AnimatedProperty<Derived, V>::write(io::IBinaryFileW& file) const {
    IAnimatedProperty::write(file);
    file.write_u32(keys.size());
    for (const Key& key : keys) {
        file.write_double(key.time);
        property_values::write(file, key.value);
    }
}

template <class Derived, class V>
bool AnimatedProperty<Derived, V>::equals(ObjectPtr<IProperty> other) const {
    if (!IAnimatedProperty::equals(other)) return false;
    const auto& o = static_cast<const AnimatedProperty&>(*other);
    if (keys.size() != o.keys.size()) return false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!property_values::equalTimes(keys[i].time, o.keys[i].time)) return false;
        if (!property_values::equal(keys[i].value, o.keys[i].value)) return false;
    }
    return true;
}

template <class Key>
void property_values::sortKeys(ko::vector<Key>& keys) {
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (std::isnan(a.time)) return false;
        return std::isnan(b.time) || a.time < b.time;
    });
}

#define MODEL_PROPERTY_CLASS(Class, Base, V, className_, typeCode, tag)    \
    class Class final : public Base<Class, V> {                           \
    public:                                                               \
        static constexpr const char* CLASS_NAME = className_;             \
        static constexpr std::uint32_t TYPE_CODE = typeCode;              \
        static constexpr const char TAG[5] = tag;                          \
        Class() = default;                                               \
        Class(const Class&) = default;                                    \
    }

MODEL_PROPERTY_CLASS(FloatProperty, StaticProperty, float, "model::Property<float>", 0, "FLT1");
MODEL_PROPERTY_CLASS(UIntProperty, StaticProperty, std::uint32_t, "model::Property<unsigned int>", 1, "INT1");
MODEL_PROPERTY_CLASS(Vec2fProperty, StaticProperty, osg::Vec2f, "model::Property<osg::Vec2f>", 2, "FLT2");
MODEL_PROPERTY_CLASS(Vec3fProperty, StaticProperty, osg::Vec3f, "model::Property<osg::Vec3f>", 3, "FLT3");
MODEL_PROPERTY_CLASS(Vec4fProperty, StaticProperty, osg::Vec4f, "model::Property<osg::Vec4f>", 4, "FLT4");
MODEL_PROPERTY_CLASS(StringProperty, StaticProperty, ko::string, "model::Property<const char*>", 6, "STRG");
MODEL_PROPERTY_CLASS(AnimatedFloatProperty, AnimatedProperty, float, "model::AnimatedProperty<float>", 0, "AFL1");
MODEL_PROPERTY_CLASS(AnimatedVec2fProperty, AnimatedProperty, osg::Vec2f, "model::AnimatedProperty<osg::Vec2f>", 2,
                     "AFL2");
MODEL_PROPERTY_CLASS(AnimatedVec3fProperty, AnimatedProperty, osg::Vec3f, "model::AnimatedProperty<osg::Vec3f>", 3,
                     "AFL3");
MODEL_PROPERTY_CLASS(AnimatedVec4fProperty, AnimatedProperty, osg::Vec4f, "model::AnimatedProperty<osg::Vec4f>", 4,
                     "AFL4");

#undef MODEL_PROPERTY_CLASS

// A property whose value is its argument alone.
class ArgumentProperty final : public IAnimatedProperty {
public:
    static constexpr const char* CLASS_NAME = "model::ArgumentProperty";
    static constexpr std::uint32_t TYPE_CODE = 0;
    static constexpr const char TAG[5] = "AARG";

    ArgumentProperty() : IAnimatedProperty(TYPE_CODE, makeTag(TAG)) {}
    ArgumentProperty(const ArgumentProperty&) = default;

    const char* className() const override { return CLASS_NAME; }
    ko::string toString() const override;
    void accept(IPropertyVisitor& visitor) const override { visitor.visit(*this); }
    // The argument is written twice; reading keeps the second copy.
    void read(io::IBinaryFileR& file) override;
    void write(io::IBinaryFileW& file) const override;
};

}  // namespace model
