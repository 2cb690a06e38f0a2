#include "model/utils/WeldGrid.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "model/utils/ParallelChunks.h"

namespace model::utils {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr const char* kTaskName = "RIDUDIVURUDEV";
// Vertices per chunk of the steps that run in chunks.
constexpr std::uint64_t kChunk = 1u << 16;
// Vertices per bucket, roughly: a bucket's tables then stay in the cache.
constexpr std::uint64_t kBucketVertices = 1u << 14;
// Groups above which a cell is searched through a k-d tree of its own.
constexpr std::uint32_t kCrowded = 48;
// Vertices of a cell above which its identical vertices are found by hash.
constexpr std::uint32_t kHashedCell = 32;
// Cell coordinates are clamped here (a monotone clamp keeps matching points
// in neighbouring cells; the clamped cells merely fill up).
constexpr double kClamp = 1099511627776.0;  // 2^40

std::uint32_t bitsOf(float f) noexcept {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// floor(v), clamped to [-2^40, 2^40] (monotone in v).
inline std::int64_t cellCoordinate(double v) noexcept {
    v = v < -kClamp ? -kClamp : v > kClamp ? kClamp : v;
    const auto c = static_cast<std::int64_t>(v);  // toward zero
    return static_cast<double>(c) > v ? c - 1 : c;
}

inline std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// A hash of the bits of s floats.
std::uint64_t hashFloats(const float* p, std::uint32_t s) noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s;
    for (std::uint32_t i = 0; i < s; ++i) {
        std::uint32_t w;
        std::memcpy(&w, p + i, sizeof w);
        h = (std::rotl(h, 23) ^ w) * 0xBF58476D1CE4E5B9ull;
    }
    return mix(h);
}

std::uint32_t chunksOf(std::uint64_t n) noexcept { return chunkCount(n, kChunk); }

// The chunks of kChunk vertices of n, as forEachChunk.
void forEachChunk(std::uint64_t n, const std::function<void(std::uint32_t, std::uint64_t, std::uint64_t)>& body) {
    model::utils::forEachChunk(n, kChunk, body, kTaskName);
}

std::uint64_t tableSizeFor(std::uint64_t entries) noexcept {
    std::uint64_t size = 16;
    while (size < 2 * entries) size *= 2;
    return size;
}

}  // namespace

// The vertices in bucket order: each one's cell hash, number and floats.
struct WeldGrid::Sorted {
    ScratchVector<std::uint64_t> hash;
    ScratchVector<std::uint32_t> vertex;
    ScratchVector<float> floats;
};

// The cells of one bucket, in the order of their first vertex, and their
// groups' first vertices, cell by cell.
struct WeldGrid::Bucket {
    std::uint64_t begin = 0, end = 0;  // the bucket's part of the bucket order
    ko::vector<std::uint64_t> cellHash;
    ko::vector<std::uint32_t> repStart;  // per cell, into reps; one past the last cell at the end
    ko::vector<std::uint64_t> reps;       // bucket-order positions of the groups' first vertices
    ko::vector<std::uint32_t> repVertex;  // and their vertex numbers
};

WeldGrid::~WeldGrid() = default;

WeldGrid::WeldGrid(const float* data, std::uint64_t n, std::uint32_t s, float tolerance)
    : m_dimension(s), m_tolerance(tolerance) {
    if (n == 0) return;
    const std::uint32_t chunks = chunksOf(n);

    // The vertices bucket by bucket (by the top bits of their cell's hash),
    // each bucket's in ascending order, with their cells and floats, so that
    // a bucket reads only its own part of memory.
    std::uint32_t bucketBits = 0;
    while (bucketBits < 12 && (n >> bucketBits) > kBucketVertices) ++bucketBits;
    m_bucketShift = 64 - bucketBits;
    const std::uint32_t buckets = 1u << bucketBits;
    Sorted sorted;
    sorted.hash.resize(n);
    ko::vector<std::uint64_t> counts(std::uint64_t(chunks) * buckets, 0);
    ko::vector<std::uint8_t> nanSeen(chunks, 0);
    const auto fileCells = [&] {
        forEachChunk(
            n,
            [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
                std::uint64_t* mine = counts.data() + std::uint64_t(c) * buckets;
                std::fill(mine, mine + buckets, 0);
                bool nan = false;
                for (std::uint64_t v = begin; v < end; ++v) {
                    const std::uint64_t hash = cellHash(data + v * s, nan);
                    sorted.hash[v] = hash;  // by vertex for now
                    ++mine[bucketOf(hash)];
                }
                nanSeen[c] = nan;
            });
        return std::find(nanSeen.begin(), nanSeen.end(), 1) == nanSeen.end();
    };
    // The positions first taken are filed again without those found to hold a NaN.
    chooseAxes(tolerance, nullptr);
    if (!fileCells()) {
        chooseAxes(tolerance, data, n);
        fileCells();
    }
    ko::vector<Bucket> bucketList(buckets);
    std::uint64_t offset = 0;
    for (std::uint32_t b = 0; b < buckets; ++b) {
        bucketList[b].begin = offset;
        for (std::uint32_t c = 0; c < chunks; ++c) {
            std::uint64_t& count = counts[std::uint64_t(c) * buckets + b];
            const std::uint64_t here = count;
            count = offset;  // now where the chunk's vertices of the bucket go
            offset += here;
        }
        bucketList[b].end = offset;
    }
    {
        ScratchVector<std::uint64_t> byVertex;
        byVertex.swap(sorted.hash);
        sorted.hash.resize(n);
        sorted.vertex.resize(n);
        sorted.floats.resize(n * s);
        forEachChunk(
            n,
            [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
                std::uint64_t* next = counts.data() + std::uint64_t(c) * buckets;
                for (std::uint64_t v = begin; v < end; ++v) {
                    const std::uint64_t hash = byVertex[v];
                    const std::uint64_t at = next[bucketOf(hash)]++;
                    sorted.hash[at] = hash;
                    sorted.vertex[at] = static_cast<std::uint32_t>(v);
                    std::memcpy(sorted.floats.data() + at * s, data + v * s, s * sizeof(float));
                }
            });
    }
    counts = {};

    // Each bucket's cells and the first vertex of each vertex's group.
    ScratchVector<std::uint32_t> repOf(n);
    const bool mergeIdentical = !(tolerance < 0.0f);
    runChunks(
        buckets, [&](std::uint32_t b) { fileBucket(bucketList[b], sorted, mergeIdentical, repOf); }, kTaskName);
    sorted.hash = {};
    sorted.vertex = {};

    // Groups are numbered by their first vertex: count the first vertices
    // per chunk, then number them, then give every vertex its group.
    m_groupOf.resize(n);
    ko::vector<std::uint32_t> firstsBefore(std::uint64_t(chunks) + 1, 0);
    forEachChunk(
        n,
        [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
            std::uint32_t firsts = 0;
            for (std::uint64_t v = begin; v < end; ++v) firsts += repOf[v] == v;
            firstsBefore[c + 1] = firsts;
        });
    for (std::uint32_t c = 0; c < chunks; ++c) firstsBefore[c + 1] += firstsBefore[c];
    m_first.resize(firstsBefore[chunks]);
    forEachChunk(
        n,
        [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
            std::uint32_t g = firstsBefore[c];
            for (std::uint64_t v = begin; v < end; ++v) {
                if (repOf[v] != v) continue;
                m_first[g] = static_cast<std::uint32_t>(v);
                m_groupOf[v] = g++;
            }
        });
    forEachChunk(
        n,
        [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t v = begin; v < end; ++v) {
                if (repOf[v] != v) m_groupOf[v] = m_groupOf[repOf[v]];
            }
        });
    repOf = {};

    // The cells of all buckets, one after the other, with their groups and
    // their groups' floats; each bucket's lookup table.
    ko::vector<std::uint32_t> cellBefore(std::uint64_t(buckets) + 1, 0), groupBefore(std::uint64_t(buckets) + 1, 0);
    m_tableAt.assign(std::uint64_t(buckets) + 1, 0);
    for (std::uint32_t b = 0; b < buckets; ++b) {
        const Bucket& bucket = bucketList[b];
        cellBefore[b + 1] = cellBefore[b] + static_cast<std::uint32_t>(bucket.cellHash.size());
        groupBefore[b + 1] = groupBefore[b] + static_cast<std::uint32_t>(bucket.reps.size());
        m_tableAt[b + 1] = m_tableAt[b] + (bucket.cellHash.empty() ? 0 : tableSizeFor(bucket.cellHash.size()));
    }
    m_cells.resize(cellBefore[buckets]);
    m_members.resize(groupBefore[buckets]);
    m_cellAt.resize(groupBefore[buckets]);
    m_points.resize(std::uint64_t(groupBefore[buckets]) * s);
    m_table.assign(m_tableAt[buckets], Slot{0, kNone});
    runChunks(
        buckets,
        [&](std::uint32_t b) {
            const Bucket& bucket = bucketList[b];
            const std::uint64_t tableStart = m_tableAt[b];
            const std::uint64_t mask = m_tableAt[b + 1] - tableStart - 1;
            for (std::uint32_t k = 0; k < bucket.cellHash.size(); ++k) {
                const std::uint32_t cell = cellBefore[b] + k;
                const std::uint32_t start = groupBefore[b] + bucket.repStart[k];
                const std::uint32_t count = bucket.repStart[k + 1] - bucket.repStart[k];
                const std::uint64_t hash = bucket.cellHash[k];
                m_cells[cell] = {hash, start, count, kNone};
                std::uint64_t slot = hash & mask;
                while (m_table[tableStart + slot].cell != kNone) slot = (slot + 1) & mask;
                m_table[tableStart + slot] = {static_cast<std::uint32_t>(hash), cell};
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::uint64_t at = bucket.reps[bucket.repStart[k] + i];
                    m_members[start + i] = m_groupOf[bucket.repVertex[bucket.repStart[k] + i]];
                    m_cellAt[start + i] = cell;
                    std::memcpy(m_points.data() + std::uint64_t(start + i) * s, sorted.floats.data() + at * s,
                                s * sizeof(float));
                }
            }
        },
        kTaskName);

    // A k-d tree for each crowded cell.
    for (Cell& c : m_cells) {
        if (c.count <= kCrowded) continue;
        c.tree = static_cast<std::uint32_t>(m_trees.size());
        m_trees.emplace_back();
    }
    ko::vector<std::uint32_t> crowded;
    for (std::uint32_t c = 0; c < m_cells.size(); ++c) {
        if (m_cells[c].tree != kNone) crowded.push_back(c);
    }
    runChunks(
        static_cast<std::uint32_t>(crowded.size()),
        [&](std::uint32_t k) {
            const Cell& c = m_cells[crowded[k]];
            m_trees[c.tree] = std::make_unique<KdTree>(m_points.data() + std::uint64_t(c.start) * s, s, c.count);
        },
        kTaskName);
}

void WeldGrid::chooseAxes(float tolerance, const float* data, std::uint64_t n) {
    m_axisCount = 0;
    const bool normalTolerance = std::isnormal(tolerance) && tolerance > 0.0f && tolerance < 1e30f;
    if (!normalTolerance) return;
    // Which positions hold a NaN somewhere (none is looked for without data).
    const std::uint32_t s = m_dimension;
    const std::uint32_t chunks = data ? chunksOf(n) : 0;
    ko::vector<std::uint8_t> nan(std::uint64_t(chunks) * s, 0);
    forEachChunk(
        data ? n : 0,
        [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
            std::uint8_t* mine = nan.data() + std::uint64_t(c) * s;
            for (std::uint64_t v = begin; v < end; ++v) {
                const float* p = data + v * s;
                for (std::uint32_t a = 0; a < s; ++a) mine[a] |= std::isnan(p[a]);
            }
        });
    for (std::uint32_t a = 0; a < s && m_axisCount < kMaxAxes; ++a) {
        if (a == 3) continue;
        bool any = false;
        for (std::uint32_t c = 0; c < chunks && !any; ++c) any = nan[std::uint64_t(c) * s + a] != 0;
        if (!any) m_axes[m_axisCount++] = a;
    }
    if (m_axisCount == 0) return;
    // The cell width: the least power of two not below 64 tolerances, so a
    // tolerance box crosses at most one border along each position.
    int exponent = 0;
    std::frexp(64.0 * tolerance, &exponent);
    m_scale = std::ldexp(1.0, -exponent);
    // A single-precision difference not above the tolerance comes from a
    // real difference below this.
    m_reach = static_cast<double>(tolerance) * (1.0 + 0x1p-20);
}

std::uint64_t WeldGrid::cellHash(const float* p, bool& nan) const noexcept {
    std::int64_t coords[kMaxAxes];
    for (std::uint32_t j = 0; j < m_axisCount; ++j) {
        const float x = p[m_axes[j]];
        if (std::isnan(x)) {
            nan = true;
            coords[j] = 0;
        } else {
            coords[j] = cellCoordinate(static_cast<double>(x) * m_scale + 0.5);
        }
    }
    return hashOf(coords, m_dimension > 3 ? bitsOf(p[3]) : 0);
}

std::uint64_t WeldGrid::hashOf(const std::int64_t* coords, std::uint32_t bits) const noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ bits;
    for (std::uint32_t j = 0; j < m_axisCount; ++j)
        h = (std::rotl(h, 23) ^ static_cast<std::uint64_t>(coords[j])) * 0xBF58476D1CE4E5B9ull;
    return mix(h);
}

void WeldGrid::fileBucket(Bucket& bucket, const Sorted& sorted, bool mergeIdentical,
                          ScratchVector<std::uint32_t>& repOf) const {
    const std::uint64_t m = bucket.end - bucket.begin;
    const std::uint64_t* hashes = sorted.hash.data() + bucket.begin;
    const std::uint32_t s = m_dimension;
    const auto floatsAt = [&](std::uint64_t i) { return sorted.floats.data() + (bucket.begin + i) * s; };

    // The bucket's cells, in the order of their first vertex.
    ko::vector<Slot> table(tableSizeFor(m), Slot{0, kNone});
    std::uint64_t mask = table.size() - 1;
    ko::vector<std::uint32_t> cellOf(m);
    ko::vector<std::uint32_t> cellStart(1, 0);
    for (std::uint64_t i = 0; i < m; ++i) {
        const std::uint64_t hash = hashes[i];
        const auto tag = static_cast<std::uint32_t>(hash);
        std::uint64_t slot = hash & mask;
        std::uint32_t cell = kNone;
        // Cells are told apart by their hash alone: two cells that share one
        // are filed as one, which only adds vertices for the match test to refuse.
        for (; table[slot].cell != kNone; slot = (slot + 1) & mask) {
            if (table[slot].tag == tag && bucket.cellHash[table[slot].cell] == hash) {
                cell = table[slot].cell;
                break;
            }
        }
        if (cell == kNone) {
            cell = static_cast<std::uint32_t>(bucket.cellHash.size());
            bucket.cellHash.push_back(hash);
            cellStart.push_back(0);
            table[slot] = {tag, cell};
        }
        cellOf[i] = cell;
        ++cellStart[cell + 1];
    }
    table = {};
    const std::uint32_t cells = static_cast<std::uint32_t>(bucket.cellHash.size());
    for (std::uint32_t c = 0; c < cells; ++c) cellStart[c + 1] += cellStart[c];
    // The bucket's positions cell by cell, ascending within a cell.
    ko::vector<std::uint32_t> byCell(m);
    {
        ko::vector<std::uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
        for (std::uint64_t i = 0; i < m; ++i) byCell[fill[cellOf[i]]++] = static_cast<std::uint32_t>(i);
    }

    // The groups of identical vertices of each cell, in the order of their
    // first vertex; every vertex's first.
    bucket.repStart.resize(std::uint64_t(cells) + 1);
    const auto addRep = [&](std::uint32_t i) {
        bucket.reps.push_back(bucket.begin + i);
        bucket.repVertex.push_back(sorted.vertex[bucket.begin + i]);
    };
    const auto vertexAt = [&](std::uint32_t i) { return sorted.vertex[bucket.begin + i]; };
    ko::vector<Slot> exact;
    for (std::uint32_t c = 0; c < cells; ++c) {
        const auto first = static_cast<std::uint32_t>(bucket.reps.size());
        bucket.repStart[c] = first;
        const std::uint32_t* positions = byCell.data() + cellStart[c];
        const std::uint32_t count = cellStart[c + 1] - cellStart[c];
        if (!mergeIdentical) {
            for (std::uint32_t k = 0; k < count; ++k) {
                repOf[vertexAt(positions[k])] = vertexAt(positions[k]);
                addRep(positions[k]);
            }
            continue;
        }
        if (count <= kHashedCell) {
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t i = positions[k];
                const float* p = floatsAt(i);
                std::uint32_t rep = kNone;
                for (std::uint32_t r = first; r < bucket.reps.size() && rep == kNone; ++r) {
                    if (std::memcmp(sorted.floats.data() + bucket.reps[r] * s, p, s * sizeof(float)) == 0)
                        rep = bucket.repVertex[r];
                }
                if (rep == kNone) {
                    rep = vertexAt(i);
                    addRep(i);
                }
                repOf[vertexAt(i)] = rep;
            }
            continue;
        }
        exact.assign(tableSizeFor(count), Slot{0, kNone});
        mask = exact.size() - 1;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t i = positions[k];
            const float* p = floatsAt(i);
            const std::uint64_t hash = hashFloats(p, s);
            const auto tag = static_cast<std::uint32_t>(hash);
            std::uint64_t slot = hash & mask;
            std::uint32_t rep = kNone;
            for (; exact[slot].cell != kNone; slot = (slot + 1) & mask) {
                const std::uint32_t r = exact[slot].cell;  // an entry of reps
                if (exact[slot].tag == tag &&
                    std::memcmp(sorted.floats.data() + bucket.reps[r] * s, p, s * sizeof(float)) == 0) {
                    rep = bucket.repVertex[r];
                    break;
                }
            }
            if (rep == kNone) {
                exact[slot] = {tag, static_cast<std::uint32_t>(bucket.reps.size())};
                rep = vertexAt(i);
                addRep(i);
            }
            repOf[vertexAt(i)] = rep;
        }
    }
    bucket.repStart[cells] = static_cast<std::uint32_t>(bucket.reps.size());
}

std::uint32_t WeldGrid::findCell(std::uint64_t hash) const noexcept {
    if (m_cells.empty()) return kNone;
    const std::uint32_t b = bucketOf(hash);
    const std::uint64_t start = m_tableAt[b];
    const std::uint64_t size = m_tableAt[b + 1] - start;
    if (size == 0) return kNone;
    const std::uint64_t mask = size - 1;
    const auto tag = static_cast<std::uint32_t>(hash);
    for (std::uint64_t slot = hash & mask; m_table[start + slot].cell != kNone; slot = (slot + 1) & mask) {
        const Slot& s = m_table[start + slot];
        if (s.tag == tag && m_cells[s.cell].hash == hash) return s.cell;
    }
    return kNone;
}

bool WeldGrid::scanCell(const Cell& cell, const float* q, ko::vector<std::uint32_t>& out, std::size_t start,
                        std::size_t limit) const {
    const std::size_t found = out.size() - start;
    if (cell.tree != kNone) {
        const std::size_t before = out.size();
        const bool all = m_trees[cell.tree]->query(q, m_tolerance, out, limit == kNoLimit ? kNoLimit : limit - found);
        for (std::size_t k = before; k < out.size(); ++k) out[k] = m_members[cell.start + out[k]];
        return all;
    }
    const float* p = m_points.data() + static_cast<std::uint64_t>(cell.start) * m_dimension;
    for (std::uint32_t i = 0; i < cell.count; ++i, p += m_dimension) {
        if (!verticesMatch(q, p, m_dimension, m_tolerance)) continue;
        out.push_back(m_members[cell.start + i]);
        if (out.size() - start > limit) return false;
    }
    return true;
}

bool WeldGrid::reach(const float* q, std::int64_t* lo, std::int64_t* hi, std::uint32_t* near,
                     std::uint32_t& nearCount) const noexcept {
    nearCount = 0;
    for (std::uint32_t j = 0; j < m_axisCount; ++j) {
        const float x = q[m_axes[j]];
        if (std::isnan(x)) return false;
        lo[j] = cellCoordinate((static_cast<double>(x) - m_reach) * m_scale + 0.5);
        hi[j] = cellCoordinate((static_cast<double>(x) + m_reach) * m_scale + 0.5);
        if (hi[j] != lo[j]) near[nearCount++] = j;
    }
    return true;
}

bool WeldGrid::scanBox(const float* q, const std::int64_t* lo, const std::int64_t* hi, const std::uint32_t* near,
                       std::uint32_t nearCount, ko::vector<std::uint32_t>& out, std::size_t limit) const {
    const std::size_t start = out.size();
    const std::uint32_t bits = m_dimension > 3 ? bitsOf(q[3]) : 0;
    std::int64_t probe[kMaxAxes];
    std::memcpy(probe, lo, m_axisCount * sizeof(std::int64_t));
    for (std::uint32_t combination = 0; combination < (1u << nearCount); ++combination) {
        for (std::uint32_t k = 0; k < nearCount; ++k) {
            const std::uint32_t j = near[k];
            probe[j] = (combination >> k) & 1 ? hi[j] : lo[j];
        }
        const std::uint32_t cell = findCell(hashOf(probe, bits));
        if (cell != kNone && !scanCell(m_cells[cell], q, out, start, limit)) return false;
    }
    return true;
}

bool WeldGrid::scanAll(const float* q, ko::vector<std::uint32_t>& out, std::size_t limit) const {
    const std::size_t start = out.size();
    for (const Cell& cell : m_cells) {
        if (!scanCell(cell, q, out, start, limit)) return false;
    }
    return true;
}

bool WeldGrid::query(const float* q, ko::vector<std::uint32_t>& out, std::size_t limit) const {
    std::int64_t lo[kMaxAxes], hi[kMaxAxes];
    std::uint32_t near[kMaxAxes];
    std::uint32_t nearCount;
    if (!reach(q, lo, hi, near, nearCount)) return scanAll(q, out, limit);
    return scanBox(q, lo, hi, near, nearCount, out, limit);
}

bool WeldGrid::queryAt(std::uint32_t i, ko::vector<std::uint32_t>& out, std::size_t limit) const {
    const float* q = m_points.data() + static_cast<std::uint64_t>(i) * m_dimension;
    std::int64_t lo[kMaxAxes], hi[kMaxAxes];
    std::uint32_t near[kMaxAxes];
    std::uint32_t nearCount;
    if (!reach(q, lo, hi, near, nearCount)) return scanAll(q, out, limit);
    // Away from every border the box is the vertex's own cell.
    if (nearCount == 0) return scanCell(m_cells[m_cellAt[i]], q, out, out.size(), limit);
    return scanBox(q, lo, hi, near, nearCount, out, limit);
}

}  // namespace model::utils
