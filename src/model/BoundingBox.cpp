#include "model/BoundingBox.h"

namespace model {

BoundingBox BoundingBox::transformed(const osg::Matrixd& m) const noexcept {
    BoundingBox result;
    // The corners of an empty box lie at +-FLT_MAX: transformed, they would
    // give a box spanning everything.
    if (!isSet()) return result;
    for (unsigned i = 0; i < 8; ++i) {
        const double x = (i & 1) ? maxX : minX;
        const double y = (i & 2) ? maxY : minY;
        const double z = (i & 4) ? maxZ : minZ;
        const double w = 1.0 / (x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + m(3, 3));
        result.expandBy(static_cast<float>((x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0)) * w),
                        static_cast<float>((x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1)) * w),
                        static_cast<float>((x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2)) * w));
    }
    return result;
}

}  // namespace model
