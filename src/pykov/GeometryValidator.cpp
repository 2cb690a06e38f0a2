/*
 * Validates geometry before it is written into a model node. Each check returns the validator so
 * calls chain, and each does nothing once a problem is recorded, so only the first problem is
 * kept. The position checks set the vertex count that perVertex and triangles compare against, so
 * they must run first; without them the count stays 0 and any non-empty per-vertex list or index
 * fails.
 */
#include "pykov/GeometryValidator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace pykov {

void GeometryValidator::fail(std::string problem) {
    // Keeps the first problem only; later ones are dropped.
    if (m_problem.empty()) m_problem = std::move(problem);
}

bool GeometryValidator::finite(const char* what, const ko::vector<float>& values) {
    // A float is infinite or NaN when all its exponent bits are set; the
    // values are tested a block at a time, without a branch per value.
    constexpr std::uint32_t kExponent = 0x7F800000u;
    // Values are tested in blocks of 256, and the first block holding a non-finite value stops the
    // scan.
    constexpr std::size_t kBlock = 256;
    const float* data = values.data();
    for (std::size_t begin = 0; begin < values.size(); begin += kBlock) {
        const std::size_t end = std::min(values.size(), begin + kBlock);
        std::uint32_t special = 0;
        for (std::size_t i = begin; i < end; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, data + i, sizeof bits);
            // OR-ing the 0 or 1 results avoids a branch per value; the block's result is only read
            // at its end.
            special |= static_cast<std::uint32_t>((bits & kExponent) == kExponent);
        }
        if (special != 0) {
            fail(fmt::format("Non-finite value in {}.", what));
            return false;
        }
    }
    return true;
}

GeometryValidator& GeometryValidator::vertexList(const char* what, const ko::vector<float>& values,
                                                 std::uint32_t stride, std::uint32_t given) {
    if (!ok()) return *this;
    // A zero stride is refused before the modulo, which would otherwise divide by zero.
    if (stride == 0 || values.size() % stride != 0) {
        // given is the count the script thinks in: widened positions with 7 floats report "isn't a
        // multiple of 3".
        fail(fmt::format("{} count isn't a multiple of {}.", what, given));
    } else if (finite(what, values)) {
        // The count is set only when the list is whole and finite: 8 floats at stride 4 give 2
        // vertices.
        m_vertexCount = values.size() / stride;
    }
    return *this;
}

GeometryValidator& GeometryValidator::positions(const char* what, const ko::vector<float>& values) {
    return vertexList(what, values, 3, 3);
}

GeometryValidator& GeometryValidator::widenedPositions(const char* what, const ko::vector<float>& values) {
    return vertexList(what, values, 4, 3);
}

GeometryValidator& GeometryValidator::perVertex(const char* what, const ko::vector<float>& values,
                                                std::uint32_t components) {
    if (!ok()) return *this;
    // The product is formed in 64 bits: 2 vertices with 3 components expect 6 values.
    const std::uint64_t expected = m_vertexCount * components;
    if (values.size() != expected) {
        fail(fmt::format("{} holds {} values, expected {}.", what, values.size(), expected));
    } else {
        // Finiteness is tested only once the length matches.
        finite(what, values);
    }
    return *this;
}

GeometryValidator& GeometryValidator::perVertex(const char* what, const ko::vector<std::uint32_t>& values,
                                                std::uint32_t components) {
    if (!ok()) return *this;
    const std::uint64_t expected = m_vertexCount * components;
    // Integer lists are checked for length only, since they cannot hold non-finite values.
    if (values.size() != expected) fail(fmt::format("{} holds {} values, expected {}.", what, values.size(), expected));
    return *this;
}

GeometryValidator& GeometryValidator::attributes(const model::Vertices& vertices) {
    if (!ok()) return *this;
    if (const model::VertexAttribute* position = vertices.find(model::POSITION0)) {
        const char* name = model::getVertexSemanticName(model::POSITION0);
        const std::uint32_t stride = position->components;
        // A four-component store is taken as widened, so its message speaks of 3; any other count
        // is reported as it is.
        vertexList(name, position->data, stride, stride == 4 ? 3 : stride);
    }
    // Every non-position attribute is checked against the vertex count; a failure in one stops the
    // rest through ok().
    for (const auto& [semantic, attribute] : vertices) {
        if (semantic == model::POSITION0) continue;
        perVertex(model::getVertexSemanticName(semantic), attribute.data, attribute.components);
    }
    return *this;
}

GeometryValidator& GeometryValidator::triangles(const ko::vector<std::uint32_t>& indices) {
    if (!ok()) return *this;
    // The length is checked first, so no index is read from an incomplete triangle list.
    if (indices.size() % 3 != 0) {
        fail("Index count isn't a multiple of 3.");
        return *this;
    }
    for (const std::uint32_t index : indices) {
        // Reports the first index at or past the vertex count: with 4 vertices, index 4 fails.
        if (index >= m_vertexCount) {
            fail(fmt::format("Index {} is out of range.", index));
            break;
        }
    }
    return *this;
}

GeometryValidator& GeometryValidator::notBelowMinusOne(const char* what, std::int64_t value) {
    // -1 itself passes; -2 and below fail, unless a problem is already recorded.
    if (ok() && value < -1) fail(fmt::format("{} value {} is below -1.", what, value));
    return *this;
}

}  // namespace pykov
