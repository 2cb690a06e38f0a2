#pragma once
// The script's values of one, two or three floats, static or animated by an
// argument. Each object holds one model property named "_DUMMY_NAME_"; set
// and setAnim put a new property in its place rather than change it, so a
// consumer that took the held property (a light, a block, a material) keeps
// the value it took.
//
// setAnim and the animated constructors take (time, value) keys: the times
// widened to double, sorted and reduced with kValueTolerance. A non-finite
// time throws std::invalid_argument and leaves the held property as it was.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "pykov/PropertyFactories.h"

namespace pykov {

// What the three classes share: the held property and its text.
class PropertyValue {
public:
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;

    // A new reference to the held property.
    PropertyPtr getProperty() const { return m_property; }
    // The held property's text ("name = value;"), or "EMPTY_PROPERTY" when
    // there is none.
    std::string getText() const;

protected:
    PropertyValue() = default;
    ~PropertyValue() = default;

    PropertyPtr m_property;
};

// The name every property made here carries.
inline constexpr const char* kDummyPropertyName = "_DUMMY_NAME_";

using FloatKeyTuple = std::tuple<float, float>;
using Float2 = std::tuple<float, float>;
using Float2KeyTuple = std::tuple<float, Float2>;
using Float3 = std::tuple<float, float, float>;
using Float3KeyTuple = std::tuple<float, Float3>;

// The value and key handling of the three classes, for a value of one float
// (float), two (Float2) or three (Float3).
template <class Value>
class PropertyFloatOf : public PropertyValue {
public:
    using KeyTuple = std::tuple<float, Value>;

    // Static zero in every component.
    PropertyFloatOf() : PropertyFloatOf(Value{}) {}
    explicit PropertyFloatOf(Value value) { set(value); }
    PropertyFloatOf(std::uint32_t argument, const std::vector<KeyTuple>& keys) { setAnim(argument, keys); }

    void set(Value value);
    void setAnim(std::uint32_t argument, const std::vector<KeyTuple>& keys);
};

extern template class PropertyFloatOf<float>;
extern template class PropertyFloatOf<Float2>;
extern template class PropertyFloatOf<Float3>;

class PropertyFloat : public PropertyFloatOf<float> {
public:
    using PropertyFloatOf::PropertyFloatOf;
};

class PropertyFloat2 : public PropertyFloatOf<Float2> {
public:
    using PropertyFloatOf::PropertyFloatOf;
};

class PropertyFloat3 : public PropertyFloatOf<Float3> {
public:
    using PropertyFloatOf::PropertyFloatOf;
};

}  // namespace pykov
