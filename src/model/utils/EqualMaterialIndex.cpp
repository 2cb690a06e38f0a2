#include "model/utils/EqualMaterialIndex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/Property.h"
#include "model/utils/HashMix.h"

namespace model::utils {

namespace {

// A hash of what two materials that are equal both ways hold alike: the
// fields compared exactly, which texture slots are set with their names,
// settings and index, and the distinct names and classes of the uniforms
// (their values compare within a tolerance and take no part). Materials
// with different keys are never equal.
std::uint64_t equalityKey(const PropertiesSet& m) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    h = hashBytes(h, m.name.data(), m.name.size());
    h = mixIn(h, static_cast<std::uint32_t>(m.blending));
    h = hashBytes(h, m.vertexFormat.data(), m.vertexFormat.size());
    h = hashBytes(h, m.texCoordChannels.data(), m.texCoordChannels.size() * sizeof(std::uint32_t));
    h = hashBytes(h, m.materialName.data(), m.materialName.size());
    for (std::uint64_t v : {std::uint64_t(m.depthBias), std::uint64_t(m.shadowFlag0), std::uint64_t(m.shadowFlag2),
                            std::uint64_t(m.decal), std::uint64_t(m.billboard), std::uint64_t(m.billboardParam1),
                            std::uint64_t(m.billboardParam2)})
        h = mixIn(h, v);
    for (const Texture& t : m.textures) {
        h = mixIn(h, t.isSet());
        if (!t.isSet()) continue;
        h = hashBytes(h, t.name.data(), t.name.size());
        h = hashBytes(h, t.settings.data(), t.settings.size() * sizeof(std::uint32_t));
        h = mixIn(h, static_cast<std::uint32_t>(t.index));
    }
    h = mixIn(h, m.uniforms.size());
    ko::vector<std::uint64_t> heads;
    for (const PropertyPtr& u : m.uniforms) {
        if (!u) continue;
        std::uint64_t head = hashBytes(0, u->name.data(), u->name.size());
        head = hashBytes(head, u->className(), std::strlen(u->className()));
        heads.push_back(head);
    }
    std::sort(heads.begin(), heads.end());
    heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
    for (std::uint64_t head : heads) h = mixIn(h, head);
    return h;
}

bool isEqualOrSame(const PropertiesSet& a, const PropertiesSet& b) { return &a == &b || (a == b && b == a); }

// Two float values whose single-precision difference is within 1e-5 (the
// uniforms' tolerance) are closer than this; the margin covers the rounding
// of that difference.
constexpr double kTolerance = 2e-5;
// The width of a cell of values: a value's tolerance box reaches into two
// cells only near a cell's edge.
constexpr double kCellWidth = 64 * kTolerance;
// The float values that make a material's cell; further ones take no part.
constexpr std::uint32_t kCellValues = 8;

// floor(v / kCellWidth), clamped; every NaN has one cell of its own. The
// steps are monotonic, so a value between two others has a cell between
// theirs.
std::int64_t cellOf(double v) {
    if (std::isnan(v)) return std::numeric_limits<std::int64_t>::min();
    constexpr double limit = 4611686018427387904.0;  // 2^62
    return static_cast<std::int64_t>(std::clamp(std::floor(v / kCellWidth), -limit, limit));
}

// What a material's cells are made of, taken from its uniforms in the order
// of their names and classes: the values of the static float uniforms (the
// first kCellValues of them), and a hash of the values compared exactly
// (unsigned and text values; argument and key count of animated uniforms).
// Two materials equal both ways hold the same names and classes, each name
// and class once, so their exact hashes are equal and their float values
// pair up within the tolerance.
struct CellSource {
    std::uint64_t exact = 0x2545F4914F6CDD1Dull;
    std::array<float, kCellValues> values{};
    std::uint32_t count = 0;

    void addFloats(const float* v, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n && count < kCellValues; ++i) values[count++] = v[i];
    }
};

bool headLess(const IProperty* a, const IProperty* b) {
    if (a->name != b->name) return a->name < b->name;
    return std::strcmp(a->className(), b->className()) < 0;
}

bool sameHead(const IProperty* a, const IProperty* b) {
    return a->name == b->name && std::strcmp(a->className(), b->className()) == 0;
}

std::uint64_t keyCount(const IProperty* p) {
    if (const auto* a = dynamic_cast<const AnimatedFloatProperty*>(p)) return a->keys.size();
    if (const auto* a = dynamic_cast<const AnimatedVec2fProperty*>(p)) return a->keys.size();
    if (const auto* a = dynamic_cast<const AnimatedVec3fProperty*>(p)) return a->keys.size();
    if (const auto* a = dynamic_cast<const AnimatedVec4fProperty*>(p)) return a->keys.size();
    return 0;
}

// False, and no cell, for a material with a null uniform or with two
// uniforms of the same name and class.
bool describe(const PropertiesSet& m, CellSource& out) {
    ko::vector<const IProperty*> uniforms;
    uniforms.reserve(m.uniforms.size());
    for (const PropertyPtr& u : m.uniforms) {
        if (!u) return false;
        uniforms.push_back(u.get());
    }
    std::sort(uniforms.begin(), uniforms.end(), headLess);
    for (std::size_t i = 1; i < uniforms.size(); ++i) {
        if (sameHead(uniforms[i - 1], uniforms[i])) return false;
    }
    for (const IProperty* p : uniforms) {
        if (const auto* f = dynamic_cast<const FloatProperty*>(p)) {
            out.addFloats(&f->value, 1);
        } else if (const auto* v2 = dynamic_cast<const Vec2fProperty*>(p)) {
            out.addFloats(v2->value.ptr(), 2);
        } else if (const auto* v3 = dynamic_cast<const Vec3fProperty*>(p)) {
            out.addFloats(v3->value.ptr(), 3);
        } else if (const auto* v4 = dynamic_cast<const Vec4fProperty*>(p)) {
            out.addFloats(v4->value.ptr(), 4);
        } else if (const auto* u = dynamic_cast<const UIntProperty*>(p)) {
            out.exact = mixIn(out.exact, u->value);
        } else if (const auto* s = dynamic_cast<const StringProperty*>(p)) {
            out.exact = hashBytes(out.exact, s->value.data(), s->value.size());
        } else if (const auto* a = dynamic_cast<const IAnimatedProperty*>(p)) {
            out.exact = mixIn(mixIn(out.exact, a->argument), keyCount(p));
        }
    }
    return true;
}

// The cell of the values themselves: the one an asked material looks in.
std::uint64_t pointCell(const CellSource& s) {
    std::uint64_t h = mixIn(s.exact, s.count);
    for (std::uint32_t i = 0; i < s.count; ++i) h = mixIn(h, static_cast<std::uint64_t>(cellOf(s.values[i])));
    return h;
}

// Every cell that the tolerance box around the values reaches into (at most
// two per value); an added material is filed in each.
template <class Visit>
void boxCells(const CellSource& s, Visit&& visit) {
    std::array<std::int64_t, kCellValues> low{}, high{};
    std::uint32_t spread = 0;  // bit i: value i reaches into two cells
    for (std::uint32_t i = 0; i < s.count; ++i) {
        low[i] = cellOf(double(s.values[i]) - kTolerance);
        high[i] = cellOf(double(s.values[i]) + kTolerance);
        if (low[i] != high[i]) spread |= 1u << i;
    }
    // Each subset of the spread values takes its high cell.
    for (std::uint32_t pick = spread;; pick = (pick - 1) & spread) {
        std::uint64_t h = mixIn(s.exact, s.count);
        for (std::uint32_t i = 0; i < s.count; ++i)
            h = mixIn(h, static_cast<std::uint64_t>((pick >> i & 1u) ? high[i] : low[i]));
        visit(h);
        if (pick == 0) break;
    }
}

}  // namespace

MaterialPtr EqualMaterialIndex::findEqual(const PropertiesSet& material) const {
    const auto found = m_buckets.find(equalityKey(material));
    if (found == m_buckets.end()) return {};
    const Bucket& bucket = found->second;

    // A material with a cell is equal both ways only to materials with a
    // cell (the same names and classes, each once), and then only to those
    // filed in its cell; one without a cell only to those without one.
    CellSource source;
    const ko::vector<std::uint32_t>* candidates = &bucket.cellless;
    if (describe(material, source)) {
        const auto cell = bucket.cells.find(pointCell(source));
        if (cell == bucket.cells.end()) return {};
        candidates = &cell->second;
    }
    for (std::uint32_t k : *candidates) {
        if (isEqualOrSame(*bucket.materials[k], material)) return bucket.materials[k];
    }
    return {};
}

void EqualMaterialIndex::add(MaterialPtr material) {
    if (!material) return;
    Bucket& bucket = m_buckets[equalityKey(*material)];
    const auto k = static_cast<std::uint32_t>(bucket.materials.size());
    CellSource source;
    if (describe(*material, source)) {
        boxCells(source, [&](std::uint64_t h) {
            ko::vector<std::uint32_t>& cell = bucket.cells[h];
            if (cell.empty() || cell.back() != k) cell.push_back(k);
        });
    } else {
        bucket.cellless.push_back(k);
    }
    bucket.materials.push_back(std::move(material));
}

}  // namespace model::utils
