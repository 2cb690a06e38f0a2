// Pool allocation under contention: every thread takes a batch of elements
// from one shared pool and gives them back, as task posting does.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "ko/BlockPool.h"

namespace {

constexpr int kBatch = 64;

ko::BlockPoolOf<char>& sharedPool() {
    static ko::BlockPoolOf<char> pool(96, 1024, __FILE__, 16);
    return pool;
}

void BM_PoolAllocFree(benchmark::State& state) {
    auto& pool = sharedPool();
    void* held[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            held[i] = pool.allocate();
            benchmark::DoNotOptimize(held[i]);
        }
        for (int i = 0; i < kBatch; ++i) pool.free(held[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PoolAllocFree)->ThreadRange(1, 8)->UseRealTime();

// The same pattern against the C allocator, for comparison.
void BM_MallocFree(benchmark::State& state) {
    void* held[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            held[i] = std::malloc(96);
            benchmark::DoNotOptimize(held[i]);
        }
        for (int i = 0; i < kBatch; ++i) std::free(held[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocFree)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
