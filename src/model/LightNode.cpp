/*
 * Implements the light node, which holds one property per light parameter in a table indexed by
 * LightParameter. The constructor fills every slot with a static property named after its
 * parameter. setParameter accepts only a property of the parameter's value type, static or
 * animated. getArguments reports the arguments of the animated parameters after the base node's.
 */
#include "model/LightNode.h"

#include <fmt/format.h>

#include "ko/Exception.h"
#include "model/Property.h"

namespace model {

namespace {

const char* const kParameterNames[NUM_LIGHT_PARAMETERS] = {
    "color", "brightness", "phi", "theta", "distance", "specularAmount", "softness",
};

// The property classes a parameter accepts: its static and animated value type.
template <class Static, class Animated>
bool holdsValueType(const IProperty* property) noexcept {
    // A null property matches neither cast, so it is refused.
    return dynamic_cast<const Static*>(property) || dynamic_cast<const Animated*>(property);
}

bool fitsParameter(LightParameter parameter, const IProperty* property) noexcept {
    // Colour takes a three-component vector; every other parameter takes a float.
    if (parameter == LIGHT_COLOR) return holdsValueType<Vec3fProperty, AnimatedVec3fProperty>(property);
    return holdsValueType<FloatProperty, AnimatedFloatProperty>(property);
}

}  // namespace

const char* getLightParameterName(std::uint32_t parameter) noexcept {
    return parameter < NUM_LIGHT_PARAMETERS ? kParameterNames[parameter] : "UnknownLightParameter";
}

LightNode::LightNode() {
    setVersion(2);
    ClassRegistry* registry = ClassRegistry::instance();
    m_parameters[LIGHT_COLOR] = registry->createVec3fProperty(kParameterNames[LIGHT_COLOR]);
    for (std::uint32_t p = LIGHT_BRIGHTNESS; p < NUM_LIGHT_PARAMETERS; ++p) {
        // Specular amount starts at 1, and the other float parameters start at 0.
        const float value = p == LIGHT_SPECULAR_AMOUNT ? 1.0f : 0.0f;
        m_parameters[p] = registry->createFloatProperty(kParameterNames[p], value);
    }
}

void LightNode::accept(INodeVisitor& visitor) const { visitor.visit(*this); }

ObjectPtr<INode> LightNode::clone() const { return cloneNode(*this, "model::LightNode"); }

void LightNode::getArguments(std::function<void(std::uint32_t)> report) const {
    BaseNode::getArguments(report);
    // Static parameters, and animated ones with NO_ARGUMENT, report nothing.
    for (const PropertyPtr& p : m_parameters) {
        const auto* animated = dynamic_cast<const IAnimatedProperty*>(p.get());
        if (animated && animated->argument != NO_ARGUMENT) report(animated->argument);
    }
}

const PropertyPtr& LightNode::getParameter(LightParameter parameter) const { return m_parameters.at(parameter); }

void LightNode::setParameter(LightParameter parameter, PropertyPtr property) {
    PropertyPtr& slot = m_parameters.at(parameter);
    // The slot is looked up first, so a parameter outside the table fails in at before
    // kParameterNames is indexed for the message.
    if (!fitsParameter(parameter, property.get())) {
        const char* given = property ? property->className() : "no property";
        const char* wanted = parameter == LIGHT_COLOR ? "osg::Vec3f" : "float";
        KO_THROW(ko::string(fmt::format("Light parameter {} takes a {} property, not {}.",
                                        kParameterNames[parameter], wanted, given)));
    }
    slot = std::move(property);
}

}  // namespace model
