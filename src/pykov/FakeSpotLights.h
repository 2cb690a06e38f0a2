#pragma once
// A set of fake spot lights: one "model::FakeSpotLightsNode" with a material
// of the kind "fake_spot_lights2" and the uniforms "shiftToCamera" (0),
// "maxDistance" (1000), "minSizeInPixels" (20), "coneSetup" ((1, 0.8, 0.05))
// and "luminance" (1), in this order. The lights of the set share one
// direction, that of the node's link.

#include <vector>

#include "pykov/FakeLightRecord.h"
#include "pykov/FakeLightSet.h"

namespace pykov {

class FakeSpotLights : public FakeLightSet<model::FakeSpotLightsNode> {
public:
    // The script's record of one spot light: the shared fields zero, and a
    // back side with the texture corners (0, 0) and (0.25, 0.5) as stored,
    // not drawn.
    struct FakeSpotLight : FakeLightRecord {
        // The back side's texture rectangle, each (u, v) stored as (u, 1 - v).
        void setBackUV(const Float2& first, const Float2& second);
        void setBackSide(bool drawn);

        osg::Vec2f backUv0{0.0f, 0.0f};
        osg::Vec2f backUv1{0.25f, 0.5f};
        bool backSide = false;
    };

    // A "model::FakeSpotLightsNode" named name (a null name gives "").
    explicit FakeSpotLights(const char* name);
    ~FakeSpotLights() override = default;

    // The node's lights become copies of lights, in order, each on link 0;
    // the node keeps its first link (control node and direction) only.
    void set(const std::vector<FakeSpotLight>& lights);
    void setMinSizeInPixels(float value);
    void setMaxDistance(float value);
    void setConeSetup(const Float3& setup);
    // The direction of link 0, normalised (a zero vector stays zero).
    void setDirection(const Float3& direction);

protected:
    // The set over node, which keeps its name; the material as above.
    explicit FakeSpotLights(model::FakeSpotLightsNodePtr node);

private:
    model::ObjectPtr<model::FloatProperty> m_minSizeInPixels;
    model::ObjectPtr<model::FloatProperty> m_maxDistance;
    model::ObjectPtr<model::Vec3fProperty> m_coneSetup;
};

}  // namespace pykov
