#include "model/utils/WeldGrid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include "ko/tasks/ParallelChunks.h"
#include "model/utils/VertexBits.h"

namespace model::utils {

using ko::chunkCount;
using ko::chunkParticipants;
using ko::chunkThreads;
using ko::forEachChunk;
using ko::runChunks;

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr const char* kTaskName = "RIDUDIVURUDEV";
// Vertices per chunk of the steps that run in chunks: a chunk's floats and
// its table of copies stay in the second-level cache. The chunks of the
// vertex steps must be the same in every step (see the numbering).
constexpr std::uint64_t kChunk = 1u << 14;
// Candidates per bucket, roughly: a bucket's tables then stay in the cache.
constexpr std::uint64_t kBucketVertices = 1u << 14;
// Groups above which a cell is searched through a k-d tree of its own.
constexpr std::uint32_t kCrowded = 48;
// Candidates of a cell above which its identical ones are found by hash.
constexpr std::uint32_t kHashedCell = 32;
// Cell coordinates are clamped here (a monotone clamp keeps matching points
// in neighbouring cells; the clamped cells merely fill up).
constexpr double kClamp = 1099511627776.0;  // 2^40

// A slot of a table of copies: the low half of the hash, and the entry
// (kNone: free).
struct HashSlot {
    std::uint32_t tag;
    std::uint32_t entry;
};

// floor(v), clamped to [-2^40, 2^40] (monotone in v).
inline std::int64_t cellCoordinate(double v) noexcept {
    v = std::min(std::max(v, -kClamp), kClamp);
    const auto c = static_cast<std::int64_t>(v);  // toward zero
    return c - static_cast<std::int64_t>(static_cast<double>(c) > v);
}

std::uint64_t tableSizeFor(std::uint64_t entries) noexcept {
    std::uint64_t size = 16;
    while (size < 2 * entries) size *= 2;
    return size;
}

// The set bits of w, without a library call.
inline std::uint32_t bitCount(std::uint64_t w) noexcept {
    w -= (w >> 1) & 0x5555555555555555ull;
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::uint32_t>((w * 0x0101010101010101ull) >> 56);
}

// One bit per vertex: whether it is the first vertex of its group; a
// group's number is the rank of its first vertex among them. Marked from
// several threads at once.
class FirstMarks {
public:
    explicit FirstMarks(std::uint64_t n) : m_words((n + 63) / 64), m_before(m_words.size()) {
        forEachChunk(
            m_words.size(), kChunk,
            [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
                std::fill(m_words.data() + begin, m_words.data() + end, std::uint64_t(0));
            },
            kTaskName);
    }

    void mark(std::uint32_t v) noexcept {
        std::atomic_ref<std::uint64_t>(m_words[v >> 6]).fetch_or(std::uint64_t(1) << (v & 63), std::memory_order_relaxed);
    }
    // Counts the marks once all are made; rank and forEachMarked are valid
    // afterwards. Returns the count.
    std::uint32_t count() {
        const std::uint64_t words = m_words.size();
        ko::vector<std::uint32_t> chunkSums(chunkCount(words, kChunk) + 1, 0);
        forEachChunk(
            words, kChunk,
            [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
                std::uint32_t sum = 0;
                for (std::uint64_t w = begin; w < end; ++w) {
                    m_before[w] = sum;
                    sum += bitCount(m_words[w]);
                }
                chunkSums[c + 1] = sum;
            },
            kTaskName);
        for (std::size_t c = 1; c < chunkSums.size(); ++c) chunkSums[c] += chunkSums[c - 1];
        forEachChunk(
            words, kChunk,
            [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
                for (std::uint64_t w = begin; w < end; ++w) m_before[w] += chunkSums[c];
            },
            kTaskName);
        return chunkSums.back();
    }
    // The number of marked vertices before v.
    std::uint32_t rank(std::uint32_t v) const noexcept {
        const std::uint64_t below = (std::uint64_t(1) << (v & 63)) - 1;
        return m_before[v >> 6] + bitCount(m_words[v >> 6] & below);
    }
    // first[rank(v)] = v for every marked vertex v.
    void listMarked(std::uint32_t* first) const {
        forEachChunk(
            m_words.size(), kChunk,
            [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
                for (std::uint64_t w = begin; w < end; ++w) {
                    std::uint32_t k = m_before[w];
                    for (std::uint64_t bits = m_words[w]; bits != 0; bits &= bits - 1)
                        first[k++] = static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits));
                }
            },
            kTaskName);
    }

private:
    ScratchVector<std::uint64_t> m_words;
    ScratchVector<std::uint32_t> m_before;
};

// The chunks of kChunk vertices of n, as forEachChunk.
void forEachVertexChunk(std::uint64_t n, const std::function<void(std::uint32_t, std::uint64_t, std::uint64_t)>& body) {
    forEachChunk(n, kChunk, body, kTaskName);
}

}  // namespace

// The first copy of each vertex within its chunk, noted chunk by chunk:
// chunk c's from entry c * kChunk on (only the entries written are ever
// touched), its cell's hash (once in bucket order: its position there).
struct WeldGrid::Candidates {
    ScratchVector<std::uint64_t> hash;
    ko::vector<std::uint32_t> count;  // per chunk
};

// The candidates in bucket order: each one's cell hash, vertex number (once
// filed: the first vertex of its group) and floats.
struct WeldGrid::Sorted {
    ScratchVector<std::uint64_t> hash;
    ScratchVector<std::uint32_t> vertex;
    ScratchVector<float> floats;
};

// The cells of one bucket, in the order of their first candidate, and their
// groups' first vertices, cell by cell.
struct WeldGrid::Bucket {
    std::uint64_t begin = 0, end = 0;  // the bucket's part of the bucket order
    ko::vector<std::uint64_t> cellHash;
    ko::vector<std::uint32_t> repStart;  // per cell, into reps; one past the last cell at the end
    ko::vector<std::uint64_t> reps;       // bucket-order positions of the groups' first vertices
    ko::vector<std::uint32_t> repVertex;  // and their vertex numbers
};

// What one thread reuses from chunk to chunk and from bucket to bucket.
struct WeldGrid::Scratch {
    ScratchVector<float> floats;  // a chunk's vertices
    ko::vector<HashSlot> table;
    ko::vector<HashSlot> exact;
    ko::vector<std::uint32_t> cellOf, cellStart, byCell, fill;
};

// What the steps of the constructor share while it runs.
struct WeldGrid::Construction {
    Construction(const Reader& read, std::uint64_t n, std::uint32_t s, const std::uint8_t* filed, float tolerance)
        : read(read),
          n(n),
          s(s),
          filed(filed),
          chunks(chunkCount(n, kChunk)),
          mergeIdentical(!(tolerance < 0.0f)),
          scratch(chunkThreads()) {}

    // Every step that reads the vertices reads them chunk by chunk into
    // the scratch of its thread.
    void forEachRead(const std::function<void(std::uint32_t, const float*, Scratch&)>& body) {
        runChunks(
            chunks, std::min<std::uint32_t>(chunkParticipants(chunks), static_cast<std::uint32_t>(scratch.size())),
            [&](std::uint32_t c, std::uint32_t t) {
                Scratch& mine = scratch[t];
                const std::uint64_t begin = std::uint64_t(c) * kChunk;
                if (mine.floats.empty()) mine.floats.resize(std::min<std::uint64_t>(kChunk, n) * s);
                read(begin, std::min<std::uint64_t>(kChunk, n - begin), mine.floats.data());
                body(c, mine.floats.data(), mine);
            },
            kTaskName);
    }
    // body(c, begin, end) for each chunk c, with its candidates' entries.
    void forEachCandidateChunk(const std::function<void(std::uint32_t, std::uint64_t, std::uint64_t)>& body) {
        runChunks(
            chunks,
            [&](std::uint32_t c) {
                const std::uint64_t begin = std::uint64_t(c) * kChunk;
                body(c, begin, begin + candidates.count[c]);
            },
            kTaskName);
    }

    const Reader& read;
    const std::uint64_t n;
    const std::uint32_t s;
    const std::uint8_t* const filed;
    const std::uint32_t chunks;
    const bool mergeIdentical;
    ko::vector<Scratch> scratch;  // per thread
    Candidates candidates;
    std::uint32_t buckets = 0;
    ko::vector<Bucket> bucketList;
    Sorted sorted;
    std::optional<FirstMarks> firsts;  // from the filing of the buckets on
};

WeldGrid::~WeldGrid() = default;

WeldGrid::WeldGrid(const Reader& read, std::uint64_t n, std::uint32_t s, const std::uint8_t* filed, float tolerance)
    : m_dimension(s), m_tolerance(tolerance) {
    m_groupOf.resize(n);
    if (n == 0) return;
    chooseAxes(tolerance, nullptr);
    Construction work(read, n, s, filed, tolerance);
    if (findCopiesWithinChunks(work)) refileWithoutNaN(work);
    sortIntoBuckets(work);
    fileEachBucket(work);
    numberGroups(work);
    buildCellTables(work);
    buildCrowdedCellTrees();
}

bool WeldGrid::findCopiesWithinChunks(Construction& work) {
    const std::uint32_t chunks = work.chunks;
    Candidates& candidates = work.candidates;
    candidates.hash.resize(work.n);
    candidates.count.assign(chunks, 0);
    ko::vector<std::uint8_t> nanSeen(chunks, 0);
    work.forEachRead([&](std::uint32_t c, const float* floats, Scratch& mine) {
        withStride(work.s, [&](auto stride) {
            nanSeen[c] = findChunkCopies(stride, c, work.n, work.filed, work.mergeIdentical, floats, mine, candidates);
        });
    });
    return std::find(nanSeen.begin(), nanSeen.end(), 1) != nanSeen.end();
}

void WeldGrid::refileWithoutNaN(Construction& work) {
    const std::uint64_t n = work.n;
    const std::uint32_t s = work.s;
    const std::uint32_t chunks = work.chunks;
    const std::uint32_t* firstCopy = m_groupOf.data();
    // The candidates hold every bit pattern of the vertices.
    ko::vector<std::uint8_t> nanAt(std::uint64_t(chunks) * s, 0);
    work.forEachRead([&](std::uint32_t c, const float* floats, Scratch&) {
        std::uint8_t* mine = nanAt.data() + std::uint64_t(c) * s;
        const std::uint64_t begin = std::uint64_t(c) * kChunk, end = std::min<std::uint64_t>(n, begin + kChunk);
        for (std::uint64_t v = begin; v < end; ++v) {
            if (firstCopy[v] != v) continue;
            const float* p = floats + (v - begin) * s;
            for (std::uint32_t a = 0; a < s; ++a) mine[a] |= std::isnan(p[a]);
        }
    });
    for (std::uint32_t c = 1; c < chunks; ++c)
        for (std::uint32_t a = 0; a < s; ++a) nanAt[a] |= nanAt[std::uint64_t(c) * s + a];
    chooseAxes(m_tolerance, nanAt.data());
    work.forEachRead([&](std::uint32_t c, const float* floats, Scratch&) {
        const std::uint64_t begin = std::uint64_t(c) * kChunk, end = std::min<std::uint64_t>(n, begin + kChunk);
        std::uint64_t k = begin;
        bool nan = false;
        for (std::uint64_t v = begin; v < end; ++v) {
            if (firstCopy[v] == v) work.candidates.hash[k++] = cellHash(floats + (v - begin) * s, nan);
        }
    });
}

void WeldGrid::sortIntoBuckets(Construction& work) {
    const std::uint64_t n = work.n;
    const std::uint32_t s = work.s;
    const std::uint32_t chunks = work.chunks;
    const std::uint32_t* firstCopy = m_groupOf.data();
    Candidates& candidates = work.candidates;
    std::uint64_t m = 0;
    for (std::uint32_t count : candidates.count) m += count;
    std::uint32_t bucketBits = 0;
    while (bucketBits < 12 && (m >> bucketBits) > kBucketVertices) ++bucketBits;
    m_bucketShift = 64 - bucketBits;
    const std::uint32_t buckets = work.buckets = 1u << bucketBits;
    ko::vector<std::uint64_t> counts(std::uint64_t(chunks) * buckets, 0);
    work.forEachCandidateChunk([&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
        std::uint64_t* mine = counts.data() + std::uint64_t(c) * buckets;
        for (std::uint64_t k = begin; k < end; ++k) ++mine[bucketOf(candidates.hash[k])];
    });
    ko::vector<Bucket>& bucketList = work.bucketList;
    bucketList.resize(buckets);
    std::uint64_t offset = 0;
    for (std::uint32_t b = 0; b < buckets; ++b) {
        bucketList[b].begin = offset;
        for (std::uint32_t c = 0; c < chunks; ++c) {
            std::uint64_t& count = counts[std::uint64_t(c) * buckets + b];
            const std::uint64_t here = count;
            count = offset;  // now where the chunk's candidates of the bucket go
            offset += here;
        }
        bucketList[b].end = offset;
    }
    Sorted& sorted = work.sorted;
    sorted.hash.resize(m);
    sorted.vertex.resize(m);
    sorted.floats.resize(m * s);
    work.forEachRead([&](std::uint32_t c, const float* floats, Scratch&) {
        const std::uint64_t begin = std::uint64_t(c) * kChunk, end = std::min<std::uint64_t>(n, begin + kChunk);
        std::uint64_t* next = counts.data() + std::uint64_t(c) * buckets;
        std::uint64_t k = begin;  // the chunk's candidates, in vertex order
        withStride(s, [&](auto stride) {
            for (std::uint64_t v = begin; v < end; ++v) {
                if (firstCopy[v] != v) continue;
                const std::uint64_t hash = candidates.hash[k];
                const std::uint64_t at = next[bucketOf(hash)]++;
                sorted.hash[at] = hash;
                sorted.vertex[at] = static_cast<std::uint32_t>(v);
                copyBits(sorted.floats.data() + at * s, floats + (v - begin) * s, stride);
                candidates.hash[k++] = at;
            }
        });
    });
}

void WeldGrid::fileEachBucket(Construction& work) {
    const std::uint32_t buckets = work.buckets;
    ko::vector<Scratch>& scratch = work.scratch;
    FirstMarks& firsts = work.firsts.emplace(work.n);
    runChunks(
        buckets, std::min<std::uint32_t>(chunkParticipants(buckets), static_cast<std::uint32_t>(scratch.size())),
        [&](std::uint32_t b, std::uint32_t t) {
            withStride(work.s, [&](auto stride) {
                fileBucket(stride, work.bucketList[b], work.sorted, work.mergeIdentical, scratch[t]);
            });
            for (std::uint32_t v : work.bucketList[b].repVertex) firsts.mark(v);
        },
        kTaskName);
    scratch = {};
    work.sorted.hash = {};
}

void WeldGrid::numberGroups(Construction& work) {
    // A candidate finds its group through its position in the bucket order;
    // any other vertex through its first copy in the chunk, an earlier vertex.
    FirstMarks& firsts = *work.firsts;
    const Candidates& candidates = work.candidates;
    const Sorted& sorted = work.sorted;
    m_first.resize(firsts.count());
    firsts.listMarked(m_first.data());
    std::uint32_t* groupOf = m_groupOf.data();
    forEachVertexChunk(work.n, [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
        std::uint64_t k = begin;
        for (std::uint64_t v = begin; v < end; ++v) {
            const std::uint32_t copy = groupOf[v];
            if (copy == kUnfiled) continue;
            groupOf[v] = copy == v ? firsts.rank(sorted.vertex[candidates.hash[k++]]) : groupOf[copy];
        }
    });
    work.candidates = {};
    work.sorted.vertex = {};
}

void WeldGrid::buildCellTables(Construction& work) {
    const std::uint32_t buckets = work.buckets;
    const ko::vector<Bucket>& bucketList = work.bucketList;
    const FirstMarks& firsts = *work.firsts;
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
    m_pointAt.resize(groupBefore[buckets]);
    m_table.resize(m_tableAt[buckets]);
    runChunks(
        buckets,
        [&](std::uint32_t b) {
            const Bucket& bucket = bucketList[b];
            const std::uint64_t tableStart = m_tableAt[b];
            const std::uint64_t mask = m_tableAt[b + 1] - tableStart - 1;
            std::fill(m_table.data() + tableStart, m_table.data() + m_tableAt[b + 1], Slot{0, kNone});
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
                    m_members[start + i] = firsts.rank(bucket.repVertex[bucket.repStart[k] + i]);
                    m_cellAt[start + i] = cell;
                    m_pointAt[start + i] = static_cast<std::uint32_t>(bucket.reps[bucket.repStart[k] + i]);
                }
            }
        },
        kTaskName);
    // The groups' floats stay where the bucket order put them.
    m_floats = std::move(work.sorted.floats);
    work.bucketList = {};
}

void WeldGrid::buildCrowdedCellTrees() {
    const std::uint32_t s = m_dimension;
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
            ScratchVector<float> points(std::uint64_t(c.count) * s);
            for (std::uint32_t i = 0; i < c.count; ++i)
                std::copy_n(pointAt(c.start + i), s, points.data() + std::uint64_t(i) * s);
            m_trees[c.tree] = std::make_unique<KdTree>(points.data(), s, c.count);
        },
        kTaskName);
}

template <class St>
bool WeldGrid::findChunkCopies(St stride, std::uint32_t c, std::uint64_t n, const std::uint8_t* filed,
                               bool mergeIdentical, const float* floats, Scratch& scratch, Candidates& candidates) {
    const std::uint32_t s = stride.size();
    const std::uint64_t begin = std::uint64_t(c) * kChunk;
    const std::uint64_t end = std::min<std::uint64_t>(n, begin + kChunk);
    std::uint64_t mask = 0;
    if (mergeIdentical) {
        scratch.table.assign(tableSizeFor(end - begin), HashSlot{0, kNone});
        mask = scratch.table.size() - 1;
    }
    HashSlot* table = scratch.table.data();
    std::uint32_t* firstCopy = m_groupOf.data();
    std::uint64_t* cell = candidates.hash.data() + begin;
    bool nan = false;
    std::uint32_t k = 0;
    for (std::uint64_t v = begin; v < end; ++v) {
        if (filed && !filed[v]) {
            firstCopy[v] = kUnfiled;
            continue;
        }
        const float* p = floats + (v - begin) * s;
        if (mergeIdentical) {
            const std::uint64_t hash = hashBits(p, stride);
            const auto tag = static_cast<std::uint32_t>(hash);
            std::uint64_t slot = hash & mask;
            std::uint32_t found = kNone;
            for (; table[slot].entry != kNone; slot = (slot + 1) & mask) {
                if (table[slot].tag == tag && sameBits(floats + std::uint64_t(table[slot].entry) * s, p, stride)) {
                    found = table[slot].entry;
                    break;
                }
            }
            if (found != kNone) {
                firstCopy[v] = static_cast<std::uint32_t>(begin + found);
                continue;
            }
            table[slot] = {tag, static_cast<std::uint32_t>(v - begin)};
        }
        firstCopy[v] = static_cast<std::uint32_t>(v);
        cell[k++] = cellHash(p, nan);
    }
    candidates.count[c] = k;
    return nan;
}

void WeldGrid::chooseAxes(float tolerance, const std::uint8_t* nanAt) {
    m_axisCount = 0;
    const bool normalTolerance = std::isnormal(tolerance) && tolerance > 0.0f && tolerance < 1e30f;
    if (!normalTolerance) return;
    for (std::uint32_t a = 0; a < m_dimension && m_axisCount < kMaxAxes; ++a) {
        if (a == 3 || (nanAt && nanAt[a])) continue;
        m_multiplier[m_axisCount] = hashMultiplier(m_axisCount + 1);
        m_axes[m_axisCount++] = a;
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
    return hashOf(coords, m_dimension > 3 ? floatBits(p, 3) : 0);
}

std::uint64_t WeldGrid::hashOf(const std::int64_t* coords, std::uint32_t bits) const noexcept {
    std::uint64_t h = bits;
    for (std::uint32_t j = 0; j < m_axisCount; ++j) h += static_cast<std::uint64_t>(coords[j]) * m_multiplier[j];
    return finishHash(h);
}

template <class St>
void WeldGrid::fileBucket(St stride, Bucket& bucket, Sorted& sorted, bool mergeIdentical, Scratch& scratch) {
    const std::uint64_t m = bucket.end - bucket.begin;
    const std::uint64_t* hashes = sorted.hash.data() + bucket.begin;
    const std::uint32_t s = stride.size();
    const auto floatsAt = [&](std::uint64_t i) { return sorted.floats.data() + (bucket.begin + i) * s; };
    // Each position's vertex is read before the first vertex of its group replaces it.
    std::uint32_t* vertex = sorted.vertex.data() + bucket.begin;

    // The bucket's cells, in the order of their first candidate.
    ko::vector<HashSlot>& table = scratch.table;
    table.assign(tableSizeFor(m), HashSlot{0, kNone});
    std::uint64_t mask = table.size() - 1;
    ko::vector<std::uint32_t>& cellOf = scratch.cellOf;
    ko::vector<std::uint32_t>& cellStart = scratch.cellStart;
    cellOf.resize(m);
    cellStart.assign(1, 0);
    bucket.cellHash.reserve(m);
    cellStart.reserve(m + 1);
    for (std::uint64_t i = 0; i < m; ++i) {
        const std::uint64_t hash = hashes[i];
        const auto tag = static_cast<std::uint32_t>(hash);
        std::uint64_t slot = hash & mask;
        std::uint32_t cell = kNone;
        // Cells are told apart by their hash alone: two cells that share one
        // are filed as one, which only adds vertices for the match test to refuse.
        for (; table[slot].entry != kNone; slot = (slot + 1) & mask) {
            if (table[slot].tag == tag && bucket.cellHash[table[slot].entry] == hash) {
                cell = table[slot].entry;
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
    const std::uint32_t cells = static_cast<std::uint32_t>(bucket.cellHash.size());
    for (std::uint32_t c = 0; c < cells; ++c) cellStart[c + 1] += cellStart[c];
    // The bucket's positions cell by cell, ascending within a cell.
    ko::vector<std::uint32_t>& byCell = scratch.byCell;
    byCell.resize(m);
    {
        ko::vector<std::uint32_t>& fill = scratch.fill;
        fill.assign(cellStart.begin(), cellStart.end() - 1);
        for (std::uint64_t i = 0; i < m; ++i) byCell[fill[cellOf[i]]++] = static_cast<std::uint32_t>(i);
    }

    // The groups of identical candidates of each cell, in the order of their
    // first one; every candidate's first.
    bucket.repStart.resize(std::uint64_t(cells) + 1);
    bucket.reps.reserve(m);
    bucket.repVertex.reserve(m);
    const auto addRep = [&](std::uint32_t i) {
        bucket.reps.push_back(bucket.begin + i);
        bucket.repVertex.push_back(vertex[i]);
    };
    ko::vector<HashSlot>& exact = scratch.exact;
    for (std::uint32_t c = 0; c < cells; ++c) {
        const auto first = static_cast<std::uint32_t>(bucket.reps.size());
        bucket.repStart[c] = first;
        const std::uint32_t* positions = byCell.data() + cellStart[c];
        const std::uint32_t count = cellStart[c + 1] - cellStart[c];
        if (!mergeIdentical) {
            for (std::uint32_t k = 0; k < count; ++k) addRep(positions[k]);
            continue;
        }
        if (count <= kHashedCell) {
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t i = positions[k];
                const float* p = floatsAt(i);
                std::uint32_t rep = kNone;
                for (std::uint32_t r = first; r < bucket.reps.size() && rep == kNone; ++r) {
                    if (sameBits(sorted.floats.data() + bucket.reps[r] * s, p, stride)) rep = bucket.repVertex[r];
                }
                if (rep == kNone) {
                    rep = vertex[i];
                    addRep(i);
                }
                vertex[i] = rep;
            }
            continue;
        }
        exact.assign(tableSizeFor(count), HashSlot{0, kNone});
        mask = exact.size() - 1;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t i = positions[k];
            const float* p = floatsAt(i);
            const std::uint64_t hash = hashBits(p, stride);
            const auto tag = static_cast<std::uint32_t>(hash);
            std::uint64_t slot = hash & mask;
            std::uint32_t rep = kNone;
            for (; exact[slot].entry != kNone; slot = (slot + 1) & mask) {
                const std::uint32_t r = exact[slot].entry;  // an entry of reps
                if (exact[slot].tag == tag && sameBits(sorted.floats.data() + bucket.reps[r] * s, p, stride)) {
                    rep = bucket.repVertex[r];
                    break;
                }
            }
            if (rep == kNone) {
                exact[slot] = {tag, static_cast<std::uint32_t>(bucket.reps.size())};
                rep = vertex[i];
                addRep(i);
            }
            vertex[i] = rep;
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
    for (std::uint32_t i = 0; i < cell.count; ++i) {
        if (!verticesMatch(q, pointAt(cell.start + i), m_dimension, m_tolerance)) continue;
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
    const std::uint32_t bits = m_dimension > 3 ? floatBits(q, 3) : 0;
    std::int64_t probe[kMaxAxes];
    std::memcpy(probe, lo, m_axisCount * sizeof(std::int64_t));
    // Two cells of the box that share a hash are one filed cell: it is scanned once.
    std::uint32_t scanned[1u << kMaxAxes];
    std::uint32_t scannedCount = 0;
    for (std::uint32_t combination = 0; combination < (1u << nearCount); ++combination) {
        for (std::uint32_t k = 0; k < nearCount; ++k) {
            const std::uint32_t j = near[k];
            probe[j] = (combination >> k) & 1 ? hi[j] : lo[j];
        }
        const std::uint32_t cell = findCell(hashOf(probe, bits));
        if (cell == kNone || std::find(scanned, scanned + scannedCount, cell) != scanned + scannedCount) continue;
        scanned[scannedCount++] = cell;
        if (!scanCell(m_cells[cell], q, out, start, limit)) return false;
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
    const float* q = pointAt(i);
    std::int64_t lo[kMaxAxes], hi[kMaxAxes];
    std::uint32_t near[kMaxAxes];
    std::uint32_t nearCount;
    if (!reach(q, lo, hi, near, nearCount)) return scanAll(q, out, limit);
    // Away from every border the box is the vertex's own cell.
    if (nearCount == 0) return scanCell(m_cells[m_cellAt[i]], q, out, out.size(), limit);
    return scanBox(q, lo, hi, near, nearCount, out, limit);
}

}  // namespace model::utils
