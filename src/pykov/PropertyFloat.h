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

class PropertyFloat : public PropertyValue {
public:
    // Static 0.
    PropertyFloat();
    explicit PropertyFloat(float value);
    PropertyFloat(std::uint32_t argument, const std::vector<FloatKeyTuple>& keys);

    void set(float value);
    void setAnim(std::uint32_t argument, const std::vector<FloatKeyTuple>& keys);
};

class PropertyFloat2 : public PropertyValue {
public:
    // Static (0, 0).
    PropertyFloat2();
    explicit PropertyFloat2(const Float2& value);
    PropertyFloat2(std::uint32_t argument, const std::vector<Float2KeyTuple>& keys);

    void set(const Float2& value);
    void setAnim(std::uint32_t argument, const std::vector<Float2KeyTuple>& keys);
};

class PropertyFloat3 : public PropertyValue {
public:
    // Static (0, 0, 0).
    PropertyFloat3();
    explicit PropertyFloat3(const Float3& value);
    PropertyFloat3(std::uint32_t argument, const std::vector<Float3KeyTuple>& keys);

    void set(const Float3& value);
    void setAnim(std::uint32_t argument, const std::vector<Float3KeyTuple>& keys);
};

}  // namespace pykov
