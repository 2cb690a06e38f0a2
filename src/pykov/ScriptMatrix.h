#pragma once
// Matrices as scripts write them: a list of rows, each four numbers, with the
// translation in the last column. The model keeps row-vector matrices (a
// point p becomes p * M), so a script matrix is transposed on the way in.

#include <tuple>
#include <vector>

#include <osg/Matrixd>

namespace pykov {

using MatrixRow = std::tuple<float, float, float, float>;
using MatrixRows = std::vector<MatrixRow>;

// The model matrix of a script matrix: element c of row r becomes element r
// of row c, widened to double. Only the first four rows are read; fewer than
// four throw std::invalid_argument "Matrix needs 4 rows, got {}.".
osg::Matrixd toModelMatrix(const MatrixRows& rows);

}  // namespace pykov
