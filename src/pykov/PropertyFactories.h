#pragma once
// Model properties made by registered class name and filled in one step, and
// the filing of a property in a material's uniform list.
//
// Each factory asks the registry for its class and sets the name and the
// value; when the registry cannot make the class it returns null.

#include <cstdint>

#include "model/ClassRegistry.h"
#include "model/PropertiesSet.h"
#include "model/Property.h"
#include "pykov/KeyTracks.h"

namespace pykov {

using PropertyPtr = model::ObjectPtr<model::IProperty>;

model::ObjectPtr<model::FloatProperty> createFloatProperty(model::ClassRegistry* registry, const char* name,
                                                           float value);
model::ObjectPtr<model::Vec2fProperty> createVec2fProperty(model::ClassRegistry* registry, const char* name,
                                                           const osg::Vec2f& value);
model::ObjectPtr<model::Vec3fProperty> createVec3fProperty(model::ClassRegistry* registry, const char* name,
                                                           const osg::Vec3f& value);
// Stores a copy of text (a null text gives the empty text).
model::ObjectPtr<model::StringProperty> createStringProperty(model::ClassRegistry* registry, const char* name,
                                                             const char* text);
// The keys as given.
model::ObjectPtr<model::AnimatedFloatProperty> createAnimatedFloatProperty(model::ClassRegistry* registry,
                                                                           const char* name, std::uint32_t argument,
                                                                           const ko::vector<FloatKey>& keys);
// The keys sorted and reduced with kValueTolerance.
model::ObjectPtr<model::AnimatedVec2fProperty> createAnimatedVec2fProperty(model::ClassRegistry* registry,
                                                                           const char* name, std::uint32_t argument,
                                                                           const ko::vector<Vec2fKey>& keys);
// The keys as given.
model::ObjectPtr<model::AnimatedVec3fProperty> createAnimatedVec3fProperty(model::ClassRegistry* registry,
                                                                           const char* name, std::uint32_t argument,
                                                                           const ko::vector<Vec3fKey>& keys);

// Files a copy of property, named name, in the material's uniforms: it
// replaces the first uniform of that name in its place, or is appended. The
// property itself keeps its name, so one property can be filed under several
// names. A null property files nothing.
void addUniform(const PropertyPtr& property, const char* name, model::PropertiesSet& material);

}  // namespace pykov
