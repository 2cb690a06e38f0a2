#pragma once
// The search structure of the weld over the vertices of one mesh: it groups
// the bit-identical vertices (identical vertices match each other and every
// other vertex alike, unless the tolerance is below zero) and answers which
// groups match a given group under the tolerance (the match rule of
// KdTree.h), in about constant time per query.
//
// Vertices are filed in cells: a cell spans a fixed width, much wider than
// the tolerance, along each of up to eight float positions, and one bit
// pattern of position 3. Two matching vertices lie in the same or in
// neighbouring cells along every filed position, and a query looks only at
// the cells its tolerance box reaches (its own, unless it lies within the
// tolerance of a cell border). A cell holding many groups gets a k-d tree of
// its own, so dense clusters stay cheap. Positions holding a NaN are not
// filed (a NaN matches anything there), and a tolerance outside the normal
// float range (zero, negative, infinite or NaN) files along no position: a
// k-d tree per bit pattern of position 3 serves all vertices.
//
// The vertices are read in chunks of consecutive vertices, and the copies
// within a chunk are found there, in the cache (the copies of a mesh's
// vertex mostly lie close together); only the first copy of each chunk, a
// candidate, goes on. The candidates are spread over buckets by the hash of
// their cell, so each bucket's tables stay in the cache, and the copies
// across chunks are found there. The steps run in chunks on the task
// system's workers when it has several (ko/tasks/ParallelChunks.h); scratch memory
// is sized once per step and kept per thread. The outcome does not depend
// on how many threads took part, nor on where the chunks begin.

#include <cstdint>
#include <functional>
#include <memory>

#include "ko/Allocator.h"
#include "ko/UninitializedAllocator.h"
#include "model/utils/KdTree.h"

namespace model::utils {

using ko::ScratchVector;

class WeldGrid {
public:
    static constexpr std::size_t kNoLimit = KdTree::kNoLimit;
    // The group of a vertex that was not filed.
    static constexpr std::uint32_t kUnfiled = 0xFFFFFFFFu;

    // Writes the floats of vertices first to first + count - 1, s each, one
    // after the other, to out. Called from several threads at once.
    using Reader = std::function<void(std::uint64_t first, std::uint64_t count, float* out)>;

    // Groups and files, for queries under tolerance, the vertices v below n
    // (s floats each, as read gives them) for which filed[v] is not 0, or all
    // of them when filed is null. The grid keeps a copy of the floats of each
    // group; read is not called after the constructor.
    WeldGrid(const Reader& read, std::uint64_t n, std::uint32_t s, const std::uint8_t* filed, float tolerance);
    ~WeldGrid();
    WeldGrid(const WeldGrid&) = delete;
    WeldGrid& operator=(const WeldGrid&) = delete;

    // Number of groups; groups are numbered in ascending order of their first vertex.
    std::uint32_t groups() const noexcept { return static_cast<std::uint32_t>(m_first.size()); }
    // The group of each vertex (n entries; kUnfiled for a vertex not filed).
    const ScratchVector<std::uint32_t>& groupOf() const noexcept { return m_groupOf; }
    // Hands groupOf() over to the caller, leaving it empty.
    ScratchVector<std::uint32_t> takeGroupOf() noexcept { return std::move(m_groupOf); }
    // The first vertex of each group.
    const ScratchVector<std::uint32_t>& firstOf() const noexcept { return m_first; }

    // Appends every group whose vertices match q (s floats) to out, each once,
    // in no fixed order. Gives up and returns false as soon as more than
    // limit groups have been appended; true when all are in out.
    bool query(const float* q, ko::vector<std::uint32_t>& out, std::size_t limit = kNoLimit) const;
    // query for the group at position i of the filing order (0 to groups()
    // - 1, cell by cell, so that consecutive positions look at the same
    // cells); the group there is groupAt(i).
    bool queryAt(std::uint32_t i, ko::vector<std::uint32_t>& out, std::size_t limit = kNoLimit) const;
    std::uint32_t groupAt(std::uint32_t i) const noexcept { return m_members[i]; }

private:
    static constexpr std::uint32_t kMaxAxes = 8;

    struct Cell {
        std::uint64_t hash;
        std::uint32_t start;  // into m_members and m_pointAt
        std::uint32_t count;
        std::uint32_t tree;  // into m_trees, or 0xFFFFFFFF
    };
    struct Slot {
        std::uint32_t tag;   // the low half of the cell's hash
        std::uint32_t cell;  // 0xFFFFFFFF: free
    };
    struct Candidates;
    struct Bucket;
    struct Sorted;
    struct Scratch;
    struct Construction;

    // The steps of the constructor, in this order; each frees what no later
    // step reads.
    // Finds the copies within each chunk: groupOf holds, for the time being,
    // each vertex's first copy in its chunk (itself for a candidate, kUnfiled
    // for a vertex not filed), and the candidates their cells' hashes. True
    // when a candidate is NaN along a filed position.
    bool findCopiesWithinChunks(Construction& work);
    // Chooses the filed positions again without those at which a candidate
    // holds a NaN, and takes the candidates' cell hashes again.
    void refileWithoutNaN(Construction& work);
    // Sorts the candidates into buckets by the top bits of their cell's
    // hash, each bucket's in ascending vertex order, with their cells and
    // floats, so that a bucket reads only its own part of memory; each
    // candidate's hash becomes its position in the bucket order.
    void sortIntoBuckets(Construction& work);
    // Files each bucket's candidates in their cells and groups, marks the
    // groups' first vertices, and puts the first vertex of each candidate's
    // group in place of its vertex number in the bucket order. Frees the
    // per-thread scratch and the sorted hashes.
    void fileEachBucket(Construction& work);
    // Numbers the groups in the order of their first vertex and gives every
    // filed vertex its group. Frees the candidates and the sorted vertex numbers.
    void numberGroups(Construction& work);
    // Lays out the cells of all buckets one after the other, with their
    // groups and their groups' floats, and each bucket's lookup table. Frees
    // the buckets.
    void buildCellTables(Construction& work);
    // Gives each crowded cell a k-d tree of its own.
    void buildCrowdedCellTrees();

    // Takes up to eight float positions besides 3, in ascending order,
    // leaving out those marked in nanAt (s entries; none without it); none
    // for a tolerance outside the normal range.
    void chooseAxes(float tolerance, const std::uint8_t* nanAt);
    // The hash of p's cell; nan becomes true when p is NaN along a filed position.
    std::uint64_t cellHash(const float* p, bool& nan) const noexcept;
    std::uint64_t hashOf(const std::int64_t* coords, std::uint32_t bits) const noexcept;
    std::uint32_t bucketOf(std::uint64_t hash) const noexcept {
        return m_bucketShift >= 64 ? 0 : static_cast<std::uint32_t>(hash >> m_bucketShift);
    }
    // The vertices of chunk c, whose floats are read to floats: each one's
    // group among the identical vertices of the chunk; the first of each such
    // group becomes a candidate with its cell. True when a candidate is NaN
    // along a filed position.
    template <class St>
    bool findChunkCopies(St stride, std::uint32_t c, std::uint64_t n, const std::uint8_t* filed, bool mergeIdentical,
                         const float* floats, Scratch& scratch, Candidates& candidates);
    // Files the candidates of one bucket in their cells and finds the first
    // vertex of each candidate's group of identical vertices.
    template <class St>
    void fileBucket(St stride, Bucket& bucket, Sorted& sorted, bool mergeIdentical, Scratch& scratch);
    // The floats of the group at position i.
    const float* pointAt(std::uint32_t i) const noexcept {
        return m_floats.data() + std::uint64_t(m_pointAt[i]) * m_dimension;
    }
    // The cell of that hash, or 0xFFFFFFFF.
    std::uint32_t findCell(std::uint64_t hash) const noexcept;
    // Cell bounds of the tolerance box of q; false when q is NaN along a
    // filed position (q then matches along the whole axis).
    bool reach(const float* q, std::int64_t* lo, std::int64_t* hi, std::uint32_t* near,
               std::uint32_t& nearCount) const noexcept;
    bool scanBox(const float* q, const std::int64_t* lo, const std::int64_t* hi, const std::uint32_t* near,
                 std::uint32_t nearCount, ko::vector<std::uint32_t>& out, std::size_t limit) const;
    bool scanAll(const float* q, ko::vector<std::uint32_t>& out, std::size_t limit) const;
    bool scanCell(const Cell& cell, const float* q, ko::vector<std::uint32_t>& out, std::size_t start,
                  std::size_t limit) const;

    std::uint32_t m_dimension;
    float m_tolerance;
    double m_scale = 0.0;  // 1 / cell width
    double m_reach = 0.0;  // the tolerance, widened past single-precision rounding
    std::uint32_t m_axes[kMaxAxes] = {};
    std::uint64_t m_multiplier[kMaxAxes] = {};  // of each axis's coordinate in the cell hash
    std::uint32_t m_axisCount = 0;
    std::uint32_t m_bucketShift = 64;

    ScratchVector<std::uint32_t> m_groupOf;
    ScratchVector<std::uint32_t> m_first;
    ScratchVector<Cell> m_cells;
    ScratchVector<Slot> m_table;          // per bucket, open addressing over m_cells
    ko::vector<std::uint64_t> m_tableAt;  // start and size of each bucket's part of m_table
    ScratchVector<std::uint32_t> m_members;  // group numbers, cell by cell
    ScratchVector<std::uint32_t> m_pointAt;  // the candidate in m_floats of each position's group
    ScratchVector<float> m_floats;           // the floats of every candidate, in bucket order
    ScratchVector<std::uint32_t> m_cellAt;   // the cell of each position
    ko::vector<std::unique_ptr<KdTree>> m_trees;
};

}  // namespace model::utils
