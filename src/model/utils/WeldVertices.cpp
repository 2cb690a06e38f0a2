#include "model/utils/WeldVertices.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "ko/Exception.h"
#include "ko/TaskQueueManager.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/ShellNode.h"
#include "model/utils/ParallelChunks.h"
#include "model/utils/UninitializedAllocator.h"
#include "model/utils/WeldGrid.h"

namespace model::utils {

namespace {

constexpr const char* kTaskName = "RIDUDIVURUDEV";

// Queries per chunk of the match search (chunks run in parallel when the
// task system has several workers and there are several chunks).
constexpr std::uint32_t kQueriesPerChunk = 8192;
// Vertices (or index values) per chunk of the other steps that run in chunks.
constexpr std::uint64_t kVerticesPerChunk = 1u << 16;
// Matches the search keeps per vertex; a vertex with more is searched again,
// alone, if it turns out to claim (in a dense cluster, few do).
constexpr std::uint32_t kKeptMatches = 16;
constexpr std::uint32_t kTooMany = 0xFFFFFFFFu;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// One bit per vertex: whether an index value names it, and the rank of a
// named vertex among the named ones.
class VertexMarks {
public:
    explicit VertexMarks(std::uint64_t count) : m_count(count), m_words((count + 63) / 64, 0) {}

    void mark(std::uint32_t v) {
        if (v >= m_count) throw std::out_of_range("invalid vector<bool> subscript");
        m_words[v >> 6] |= std::uint64_t(1) << (v & 63);
    }
    bool marked(std::uint64_t v) const noexcept { return (m_words[v >> 6] >> (v & 63)) & 1; }
    // Counts the marks; rank is valid afterwards.
    std::uint64_t count() {
        m_before.resize(m_words.size());
        std::uint64_t sum = 0;
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            m_before[w] = static_cast<std::uint32_t>(sum);
            sum += static_cast<std::uint64_t>(std::popcount(m_words[w]));
        }
        return sum;
    }
    // Number of marked vertices before v.
    std::uint32_t rank(std::uint32_t v) const noexcept {
        const std::uint64_t below = (std::uint64_t(1) << (v & 63)) - 1;
        return m_before[v >> 6] + static_cast<std::uint32_t>(std::popcount(m_words[v >> 6] & below));
    }

private:
    std::uint64_t m_count;
    ko::vector<std::uint64_t> m_words;
    ko::vector<std::uint32_t> m_before;
};

// The referenced vertices of a mesh, interleaved, in their order.
struct Referenced {
    explicit Referenced(std::uint64_t vertices) : marks(vertices) {}

    VertexMarks marks;
    ScratchVector<float> data;
    std::uint64_t count = 0;
    std::uint32_t stride = 0;
    std::uint32_t removed = 0;
};

// Tests and marks every index value, then interleaves the vertices and moves
// the referenced ones together. Changes nothing of the mesh.
void collectReferenced(const Vertices& vertices, const Indices& indices, Referenced& out) {
    for (std::uint32_t v : indices.values) out.marks.mark(v);
    const std::uint64_t n = vertices.getNumVertices();
    out.count = out.marks.count();
    out.removed = static_cast<std::uint32_t>(n - out.count);
    out.stride = vertices.getStride();
    out.data.resize(n * out.stride);
    forEachChunk(
        n, kVerticesPerChunk,
        [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
            vertices.interleave(begin, end - begin, out.data.data() + begin * out.stride);
        },
        kTaskName);
    if (out.removed == 0) return;
    const std::uint64_t s = out.stride;
    float* data = out.data.data();
    std::uint64_t kept = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        if (!out.marks.marked(k)) continue;
        if (kept != k) std::memmove(data + kept * s, data + k * s, s * sizeof(float));
        ++kept;
    }
    out.data.resize(kept * s);
}

// The matches of every group, searched ahead cell by cell (on several
// threads when the task system has them): for each group either all its
// matches (itself left out) or kTooMany.
class MatchTable {
public:
    explicit MatchTable(const WeldGrid& grid) {
        const std::uint32_t n = grid.groups();
        m_start.resize(n);
        m_count.resize(n);
        m_chunkOf.resize(n);
        const std::uint32_t chunks = (n + kQueriesPerChunk - 1) / kQueriesPerChunk;
        m_lists.resize(chunks);
        runChunks(
            chunks,
            [&](std::uint32_t c) {
                ko::vector<std::uint32_t> found;
                ko::vector<std::uint32_t>& list = m_lists[c];
                const std::uint32_t end = std::min<std::uint64_t>(n, std::uint64_t(c + 1) * kQueriesPerChunk);
                for (std::uint32_t i = c * kQueriesPerChunk; i < end; ++i) {
                    const std::uint32_t g = grid.groupAt(i);
                    found.clear();
                    const bool all = grid.queryAt(i, found, kKeptMatches + 1);
                    m_chunkOf[g] = c;
                    m_start[g] = static_cast<std::uint32_t>(list.size());
                    if (!all) {
                        m_count[g] = kTooMany;
                        continue;
                    }
                    for (std::uint32_t f : found) {
                        if (f != g) list.push_back(f);
                    }
                    m_count[g] = static_cast<std::uint32_t>(list.size()) - m_start[g];
                }
            },
            kTaskName);
    }

    // The matches of group g, or false when there were too many to keep.
    bool get(std::uint32_t g, const std::uint32_t*& list, std::uint32_t& count) const noexcept {
        if (m_count[g] == kTooMany) return false;
        list = m_lists[m_chunkOf[g]].data() + m_start[g];
        count = m_count[g];
        return true;
    }

private:
    ko::vector<ko::vector<std::uint32_t>> m_lists;  // per chunk
    ko::vector<std::uint32_t> m_start;
    ko::vector<std::uint32_t> m_count;
    ko::vector<std::uint32_t> m_chunkOf;
};

// The outcome of a weld of n referenced vertices.
struct WeldPlan {
    std::uint64_t claims = 0;
    ScratchVector<std::uint32_t> newNumber;  // per referenced vertex
    ScratchVector<float> welded;             // the vertices that stay, interleaved
    std::uint64_t weldedCount = 0;
};

// The duplicate search of the weld on interleaved data. For each vertex e
// in ascending order that no earlier vertex claimed, every later vertex f
// matching e is claimed by e. So a group of identical vertices keeps at most
// its first, which claims the others, and whether a group's first vertex is
// claimed is decided by the groups alone, in the order of their first
// vertices. A vertex's last claimant is the last claiming group before it
// among those that match it.
void planWeld(const float* data, std::uint64_t n, std::uint32_t s, float tolerance, WeldPlan& plan) {
    const WeldGrid grid(data, n, s, tolerance);
    const std::uint32_t groups = grid.groups();
    const std::uint32_t* firstOf = grid.firstOf().data();

    // Which groups claim, and for every group the claiming groups that match
    // it, in ascending order: pairs (matched, claimant) in claimant order.
    ko::vector<std::uint8_t> claimed(groups, 0);
    ko::vector<std::uint32_t> pairMatched, pairClaimant;
    pairMatched.reserve(groups);
    pairClaimant.reserve(groups);
    {
        const MatchTable ahead(grid);
        ko::vector<std::uint32_t> found;
        found.reserve(128);
        for (std::uint32_t g = 0; g < groups; ++g) {
            if (claimed[g]) continue;
            const std::uint32_t* list = nullptr;
            std::uint32_t count = 0;
            if (!ahead.get(g, list, count)) {
                found.clear();
                grid.query(data + std::uint64_t(firstOf[g]) * s, found);
                list = found.data();
                count = static_cast<std::uint32_t>(found.size());
            }
            pairMatched.push_back(g);
            pairClaimant.push_back(g);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t f = list[i];
                if (f == g) continue;
                if (f > g) claimed[f] = 1;
                pairMatched.push_back(f);
                pairClaimant.push_back(g);
            }
        }
    }

    // The claimants of each group (a counting sort keeps them ascending).
    ko::vector<std::uint64_t> start(std::uint64_t(groups) + 1, 0);
    for (std::uint32_t m : pairMatched) ++start[m + 1];
    for (std::uint32_t g = 0; g < groups; ++g) start[g + 1] += start[g];
    ko::vector<std::uint32_t> claimants(pairMatched.size());
    {
        ko::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < pairMatched.size(); ++i) claimants[fill[pairMatched[i]]++] = pairClaimant[i];
    }
    pairMatched = {};
    pairClaimant = {};

    // New numbers of the groups that stay, in order.
    ko::vector<std::uint32_t> newGroup(groups, kNone);
    std::uint32_t kept = 0;
    for (std::uint32_t g = 0; g < groups; ++g) {
        if (!claimed[g]) newGroup[g] = kept++;
    }

    // Each vertex f is claimed by the claimants of its group whose first
    // vertex comes before f; the last of them gives its new number.
    ScratchVector<std::uint32_t> newNumber(n);
    const std::uint32_t* groupOf = grid.groupOf().data();
    ko::vector<std::uint64_t> chunkClaims(chunkCount(n, kVerticesPerChunk), 0);
    forEachChunk(
        n, kVerticesPerChunk,
        [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
            std::uint64_t claims = 0;
            for (std::uint64_t f = begin; f < end; ++f) {
                const std::uint32_t g = groupOf[f];
                const std::uint32_t* first = claimants.data() + start[g];
                const std::uint32_t* last = claimants.data() + start[g + 1];
                const std::uint32_t* after =
                    std::partition_point(first, last, [&](std::uint32_t d) { return firstOf[d] < f; });
                claims += static_cast<std::uint64_t>(after - first);
                newNumber[f] = after != first ? newGroup[after[-1]] : newGroup[g];
            }
            chunkClaims[c] = claims;
        },
        kTaskName);
    for (std::uint64_t c : chunkClaims) plan.claims += c;
    if (plan.claims == 0) return;

    plan.weldedCount = kept;
    plan.welded.resize(std::uint64_t(kept) * s);
    forEachChunk(
        groups, kVerticesPerChunk,
        [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t g = begin; g < end; ++g) {
                if (claimed[g]) continue;
                std::memcpy(plan.welded.data() + std::uint64_t(newGroup[g]) * s, data + std::uint64_t(firstOf[g]) * s,
                            s * sizeof(float));
            }
        },
        kTaskName);
    plan.newNumber = std::move(newNumber);
}

// The four counters of one welding run, shared by its tasks.
struct Counters {
    std::atomic<std::uint32_t> welded{0};
    std::atomic<std::uint32_t> triangles{0};
};

// Where a task failed: the node's name and the exception's message.
struct Failure {
    bool failed = false;
    ko::string name;
    ko::string message;
};

// Posts one task per distinct node of list, each running weld(node), and
// waits for all; then throws for the first node of the list whose task failed.
template <class Node, class Weld>
void weldList(const ko::vector<ObjectPtr<Node>>& list, const Weld& weld) {
    ko::vector<Node*> nodes;
    {
        ko::unordered_set<const Node*> seen;
        for (const ObjectPtr<Node>& node : list) {
            if (node && seen.insert(node.get()).second) nodes.push_back(node.get());
        }
    }
    if (nodes.empty()) return;
    ko::vector<Failure> failures(nodes.size());
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create(kTaskName);
    try {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            ko::postBelowNormal(
                [&nodes, &failures, &weld, i] {
                    Node& node = *nodes[i];
                    try {
                        weld(node);
                    } catch (const std::exception& e) {
                        failures[i] = {true, node.getName(), e.what()};
                        throw;
                    } catch (...) {
                        failures[i] = {true, node.getName(), "unknown exception"};
                        throw;
                    }
                },
                group, kTaskName);
        }
    } catch (...) {
        group->wait();  // the posted tasks refer to this frame
        throw;
    }
    group->wait();
    group = nullptr;
    for (const Failure& f : failures) {
        if (!f.failed) continue;
        ko::string message("Can't weld vertices of node ");
        message += f.name;
        message += ": ";
        message += f.message;
        KO_THROW(std::move(message));
    }
}

}  // namespace

std::uint32_t removeUnreferencedVertices(Vertices& vertices, Indices& indices) {
    const std::uint64_t n = vertices.getNumVertices();
    if (n == 0) return 0;
    Referenced referenced(n);
    collectReferenced(vertices, indices, referenced);
    vertices.deinterleave(referenced.data.data(), referenced.data.size(), referenced.count);
    if (referenced.removed != 0) {
        for (std::uint32_t& v : indices.values) v = referenced.marks.rank(v);
    }
    return referenced.removed;
}

std::uint32_t weldMeshVertices(Vertices& vertices, Indices& indices, float tolerance) {
    const std::uint64_t n = vertices.getNumVertices();
    if (n == 0) return 0;
    Referenced referenced(n);
    collectReferenced(vertices, indices, referenced);
    WeldPlan plan;
    planWeld(referenced.data.data(), referenced.count, referenced.stride, tolerance, plan);

    const VertexMarks& marks = referenced.marks;
    if (plan.claims == 0) {
        vertices.deinterleave(referenced.data.data(), referenced.data.size(), referenced.count);
        if (referenced.removed != 0) {
            for (std::uint32_t& v : indices.values) v = marks.rank(v);
        }
        return referenced.removed;
    }
    referenced.data = {};
    vertices.deinterleave(plan.welded.data(), plan.welded.size(), plan.weldedCount);
    const std::uint32_t* newNumber = plan.newNumber.data();
    const bool dropped = referenced.removed != 0;
    forEachChunk(
        indices.values.size(), kVerticesPerChunk,
        [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
            std::uint32_t* values = indices.values.data();
            for (std::uint64_t i = begin; i < end; ++i) values[i] = newNumber[dropped ? marks.rank(values[i]) : values[i]];
        },
        kTaskName);
    return static_cast<std::uint32_t>(referenced.removed + plan.claims);
}

std::pair<std::uint32_t, std::uint32_t> weldVertices(RootNode& root, float tolerance) {
    Counters render;
    weldList(root.renderNodes, [&render, tolerance](BaseRenderNode& node) {
        auto* mesh = dynamic_cast<BaseMeshRenderNode*>(&node);
        if (!mesh) return;
        render.welded.fetch_add(weldMeshVertices(mesh->getVertices(), mesh->getIndices(), tolerance));
        render.triangles.fetch_add(mesh->removeDegenerateTriangles());
    });
    root.removeEmptyRenderNodes();

    Counters shell;
    weldList(root.shellNodes, [&shell, tolerance](BaseShellNode& node) {
        if (node.getType() != SHELL_NODE_ID) return;
        auto& mesh = static_cast<ShellNode&>(node);
        shell.welded.fetch_add(weldMeshVertices(mesh.getVertices(), mesh.getIndices(), tolerance));
        shell.triangles.fetch_add(mesh.removeDegenerates());
    });
    root.removeEmptyShellNodes();

    return {render.welded.load() + shell.welded.load(), render.triangles.load() + shell.triangles.load()};
}

}  // namespace model::utils
