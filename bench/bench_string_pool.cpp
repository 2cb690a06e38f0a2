// String pool: interning N distinct names (each looked up again, as a writer
// does for repeated names), then flattening the table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ko/StringPool.h"

namespace {

// Builds count distinct names by appending i * 7919 to one prefix, so i = 2 gives
// "model::Node_15838"; the values grow strictly with i, so no two names repeat.
std::vector<std::string> names(std::size_t count) {
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back("model::Node_" + std::to_string(i * 7919));
    return out;
}

void BM_InternDistinct(benchmark::State& state) {
    const auto texts = names(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A new pool each iteration, so the first loop below always inserts names into an empty
        // table.
        ko::StringPool pool(4096);
        for (const auto& t : texts) benchmark::DoNotOptimize(pool.indexOf(t.c_str()));
        // The second pass asks for the same names again, so every lookup finds an existing entry.
        for (const auto& t : texts) benchmark::DoNotOptimize(pool.indexOf(t.c_str()));
    }
    // Two lookups per name, one from each pass.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_InternDistinct)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_Flatten(benchmark::State& state) {
    const auto texts = names(static_cast<std::size_t>(state.range(0)));
    ko::StringPool pool(4096);
    // The pool is filled once, outside the timed loop, so only flatten is measured.
    for (const auto& t : texts) pool.intern(t.c_str());
    for (auto _ : state) {
        auto table = pool.flatten();
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Flatten)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
