#pragma once
// The live-object check of the model test programs: a GoogleTest listener
// that fails every test after which the class registry's count of live model
// objects differs from the count before the test began.
//
// The registry keeps every object it made reachable, so LeakSanitizer never
// reports a leaked node; this check is what finds one. The count is read
// before the fixture is built and after it is destroyed, so objects held by
// fixture members count as released when the fixture ends; objects made in
// SetUpTestSuite belong to the suite, not to a test.
//
// Every model test program links tests/model/support/LiveObjectCheck.cpp,
// which installs the check. Another test namespace gets it with one source
// file in its own support/ folder that calls installLiveObjectCheck() from a
// static initialiser.

#include <gtest/gtest.h>

#include <cstdint>

#include "model/ClassRegistry.h"

namespace test {

class LiveObjectCheck : public ::testing::EmptyTestEventListener {
public:
    static std::uint64_t liveObjects() { return model::ClassRegistry::instance()->getNumAlivedObjects(); }

    void OnTestStart(const ::testing::TestInfo&) override { m_before = liveObjects(); }

    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::uint64_t after = liveObjects();
        if (after != m_before)
            ADD_FAILURE() << "live model objects: " << m_before << " before the test, " << after
                          << " after it (a tree or object the test made was not released)";
    }

private:
    std::uint64_t m_before = 0;
};

// Appends the check to the program's listeners once; returns true.
inline bool installLiveObjectCheck() {
    static const bool installed = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new LiveObjectCheck);
        return true;
    }();
    return installed;
}

}  // namespace test
