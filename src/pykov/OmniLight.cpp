/*
 * Passes the name and the omni light type to ILight's constructor.
 */
#include "pykov/OmniLight.h"

namespace pykov {

OmniLight::OmniLight(const char* name) : ILight(name, model::LIGHT_OMNI) {}

}  // namespace pykov
