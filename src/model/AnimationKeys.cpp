/*
 * Evaluates key lists at t through detail::findKeyBracket: an end key or a key of equal time is
 * copied, and otherwise the two bracketing keys are blended by their fraction.
 */
#include "model/AnimationKeys.h"

namespace model {

bool interpolateVec3Keys(const ko::vector<Vec3dKey>& keys, double t, osg::Vec3d& out) {
    if (keys.empty()) return false;
    const detail::KeyBracket br = detail::findKeyBracket(keys, t);
    if (br.a == br.b) {
        out = keys[br.a].value;
        return true;
    }
    const osg::Vec3d& v0 = keys[br.a].value;
    const osg::Vec3d& v1 = keys[br.b].value;
    const double f = br.f;
    // With f 0.25 between x values 0 and 8, x becomes 2.
    out.set((1.0 - f) * v0.x() + f * v1.x(), (1.0 - f) * v0.y() + f * v1.y(), (1.0 - f) * v0.z() + f * v1.z());
    return true;
}

bool interpolateRotationKeys(const ko::vector<QuatKey>& keys, double t, osg::Quat& out) {
    if (keys.empty()) return false;
    out = detail::slerpRotationKeys(keys, t);
    return true;
}

}  // namespace model
