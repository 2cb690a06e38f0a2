#include "model/utils/KdTree.h"

#include <algorithm>
#include <cmath>

namespace model::utils {

namespace {

// Points a leaf holds at most while the points still spread.
constexpr std::uint32_t kLeafSize = 8;
// Points sampled per candidate axis when a node chooses its split axis.
constexpr std::uint32_t kSample = 32;

std::uint32_t bitsOf(float f) noexcept {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// How far the values spread: the width of the middle half first (so a few
// outliers do not pick an axis along which most points coincide), then the
// whole width. Values are sorted and hold no NaN.
struct Spread {
    double middle = 0.0;
    double whole = 0.0;

    bool operator>(const Spread& o) const noexcept {
        return middle != o.middle ? middle > o.middle : whole > o.whole;
    }
};

double width(float lo, float hi) noexcept {
    const double w = static_cast<double>(hi) - static_cast<double>(lo);
    return w > 0.0 ? w : 0.0;  // also when both are the same infinity
}

}  // namespace

KdTree::KdTree(const float* points, std::uint32_t dimension, std::uint32_t count)
    : m_dimension(dimension), m_source(points) {
    m_ids.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) m_ids[i] = i;
    if (count == 0) return;
    if (dimension == 0) {
        // No floats: every point matches every other.
        m_groups.push_back({0, makeLeaf(0, count)});
        m_source = nullptr;
        return;
    }
    m_nodes.reserve(2 * (count / kLeafSize) + 8);

    if (dimension > 3) {
        // Position 3 matches only itself: one subtree per bit pattern.
        std::sort(m_ids.begin(), m_ids.end(), [this](std::uint32_t a, std::uint32_t b) {
            const std::uint32_t x = bitsOf(at(a, 3)), y = bitsOf(at(b, 3));
            return x != y ? x < y : a < b;
        });
        std::uint32_t begin = 0;
        while (begin < count) {
            const std::uint32_t bits = bitsOf(at(m_ids[begin], 3));
            std::uint32_t end = begin + 1;
            while (end < count && bitsOf(at(m_ids[end], 3)) == bits) ++end;
            m_groups.push_back({bits, build(begin, end)});
            begin = end;
        }
    } else {
        m_groups.push_back({0, build(0, count)});
    }

    m_points.resize(static_cast<std::uint64_t>(count) * dimension);
    float* dst = m_points.data();
    for (std::uint32_t id : m_ids) {
        std::memcpy(dst, points + static_cast<std::uint64_t>(id) * dimension, dimension * sizeof(float));
        dst += dimension;
    }
    m_source = nullptr;
}

std::uint32_t KdTree::makeLeaf(std::uint32_t begin, std::uint32_t end) {
    m_nodes.push_back({kNone, 0.0f, begin, end, kNone});
    return static_cast<std::uint32_t>(m_nodes.size() - 1);
}

std::uint32_t KdTree::chooseAxis(std::uint32_t begin, std::uint32_t end) const {
    const std::uint32_t m = end - begin;
    const std::uint32_t samples = m < kSample ? m : kSample;
    float values[kSample];
    std::uint32_t best = kNone;
    Spread bestSpread;
    for (std::uint32_t axis = 0; axis < m_dimension; ++axis) {
        if (axis == 3) continue;
        std::uint32_t k = 0;
        for (std::uint32_t i = 0; i < samples; ++i) {
            const float v = at(m_ids[begin + static_cast<std::uint64_t>(i) * m / samples], axis);
            if (!std::isnan(v)) values[k++] = v;
        }
        if (k < 2) continue;
        const auto [lo, hi] = std::minmax_element(values, values + k);
        const double whole = width(*lo, *hi);
        if (whole == 0.0) continue;
        std::nth_element(values, values + k / 4, values + k);
        const float q1 = values[k / 4];
        std::nth_element(values + k / 4, values + (3 * k) / 4, values + k);
        const Spread spread{width(q1, values[(3 * k) / 4]), whole};
        if (spread > bestSpread) {
            bestSpread = spread;
            best = axis;
        }
    }
    if (best != kNone || samples == m) return best;

    // The sample did not spread: look at every point before giving up.
    for (std::uint32_t axis = 0; axis < m_dimension; ++axis) {
        if (axis == 3) continue;
        bool any = false;
        float lo = 0.0f, hi = 0.0f;
        for (std::uint32_t i = begin; i < end; ++i) {
            const float v = at(m_ids[i], axis);
            if (std::isnan(v)) continue;
            if (!any) lo = hi = v, any = true;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const Spread spread{0.0, any ? width(lo, hi) : 0.0};
        if (spread > bestSpread) {
            bestSpread = spread;
            best = axis;
        }
    }
    return best;
}

std::uint32_t KdTree::build(std::uint32_t begin, std::uint32_t end) {
    // Nodes are made parent first; each pending range remembers where its
    // node's number goes.
    struct Pending {
        std::uint32_t begin, end;
        std::uint32_t parent;  // kNone for the subtree's root
        int slot;              // 0 left, 1 right, 2 nan
    };
    ko::vector<Pending> stack;
    stack.push_back({begin, end, kNone, 0});
    std::uint32_t root = kNone;
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        std::uint32_t node;
        const std::uint32_t axis = p.end - p.begin > kLeafSize ? chooseAxis(p.begin, p.end) : kNone;
        if (axis == kNone) {
            node = makeLeaf(p.begin, p.end);
        } else {
            auto* first = m_ids.data() + p.begin;
            auto* last = m_ids.data() + p.end;
            const auto value = [this, axis](std::uint32_t id) { return at(id, axis); };
            auto* nanBegin = std::partition(first, last, [&](std::uint32_t id) { return !std::isnan(value(id)); });
            auto* mid = first + (nanBegin - first) / 2;
            std::nth_element(first, mid, nanBegin,
                             [&](std::uint32_t a, std::uint32_t b) { return value(a) < value(b); });
            const float split = value(*mid);
            // Left holds the values up to split, right the greater ones; when
            // split is the greatest, left the smaller ones and right the rest.
            auto* cut = std::partition(first, nanBegin, [&](std::uint32_t id) { return value(id) <= split; });
            if (cut == nanBegin) cut = std::partition(first, nanBegin, [&](std::uint32_t id) { return value(id) < split; });
            m_nodes.push_back({axis, split, kNone, kNone, kNone});
            node = static_cast<std::uint32_t>(m_nodes.size() - 1);
            const auto offset = [this](const std::uint32_t* at) { return static_cast<std::uint32_t>(at - m_ids.data()); };
            if (nanBegin != last) stack.push_back({offset(nanBegin), p.end, node, 2});
            stack.push_back({offset(cut), offset(nanBegin), node, 1});
            stack.push_back({p.begin, offset(cut), node, 0});
        }
        if (p.parent == kNone) {
            root = node;
        } else {
            Node& parent = m_nodes[p.parent];
            (p.slot == 0 ? parent.left : p.slot == 1 ? parent.right : parent.nan) = node;
        }
    }
    return root;
}

bool KdTree::query(const float* q, float tolerance, ko::vector<std::uint32_t>& out, std::size_t limit) const {
    if (m_groups.empty()) return true;
    std::uint32_t root = m_groups.front().root;
    if (m_dimension > 3) {
        const std::uint32_t bits = bitsOf(q[3]);
        const auto it = std::lower_bound(m_groups.begin(), m_groups.end(), bits,
                                         [](const Group& g, std::uint32_t b) { return g.bits < b; });
        if (it == m_groups.end() || it->bits != bits) return true;
        root = it->root;
    }
    const std::size_t start = out.size();
    std::uint32_t stack[128];
    ko::vector<std::uint32_t> spill;  // used only by trees deeper than the stack
    std::uint32_t depth = 0;
    const auto push = [&](std::uint32_t node) {
        if (node == kNone) return;
        if (depth < 128) stack[depth++] = node;
        else spill.push_back(node);
    };
    push(root);
    while (depth != 0 || !spill.empty()) {
        std::uint32_t index;
        if (!spill.empty()) {
            index = spill.back();
            spill.pop_back();
        } else {
            index = stack[--depth];
        }
        const Node& n = m_nodes[index];
        if (n.axis == kNone) {
            const float* p = m_points.data() + static_cast<std::uint64_t>(n.left) * m_dimension;
            for (std::uint32_t i = n.left; i < n.right; ++i, p += m_dimension) {
                if (!verticesMatch(q, p, m_dimension, tolerance)) continue;
                out.push_back(m_ids[i]);
                if (out.size() - start > limit) return false;
            }
            continue;
        }
        push(n.nan);
        const float x = q[n.axis];
        // Points beyond the split differ from q at least as much as the split
        // value does, in single precision too.
        if (__builtin_fabsf(x - n.split) > tolerance) {
            push(x < n.split ? n.left : n.right);
        } else {
            push(n.right);
            push(n.left);
        }
    }
    return true;
}

}  // namespace model::utils
