// The equal-material index against the plain search it replaces: walking the
// added materials in order and taking the first that is the asked material
// itself or equal to it both ways.

#include "model/utils/EqualMaterialIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/ClassRegistry.h"
#include "model/Property.h"
#include "model/support/PropertyHelpers.h"

namespace {

using model::MaterialPtr;
using model::PropertiesSet;
using model::PropertyPtr;
using model::utils::EqualMaterialIndex;

MaterialPtr literalFind(const std::vector<MaterialPtr>& added, const PropertiesSet& m) {
    for (const MaterialPtr& e : added) {
        if (e.get() == &m || (*e == m && m == *e)) return e;
    }
    return {};
}

// Random materials made to meet often: few names, classes and base values,
// values moved by steps of a fraction of the uniforms' tolerance, huge
// values, infinities and NaNs, texture matrices that differ by about the
// tolerance, near copies of earlier materials with their uniforms in another
// order and some values moved, and uniforms whose name and class repeat
// (with the same values or their own).
class MaterialMaker {
public:
    explicit MaterialMaker(std::uint32_t seed) : m_rng(seed) {}

    MaterialPtr make() {
        MaterialPtr m = !m_made.empty() && chance(0.3) ? nearCopy(*m_made[below(m_made.size())]) : fresh();
        if (!m->getUniforms().empty() && chance(0.1)) {
            const PropertyPtr& u = m->getUniforms()[below(m->getUniforms().size())];
            m->getUniforms().push_back(chance(0.5) ? u : nudged(u));
        }
        m_made.push_back(m);
        return m;
    }

private:
    MaterialPtr fresh() {
        MaterialPtr m(new PropertiesSet());
        m->name = pick({"paint", "glass"});
        if (chance(0.1)) m->blending = 1;
        if (chance(0.3)) {
            m->textures[0].name = pick({"a.dds", "b.dds"});
            m->textures[0].matrix[12] = float(step());
        }
        const int count = int(below(4));
        for (int i = 0; i < count; ++i) m->getUniforms().push_back(uniform());
        return m;
    }

    // The same fields; each uniform kept or replaced by a copy with moved
    // values; the uniforms shuffled.
    MaterialPtr nearCopy(const PropertiesSet& source) {
        MaterialPtr m(new PropertiesSet(source));
        for (PropertyPtr& u : m->getUniforms()) {
            if (chance(0.5)) u = nudged(u);
        }
        std::shuffle(m->getUniforms().begin(), m->getUniforms().end(), m_rng);
        return m;
    }

    // A copy of p with each float value and key time moved by a small step.
    PropertyPtr nudged(const PropertyPtr& p) {
        auto cloned = model::ClassRegistry::instance()->clone(p.get(), p->className());
        PropertyPtr copy(static_cast<model::IProperty*>(cloned.get()));
        const auto nudge = [&](float* v, int n) {
            for (int i = 0; i < n; ++i) v[i] = float(v[i] + step() / 2);
        };
        if (auto* f = dynamic_cast<model::FloatProperty*>(copy.get())) nudge(&f->value, 1);
        if (auto* f = dynamic_cast<model::Vec2fProperty*>(copy.get())) nudge(f->value.ptr(), 2);
        if (auto* f = dynamic_cast<model::Vec3fProperty*>(copy.get())) nudge(f->value.ptr(), 3);
        if (auto* f = dynamic_cast<model::Vec4fProperty*>(copy.get())) nudge(f->value.ptr(), 4);
        if (auto* a = dynamic_cast<model::AnimatedVec2fProperty*>(copy.get())) {
            for (auto& key : a->keys) {
                key.time += step() / 2;
                nudge(key.value.ptr(), 2);
            }
        }
        return copy;
    }

private:
    double chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(m_rng); }
    const char* pick(std::initializer_list<const char*> names) { return names.begin()[below(names.size())]; }

    // A small move: a multiple of 0.4e-5, up to three tolerances either way.
    double step() { return (int(below(15)) - 7) * 0.4e-5; }

    float value() {
        switch (below(12)) {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return chance(0.5) ? INFINITY : -INFINITY;
            case 2: return float(1e30 + step());
            case 3: return float(1000.0 + step());
            case 4: return float(double(int(below(5)) - 2) * 1.28e-3 + step() / 4);
            default: return float(double(below(3)) * 0.25 + step());
        }
    }

    static float* valuesOf(float& v) { return &v; }
    template <class Vec>
    static float* valuesOf(Vec& v) {
        return v.ptr();
    }

    template <class T>
    PropertyPtr floats(const char* name, int n) {
        auto p = test::makeProperty<T>(name);
        float* v = valuesOf(p->value);
        for (int i = 0; i < n; ++i) v[i] = value();
        return PropertyPtr(p);
    }

    PropertyPtr uniform() {
        const char* name = pick({"u", "v", "w"});
        switch (below(9)) {
            case 0: return floats<model::FloatProperty>(name, 1);
            case 1: return floats<model::Vec2fProperty>(name, 2);
            case 2: return floats<model::Vec3fProperty>(name, 3);
            case 3: return floats<model::Vec4fProperty>(name, 4);
            case 4: {
                auto p = test::makeProperty<model::UIntProperty>(name);
                p->value = below(2);
                return PropertyPtr(p);
            }
            case 5: {
                auto p = test::makeProperty<model::StringProperty>(name);
                p->value = pick({"s", "t"});
                return PropertyPtr(p);
            }
            case 6: {
                auto p = test::makeProperty<model::ArgumentProperty>(name);
                p->argument = below(2);
                return PropertyPtr(p);
            }
            default: {
                auto p = test::makeProperty<model::AnimatedVec2fProperty>(name);
                p->argument = below(2);
                const std::uint32_t keys = below(3);
                for (std::uint32_t k = 0; k < keys; ++k)
                    p->keys.push_back({double(k) + step(), osg::Vec2f(value(), value())});
                return PropertyPtr(p);
            }
        }
    }

    std::mt19937 m_rng;
    std::vector<MaterialPtr> m_made;
};

TEST(EqualMaterialIndexTest, FindsWhatThePlainSearchFinds) {
    std::uint32_t found = 0, self = 0, missed = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        MaterialMaker maker(seed);
        std::mt19937 choose(seed);
        EqualMaterialIndex index;
        std::vector<MaterialPtr> added;
        for (int n = 0; n < 300; ++n) {
            // Now and then an added material is asked again.
            const bool again = !added.empty() && choose() % 8 == 0;
            MaterialPtr m = again ? added[choose() % added.size()] : maker.make();
            const MaterialPtr expected = literalFind(added, *m);
            ASSERT_EQ(index.findEqual(*m).get(), expected.get()) << "material " << n;
            if (expected.get() == m.get())
                ++self;
            else if (expected)
                ++found;
            else
                ++missed;
            // As the merge adds them, and some that are equal to an earlier one.
            if (!again && (!expected || choose() % 4 == 0)) {
                index.add(m);
                added.push_back(m);
            }
        }
    }
    // The inputs reached every kind of answer.
    EXPECT_GT(found, 0u);
    EXPECT_GT(self, 0u);
    EXPECT_GT(missed, 0u);
}

// Values a little apart, on a fine sweep over a few thousandths either side
// of zero: pairs within the tolerance meet wherever the cells of the index
// have their edges, and pairs beyond it do not, one value or two at once.
TEST(EqualMaterialIndexTest, CloseValuesMeetWhereverTheyLie) {
    auto make = [](float x, float y) {
        MaterialPtr m(new PropertiesSet());
        auto p = test::makeProperty<model::Vec2fProperty>("uv");
        p->value.set(x, y);
        m->getUniforms().push_back(PropertyPtr(p));
        return m;
    };
    const double moves[] = {-1.05e-5, -0.95e-5, 0.0, 0.95e-5, 1.05e-5};
    std::uint32_t equal = 0, apart = 0;
    for (int i = -600; i <= 600; ++i) {
        const double v = i * 0.53e-5;
        for (double dx : moves) {
            for (double dy : moves) {
                MaterialPtr stored = make(float(v), float(-2 * v));
                MaterialPtr asked = make(float(v + dx), float(-2 * v + dy));
                const bool expected = *stored == *asked && *asked == *stored;
                (expected ? equal : apart) += 1;
                EqualMaterialIndex index;
                index.add(stored);
                ASSERT_EQ(index.findEqual(*asked).get(), expected ? stored.get() : nullptr) << v << " " << dx << " " << dy;
            }
        }
    }
    EXPECT_GT(equal, 0u);
    EXPECT_GT(apart, 0u);
}

}  // namespace
