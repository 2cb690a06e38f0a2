#pragma once
// The checks every render-node and shell builder runs on its data after its
// own, so that nothing written into a model node reads outside its data:
// positions in whole vertices, per-vertex lists of the length the vertex
// count needs, finite values, triangle lists of whole triangles whose indices
// name existing vertices, and argument and link values of -1 or more.
//
// The checks run in the order the builder calls them; the first problem
// found is kept and the later checks do nothing.
//
//   GeometryValidator check;
//   check.widenedPositions("Positions", positions).perVertex("Normals", normals, 3).triangles(indices);
//   if (!check.ok()) return check.problem();

#include <cstdint>
#include <string>

#include "ko/Allocator.h"
#include "model/Vertices.h"

namespace pykov {

class GeometryValidator {
public:
    // Positions as the script gives them, x, y, z per vertex: "{} count isn't
    // a multiple of 3." otherwise. Sets the vertex count.
    GeometryValidator& positions(const char* what, const ko::vector<float>& values);
    // Positions made by widenPositions (x, y, z and the link number per
    // vertex); an incomplete last group is reported as the script gave it,
    // "{} count isn't a multiple of 3.". Sets the vertex count.
    GeometryValidator& widenedPositions(const char* what, const ko::vector<float>& values);
    // components values per vertex: "{} holds {} values, expected {}." otherwise.
    GeometryValidator& perVertex(const char* what, const ko::vector<float>& values, std::uint32_t components);
    GeometryValidator& perVertex(const char* what, const ko::vector<std::uint32_t>& values, std::uint32_t components);
    // Every attribute of a vertex store, named by its semantic: POSITION0 by
    // its component count (3 as given, 4 as widened), which sets the vertex
    // count, then every other attribute as perVertex.
    GeometryValidator& attributes(const model::Vertices& vertices);
    // A triangle list: "Index count isn't a multiple of 3.", or "Index {} is
    // out of range." for the first index at or past the vertex count.
    GeometryValidator& triangles(const ko::vector<std::uint32_t>& indices);
    // An argument or link value: "{} value {} is below -1." below -1.
    GeometryValidator& notBelowMinusOne(const char* what, std::int64_t value);

    bool ok() const noexcept { return m_problem.empty(); }
    // The first problem found, "" when every check held.
    const std::string& problem() const noexcept { return m_problem; }
    std::uint64_t vertexCount() const noexcept { return m_vertexCount; }

private:
    // Records the problem text unless one is recorded already.
    void fail(std::string problem);
    // A list of stride floats per vertex that sets the vertex count; given is
    // the per-vertex count the script wrote ("{} count isn't a multiple of {}.").
    GeometryValidator& vertexList(const char* what, const ko::vector<float>& values, std::uint32_t stride,
                                  std::uint32_t given);
    // "Non-finite value in {}." for the first value that is not finite.
    bool finite(const char* what, const ko::vector<float>& values);

    std::uint64_t m_vertexCount = 0;
    std::string m_problem;
};

}  // namespace pykov
