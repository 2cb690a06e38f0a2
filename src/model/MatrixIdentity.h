#pragma once
// The identity test of a matrix, shared by the transform nodes and the save
// passes.

#include <osg/Matrixd>

namespace model {

// Tolerance of the identity test: 1e-5 rounded to single precision.
inline constexpr double kIdentityTolerance = static_cast<double>(1e-5f);

// False as soon as one entry differs from the identity's by more than
// tolerance; a NaN entry does not count as a difference.
bool isIdentity(const osg::Matrixd& m, double tolerance);

}  // namespace model
