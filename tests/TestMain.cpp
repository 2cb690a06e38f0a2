// The main of every test program. A program holds the tests of several source
// files; --test_source=<path below tests/> (e.g. ko/thread_test.cpp) runs only
// the tests defined in that file, so each file can run in a process of its own.
// Without it the program runs every test it holds, as --gtest_filter selects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    constexpr std::string_view kSourceFlag = "--test_source=";
    std::string source;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(kSourceFlag)) source = "/" + std::string(arg.substr(kSourceFlag.size()));
    }
    if (source.empty()) return RUN_ALL_TESTS();

    if (GTEST_FLAG_GET(filter) != "*") {
        std::fprintf(stderr, "give either --test_source or --gtest_filter, not both\n");
        return 2;
    }
    std::string filter;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& test = *suite.GetTestInfo(j);
            if (!std::string_view(test.file()).ends_with(source)) continue;
            if (!filter.empty()) filter += ':';
            filter += suite.name();
            filter += '.';
            filter += test.name();
        }
    }
    // A source that defines no test of this program is a misconfigured run,
    // never an empty success.
    if (filter.empty()) {
        std::fprintf(stderr, "no test of this program is defined in %s\n", source.c_str() + 1);
        return 1;
    }
    GTEST_FLAG_SET(filter, filter);
    return RUN_ALL_TESTS();
}
