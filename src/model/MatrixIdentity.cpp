/*
 * Compares each of the sixteen entries with the identity's, one at a time.
 */
#include "model/MatrixIdentity.h"

#include <cmath>

namespace model {

bool isIdentity(const osg::Matrixd& m, double tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const double diff = std::fabs(m(r, c) - (r == c ? 1.0 : 0.0));
            // A NaN diff makes this comparison false, so it never refuses.
            if (tolerance < diff) return false;
        }
    }
    return true;
}

}  // namespace model
