/*
 * Converts a script's four-row matrix into an osg double matrix by transposing it.
 */
#include "pykov/ScriptMatrix.h"

#include <stdexcept>

#include <fmt/format.h>

namespace pykov {

osg::Matrixd toModelMatrix(const MatrixRows& rows) {
    if (rows.size() < 4) throw std::invalid_argument(fmt::format("Matrix needs 4 rows, got {}.", rows.size()));
    osg::Matrixd m;
    // Example: script row 0 = (1, 0, 0, 5) sets m(0,0)=1 and m(3,0)=5. The script's last-column
    // translation thus lands in the model's last row.
    for (int r = 0; r < 4; ++r) {
        const auto& [a, b, c, d] = rows[r];
        m(0, r) = a;
        m(1, r) = b;
        m(2, r) = c;
        m(3, r) = d;
    }
    return m;
}

}  // namespace pykov
