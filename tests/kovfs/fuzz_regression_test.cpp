// Every seed and every input that once crashed a fuzz target, run through
// the target's body in the ordinary build.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kovfs/fuzz/FuzzBodies.h"

namespace fs = std::filesystem;

namespace {

// Collects the regular files under fuzz/corpus/<target> and fuzz/regressions/<target>, found next
// to this source file through __FILE__. The error_code overload lets a missing directory add
// nothing instead of throwing. The order follows the directory iteration.
std::vector<fs::path> inputs_of(const std::string& target) {
    const fs::path root = fs::path(__FILE__).parent_path() / "fuzz";
    std::vector<fs::path> out;
    for (const char* kind : {"corpus", "regressions"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root / kind / target, ec))
            if (e.is_regular_file()) out.push_back(e.path());
    }
    return out;
}

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The body's checksum is thrown away. An input fails the test only by crashing or by throwing, and
// SCOPED_TRACE names the file in any report.
void run_all(const std::string& target, std::uint64_t (*body)(const std::uint8_t*, std::size_t)) {
    const std::vector<fs::path> inputs = inputs_of(target);
    // A target with no inputs at all fails here.
    EXPECT_FALSE(inputs.empty()) << "no seeds for " << target;
    for (const fs::path& p : inputs) {
        SCOPED_TRACE(p.string());
        const std::string b = bytes_of(p);
        body(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
    }
}

TEST(FuzzRegressions, Zip) { run_all("zip", &kovfs_fuzz::zip_input); }
TEST(FuzzRegressions, Kocz) { run_all("kocz", &kovfs_fuzz::kocz_input); }
TEST(FuzzRegressions, Metadata) { run_all("metadata", &kovfs_fuzz::metadata_input); }
TEST(FuzzRegressions, ZipMount) { run_all("zip_mount", &kovfs_fuzz::zip_mount_input); }

}  // namespace
