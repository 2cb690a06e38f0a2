#pragma once
// The one-triangle geometry of the benchmarks that build many small render
// nodes: three vertices with four-component positions and normals along z.

#include "model/Vertices.h"

namespace bench {

inline model::Vertices triangle() {
    model::VertexFormat format;
    format[model::POSITION0] = 4;
    format[model::NORMAL0] = 3;
    model::Vertices v(format);
    v.getAttribute(model::POSITION0).data = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    v.getAttribute(model::NORMAL0).data = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    return v;
}

}  // namespace bench
