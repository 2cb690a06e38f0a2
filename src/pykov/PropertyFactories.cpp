/*
 * Builds model properties through a class registry. make creates an object by the property class's
 * CLASS_NAME and names it, makeStatic then sets its value, and makeAnimated sets its argument and
 * key list. The public factories choose the class for each value kind. Only the Vec2f animated
 * factory sorts and reduces its keys first; the float and Vec3f ones store the keys as passed.
 * addUniform clones a property through the global registry, renames the clone and files it in a
 * material's uniform list, leaving the source property untouched.
 */
#include "pykov/PropertyFactories.h"

#include "model/PropertyList.h"

namespace pykov {

namespace {

template <class P>
model::ObjectPtr<P> make(model::ClassRegistry* registry, const char* name) {
    // When the registry cannot make the class, the null result passes through every factory
    // unchanged. The name is written only on a made object, and a null name becomes the empty
    // text.
    model::ObjectPtr<P> property = model::createAs<P>(registry, P::CLASS_NAME);
    if (property) property->name = name ? name : "";
    return property;
}

template <class P, class V>
model::ObjectPtr<P> makeStatic(model::ClassRegistry* registry, const char* name, const V& value) {
    model::ObjectPtr<P> property = make<P>(registry, name);
    // The value is assigned only to a made property, so a failed creation returns null rather than
    // dereferencing it.
    if (property) property->value = value;
    return property;
}

template <class P, class Key>
model::ObjectPtr<P> makeAnimated(model::ClassRegistry* registry, const char* name, std::uint32_t argument,
                                 const ko::vector<Key>& keys) {
    model::ObjectPtr<P> property = make<P>(registry, name);
    if (property) {
        // The argument and the copied key list are set together, and only on a made property.
        property->argument = argument;
        property->keys = keys;
    }
    return property;
}

}  // namespace

model::ObjectPtr<model::FloatProperty> createFloatProperty(model::ClassRegistry* registry, const char* name,
                                                           float value) {
    return makeStatic<model::FloatProperty>(registry, name, value);
}

model::ObjectPtr<model::Vec2fProperty> createVec2fProperty(model::ClassRegistry* registry, const char* name,
                                                           const osg::Vec2f& value) {
    return makeStatic<model::Vec2fProperty>(registry, name, value);
}

model::ObjectPtr<model::Vec3fProperty> createVec3fProperty(model::ClassRegistry* registry, const char* name,
                                                           const osg::Vec3f& value) {
    return makeStatic<model::Vec3fProperty>(registry, name, value);
}

model::ObjectPtr<model::StringProperty> createStringProperty(model::ClassRegistry* registry, const char* name,
                                                             const char* text) {
    return makeStatic<model::StringProperty>(registry, name, ko::string(text ? text : ""));
}

model::ObjectPtr<model::AnimatedFloatProperty> createAnimatedFloatProperty(model::ClassRegistry* registry,
                                                                           const char* name, std::uint32_t argument,
                                                                           const ko::vector<FloatKey>& keys) {
    return makeAnimated<model::AnimatedFloatProperty>(registry, name, argument, keys);
}

model::ObjectPtr<model::AnimatedVec2fProperty> createAnimatedVec2fProperty(model::ClassRegistry* registry,
                                                                           const char* name, std::uint32_t argument,
                                                                           const ko::vector<Vec2fKey>& keys) {
    // Because keys is const, the sorted and reduced keys go into a fresh track, and that track is
    // what the property stores.
    ko::vector<Vec2fKey> track;
    sortVec2fKeys(track, keys, kValueTolerance, true);
    return makeAnimated<model::AnimatedVec2fProperty>(registry, name, argument, track);
}

model::ObjectPtr<model::AnimatedVec3fProperty> createAnimatedVec3fProperty(model::ClassRegistry* registry,
                                                                           const char* name, std::uint32_t argument,
                                                                           const ko::vector<Vec3fKey>& keys) {
    return makeAnimated<model::AnimatedVec3fProperty>(registry, name, argument, keys);
}

void addUniform(const PropertyPtr& property, const char* name, model::PropertiesSet& material) {
    if (!property) return;
    // The clone is made by the global registry instance, not by whichever registry made the
    // property, and it is asked for the property's own class name, so the copy has the same
    // concrete type.
    const model::ObjectPtr<model::IObject> cloned =
        model::ClassRegistry::instance()->clone(property.get(), property->className());
    // The clone is of the property's class, so it is viewed as an IProperty again. A null clone
    // gives a null copy, and the next line then files nothing.
    PropertyPtr copy(static_cast<model::IProperty*>(cloned.get()));
    if (!copy) return;
    // The name is set on the copy before filing, so setProperty matches uniforms by name, not by
    // the source property's name.
    copy->name = name ? name : "";
    model::setProperty(material.getUniforms(), std::move(copy));
}

}  // namespace pykov
