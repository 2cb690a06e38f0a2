#include "model/utils/WeldVertices.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <stdexcept>

#include "ko/Exception.h"
#include "ko/TaskQueueManager.h"
#include "ko/UninitializedAllocator.h"
#include "ko/tasks/ParallelChunks.h"
#include "model/RenderNode.h"
#include "model/RootNode.h"
#include "model/ShellNode.h"
#include "model/utils/VertexBits.h"
#include "model/utils/WeldGrid.h"

namespace model::utils {

using ko::chunkCount;
using ko::chunkParticipants;
using ko::forEachChunk;
using ko::runChunks;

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

// One byte per vertex: whether an index value names it. Every index value is
// tested first; one at or past the vertex count throws std::out_of_range
// "invalid vector<bool> subscript".
struct Referenced {
    ScratchVector<std::uint8_t> marks;
    std::uint64_t count = 0;  // vertices named

    Referenced(std::uint64_t n, const Indices& indices) : marks(n) {
        forEachChunk(
            n, kVerticesPerChunk,
            [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
                std::fill(marks.data() + begin, marks.data() + end, std::uint8_t(0));
            },
            kTaskName);
        const std::uint32_t* values = indices.values.data();
        forEachChunk(
            indices.values.size(), kVerticesPerChunk,
            [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
                for (std::uint64_t i = begin; i < end; ++i) {
                    const std::uint32_t v = values[i];
                    if (v >= n) throw std::out_of_range("invalid vector<bool> subscript");
                    // Other chunks may mark the same vertex at the same time.
                    std::atomic_ref<std::uint8_t>(marks[v]).store(1, std::memory_order_relaxed);
                }
            },
            kTaskName);
        ko::vector<std::uint64_t> counts(chunkCount(n, kVerticesPerChunk), 0);
        forEachChunk(
            n, kVerticesPerChunk,
            [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
                std::uint64_t k = 0;
                for (std::uint64_t v = begin; v < end; ++v) k += marks[v];
                counts[c] = k;
            },
            kTaskName);
        for (std::uint64_t k : counts) count += k;
    }
};

// Throws std::out_of_range "invalid vector subscript" when an attribute
// with components holds fewer than n vertices.
void checkLengths(const Vertices& vertices, std::uint64_t n) {
    for (const auto& entry : vertices) {
        const VertexAttribute& attr = entry.second;
        if (attr.components != 0 && attr.data.size() / attr.components < n) ko::throwInvalidSubscript();
    }
}

// Whether every attribute holds exactly n vertices (no attribute without
// components holds data).
bool holdsExactly(const Vertices& vertices, std::uint64_t n) {
    for (const auto& entry : vertices) {
        if (entry.second.data.size() != n * entry.second.components) return false;
    }
    return true;
}

// Refills every attribute with `count` vertices, vertex k a copy of vertex
// source[k] (each source below the vertex count); attributes without
// components are emptied. The old arrays are dropped (arrays shared with
// another copy are left to it), the new ones hold no spare capacity.
void keepVertices(Vertices& vertices, const std::uint32_t* source, std::uint64_t count) {
    for (auto& entry : vertices) {
        VertexAttribute& attr = entry.second;
        const std::uint32_t c = attr.components;
        if (c == 0) {
            attr.data.clear();
            continue;
        }
        ko::vector<float> kept(count * c);
        const float* from = attr.data.data();
        float* to = kept.data();
        withStride(c, [&](auto stride) {
            forEachChunk(
                count, kVerticesPerChunk,
                [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
                    for (std::uint64_t k = begin; k < end; ++k)
                        copyBits(to + k * c, from + std::uint64_t(source[k]) * c, stride);
                },
                kTaskName);
        });
        attr.data = std::move(kept);
    }
}

// Every index value v becomes number[v] (values shared with another copy
// are copied first).
void renumber(Indices& indices, const std::uint32_t* number) {
    std::uint32_t* values = indices.values.edit().data();
    forEachChunk(
        indices.values.size(), kVerticesPerChunk,
        [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t i = begin; i < end; ++i) values[i] = number[values[i]];
        },
        kTaskName);
}

// The matches of every group, searched ahead cell by cell (on several
// threads when the task system has them). Most groups match no other:
// only those that do are noted, with either all their matches (the group
// itself left out) or, past kKeptMatches, their position in the grid.
class MatchTable {
public:
    explicit MatchTable(const WeldGrid& grid) : m_matched(grid.groups(), 0) {
        const std::uint32_t n = grid.groups();
        m_entryOf.resize(n);
        const std::uint32_t chunks = (n + kQueriesPerChunk - 1) / kQueriesPerChunk;
        m_chunks.resize(chunks);
        const std::uint32_t threads = chunkParticipants(chunks);
        ko::vector<ko::vector<std::uint32_t>> found(threads);
        runChunks(
            chunks, threads,
            [&](std::uint32_t c, std::uint32_t t) {
                ko::vector<std::uint32_t>& mine = found[t];
                mine.reserve(kKeptMatches + 1);
                Chunk& chunk = m_chunks[c];
                const std::uint32_t end = std::min<std::uint64_t>(n, std::uint64_t(c + 1) * kQueriesPerChunk);
                for (std::uint32_t i = c * kQueriesPerChunk; i < end; ++i) {
                    mine.clear();
                    const bool all = grid.queryAt(i, mine, kKeptMatches + 1);
                    const std::uint32_t g = grid.groupAt(i);
                    if (all && (mine.empty() || (mine.size() == 1 && mine[0] == g))) continue;
                    m_matched[g] = 1;
                    m_entryOf[g] = c * kQueriesPerChunk + static_cast<std::uint32_t>(chunk.entries.size());
                    if (!all) {
                        chunk.entries.push_back({i, kTooMany});
                        continue;
                    }
                    const auto start = static_cast<std::uint32_t>(chunk.matches.size());
                    for (std::uint32_t f : mine) {
                        if (f != g) chunk.matches.push_back(f);
                    }
                    chunk.entries.push_back({start, static_cast<std::uint32_t>(chunk.matches.size()) - start});
                }
            },
            kTaskName);
    }

    // Whether group g matches another group.
    bool matched(std::uint32_t g) const noexcept { return m_matched[g] != 0; }
    // The matches of a matched group g, or false when there were too many
    // to keep; position then is the group's position in the grid.
    bool get(std::uint32_t g, const std::uint32_t*& list, std::uint32_t& count, std::uint32_t& position) const noexcept {
        const Chunk& chunk = m_chunks[m_entryOf[g] / kQueriesPerChunk];
        const Entry& e = chunk.entries[m_entryOf[g] % kQueriesPerChunk];
        if (e.count == kTooMany) {
            position = e.start;
            return false;
        }
        list = chunk.matches.data() + e.start;
        count = e.count;
        return true;
    }

private:
    struct Entry {
        std::uint32_t start;  // into the chunk's matches, or the position when count is kTooMany
        std::uint32_t count;
    };
    // What the queries of one chunk of positions found.
    struct Chunk {
        ko::vector<Entry> entries;
        ko::vector<std::uint32_t> matches;
    };
    ko::vector<Chunk> m_chunks;
    ko::vector<std::uint8_t> m_matched;     // per group
    ScratchVector<std::uint32_t> m_entryOf;  // per matched group: its chunk's number, then its entry there
};

// The outcome of a weld of n vertices.
struct WeldPlan {
    std::uint64_t claims = 0;
    ScratchVector<std::uint32_t> newNumber;  // per referenced vertex
    ScratchVector<std::uint32_t> keptFirst;  // the first vertex of each group that stays, in order
};

// The duplicate search of the weld. For each vertex e in ascending order
// that no earlier vertex claimed, every later vertex f matching e is claimed
// by e. So a group of identical vertices keeps at most its first, which
// claims the others, and whether a group's first vertex is claimed is
// decided by the groups alone, in the order of their first vertices. A
// vertex's last claimant is the last claiming group before it among those
// that match it: its own group when that group claims, and the other groups
// that claimed it ("foreign" claimants), which most groups have none of.
void planWeld(WeldGrid& grid, std::uint64_t n, WeldPlan& plan) {
    const std::uint32_t groups = grid.groups();
    const std::uint32_t* firstOf = grid.firstOf().data();

    // Which groups claim, and for every group the other claiming groups
    // that match it, in ascending order: pairs (matched, claimant) in
    // claimant order.
    ko::vector<std::uint8_t> claimed(groups, 0);
    ko::vector<std::uint32_t> pairMatched, pairClaimant;
    {
        const MatchTable ahead(grid);
        ko::vector<std::uint32_t> found;
        found.reserve(128);
        for (std::uint32_t g = 0; g < groups; ++g) {
            if (claimed[g] || !ahead.matched(g)) continue;
            const std::uint32_t* list = nullptr;
            std::uint32_t count = 0, position = 0;
            if (!ahead.get(g, list, count, position)) {
                found.clear();
                grid.queryAt(position, found);
                list = found.data();
                count = static_cast<std::uint32_t>(found.size());
            }
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t f = list[i];
                if (f == g) continue;
                if (f > g) claimed[f] = 1;
                pairMatched.push_back(f);
                pairClaimant.push_back(g);
            }
        }
    }

    // The foreign claimants of each group (a counting sort keeps them
    // ascending); without any pair, no group has one.
    const bool anyForeign = !pairMatched.empty();
    ko::vector<std::uint64_t> start(anyForeign ? std::uint64_t(groups) + 1 : 0, 0);
    ko::vector<std::uint32_t> claimants(pairMatched.size());
    if (anyForeign) {
        for (std::uint32_t m : pairMatched) ++start[m + 1];
        for (std::uint32_t g = 0; g < groups; ++g) start[g + 1] += start[g];
        ko::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < pairMatched.size(); ++i) claimants[fill[pairMatched[i]]++] = pairClaimant[i];
    }
    pairMatched = {};
    pairClaimant = {};

    // New numbers of the groups that stay, in order.
    ScratchVector<std::uint32_t> newGroup(groups);
    ko::vector<std::uint32_t> keptBefore(chunkCount(groups, kVerticesPerChunk) + 1, 0);
    forEachChunk(
        groups, kVerticesPerChunk,
        [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
            std::uint32_t k = 0;
            for (std::uint64_t g = begin; g < end; ++g) k += !claimed[g];
            keptBefore[c + 1] = k;
        },
        kTaskName);
    for (std::size_t c = 1; c < keptBefore.size(); ++c) keptBefore[c] += keptBefore[c - 1];
    const std::uint32_t kept = keptBefore.back();
    forEachChunk(
        groups, kVerticesPerChunk,
        [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
            std::uint32_t k = keptBefore[c];
            for (std::uint64_t g = begin; g < end; ++g) newGroup[g] = claimed[g] ? kNone : k++;
        },
        kTaskName);

    // Each vertex f of group g is claimed by the claimants of g whose first
    // vertex comes before f (g itself when it claims and f is not its
    // first); the last of them gives its new number. A group without
    // foreign claimants claims.
    ScratchVector<std::uint32_t> newNumber = grid.takeGroupOf();
    ko::vector<std::uint64_t> chunkClaims(chunkCount(n, kVerticesPerChunk), 0);
    forEachChunk(
        n, kVerticesPerChunk,
        [&](std::uint32_t c, std::uint64_t begin, std::uint64_t end) {
            std::uint64_t claims = 0;
            for (std::uint64_t f = begin; f < end; ++f) {
                const std::uint32_t g = newNumber[f];
                if (g == WeldGrid::kUnfiled) continue;
                const bool own = !claimed[g] && firstOf[g] < f;
                if (!anyForeign || start[g] == start[g + 1]) {
                    claims += own;
                    newNumber[f] = newGroup[g];
                    continue;
                }
                const std::uint32_t* first = claimants.data() + start[g];
                const std::uint32_t* last = claimants.data() + start[g + 1];
                const std::uint32_t* after =
                    std::partition_point(first, last, [&](std::uint32_t d) { return firstOf[d] < f; });
                claims += static_cast<std::uint64_t>(after - first) + own;
                std::uint32_t best = own ? g : kNone;
                if (after != first && (best == kNone || after[-1] > best)) best = after[-1];
                newNumber[f] = newGroup[best != kNone ? best : g];
            }
            chunkClaims[c] = claims;
        },
        kTaskName);
    for (std::uint64_t c : chunkClaims) plan.claims += c;
    plan.newNumber = std::move(newNumber);

    plan.keptFirst.resize(kept);
    forEachChunk(
        groups, kVerticesPerChunk,
        [&](std::uint32_t, std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t g = begin; g < end; ++g) {
                if (newGroup[g] != kNone) plan.keptFirst[newGroup[g]] = firstOf[g];
            }
        },
        kTaskName);
}

// The four counters of one welding run, shared by its tasks.
struct Counters {
    std::atomic<std::uint32_t> welded{0};
    std::atomic<std::uint32_t> triangles{0};
};

// How a task ended: its exception, if any, and whether that was a shortage
// of memory.
struct Outcome {
    std::exception_ptr error;
    bool outOfMemory = false;
};

// The text of a task's exception.
ko::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Posts one task per distinct node of list, each running weld(node), and
// waits for all. Then a std::bad_alloc of any task, on whichever thread it
// ran, passes on to the caller as it is; else the first node of the list
// whose task failed is named in a ko::ExtException. A task's exceptions
// other than std::bad_alloc also go on to the pool, which logs them.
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
    ko::vector<Outcome> outcomes(nodes.size());
    ko::SharedGroupPtr group = ko::SharedGroupBarrier::create(kTaskName);
    try {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            ko::postBelowNormal(
                [&nodes, &outcomes, &weld, i] {
                    // Keeping an exception takes no memory.
                    try {
                        weld(*nodes[i]);
                    } catch (const std::bad_alloc&) {
                        outcomes[i] = {std::current_exception(), true};
                    } catch (...) {
                        outcomes[i] = {std::current_exception(), false};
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
    for (const Outcome& o : outcomes) {
        if (o.outOfMemory) std::rethrow_exception(o.error);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!outcomes[i].error) continue;
        ko::string message("Can't weld vertices of node ");
        message += nodes[i]->getName();
        message += ": ";
        message += messageOf(outcomes[i].error);
        KO_THROW(std::move(message));
    }
}

}  // namespace

std::uint32_t removeUnreferencedVertices(Vertices& vertices, Indices& indices) {
    const std::uint64_t n = vertices.getNumVertices();
    if (n == 0) return 0;
    const Referenced referenced(n, indices);
    checkLengths(vertices, n);
    const std::uint64_t removed = n - referenced.count;
    if (removed == 0) {
        if (!holdsExactly(vertices, n)) {
            ScratchVector<std::uint32_t> all(n);
            for (std::uint64_t v = 0; v < n; ++v) all[v] = static_cast<std::uint32_t>(v);
            keepVertices(vertices, all.data(), n);
        }
        return 0;
    }
    // The named vertices in order, and each one's new number.
    ScratchVector<std::uint32_t> kept(referenced.count), number(n);
    std::uint32_t k = 0;
    for (std::uint64_t v = 0; v < n; ++v) {
        if (!referenced.marks[v]) continue;
        kept[k] = static_cast<std::uint32_t>(v);
        number[v] = k++;
    }
    keepVertices(vertices, kept.data(), referenced.count);
    renumber(indices, number.data());
    return static_cast<std::uint32_t>(removed);
}

std::uint32_t weldMeshVertices(Vertices& vertices, Indices& indices, float tolerance) {
    const std::uint64_t n = vertices.getNumVertices();
    if (n == 0) return 0;
    const Referenced referenced(n, indices);
    checkLengths(vertices, n);
    const std::uint64_t removed = n - referenced.count;
    WeldPlan plan;
    {
        WeldGrid grid([&vertices](std::uint64_t first, std::uint64_t count,
                                  float* out) { vertices.interleave(first, count, out); },
                      n, vertices.getStride(), referenced.marks.data(), tolerance);
        planWeld(grid, n, plan);
    }
    // Without a claim the groups are the named vertices, in order.
    if (removed == 0 && plan.claims == 0 && holdsExactly(vertices, n)) return 0;
    keepVertices(vertices, plan.keptFirst.data(), plan.keptFirst.size());
    if (removed != 0 || plan.claims != 0) renumber(indices, plan.newNumber.data());
    return static_cast<std::uint32_t>(removed + plan.claims);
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
