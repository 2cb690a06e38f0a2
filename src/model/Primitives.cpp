#include "model/Primitives.h"

#include <algorithm>
#include <exception>

#include "ko/tasks/ParallelChunks.h"
#include "model/VertexGeometry.h"

namespace model {

namespace {

// Triangles per chunk of the search for the first degenerate triangle.
constexpr std::uint64_t kTrianglesPerChunk = 1u << 15;

}  // namespace

std::uint32_t countPrimitives(const Indices& indices) noexcept {
    const auto n = static_cast<std::uint32_t>(indices.values.size());
    switch (indices.type) {
        case 0: return n;
        case 1: return n / 2;
        case 2: return n == 0 ? 0 : n - 1;
        case 5: return n / 3;
        case 6:
        case 7: return n < 2 ? 0 : n - 2;
        default: return 0;
    }
}

std::uint32_t removeDegenerateTriangles(Indices& indices, const Vertices& vertices) {
    if (indices.type != PRIMITIVE_TRIANGLE_LIST) return 0;
    const std::size_t whole = indices.values.size() / 3 * 3;
    // The list is only read up to the first degenerate triangle: a list
    // without one is left alone (shared with another copy, it stays shared).
    // That search runs in chunks of triangles (on several threads when the
    // task system has them); the first triangle that is degenerate or fails
    // the test, over all chunks, ends it.
    const std::uint32_t* listed = indices.values.data();
    const std::uint64_t triangles = whole / 3;
    ko::vector<std::uint64_t> firstFound(ko::chunkCount(triangles, kTrianglesPerChunk), triangles);
    ko::vector<std::exception_ptr> failure(firstFound.size());
    ko::forEachChunk(
        triangles, kTrianglesPerChunk,
        [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t k = begin; k < end; ++k) {
                const std::uint32_t* t = listed + 3 * k;
                try {
                    if (!isDegenerateTriangle(t[0], t[1], t[2], vertices, DEGENERATE_TRIANGLE_TOLERANCE)) continue;
                } catch (...) {
                    failure[c] = std::current_exception();
                }
                firstFound[c] = k;
                return;
            }
        },
        "RIDUDIVURUDEV");
    std::size_t read = whole;
    for (std::size_t c = 0; c < firstFound.size(); ++c) {
        if (firstFound[c] == triangles) continue;
        if (failure[c]) std::rethrow_exception(failure[c]);
        read = firstFound[c] * 3;
        break;
    }
    if (read == whole) return 0;

    ko::vector<std::uint32_t>& values = indices.values.edit();
    std::size_t write = read;
    std::uint32_t removed = 1;
    read += 3;
    // One stable pass: kept triangles move down over the removed ones.
    const auto closeGap = [&] {
        std::copy(values.begin() + read, values.end(), values.begin() + write);
        values.resize(values.size() - (read - write));
    };
    try {
        for (; read < whole; read += 3) {
            const std::uint32_t* t = values.data() + read;
            if (isDegenerateTriangle(t[0], t[1], t[2], vertices, DEGENERATE_TRIANGLE_TOLERANCE)) {
                ++removed;
                continue;
            }
            if (write != read) std::copy(t, t + 3, values.begin() + write);
            write += 3;
        }
    } catch (...) {
        // The failing triangle and everything after it stay as they were.
        closeGap();
        throw;
    }
    closeGap();  // the trailing partial group, if any
    return removed;
}

}  // namespace model
