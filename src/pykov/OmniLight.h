#pragma once
// An omni light: a light node of type omni.

#include "pykov/ILight.h"

namespace pykov {

class OmniLight : public ILight {
public:
    explicit OmniLight(const char* name);
};

}  // namespace pykov
