// The task system: throughput of empty tasks, round-trip latency, scaling of
// CPU-bound tasks over workers, the fixed cost of the welding shape (two
// post/wait phases through ko::postBelowNormal), the CPU an idle manager uses,
// and the two candidate queues between posters and workers.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ko/TaskQueueManager.h"
#include "ko/tasks/IntrusiveTaskQueue.h"

#include <boost/lockfree/queue.hpp>
#include "ko/tasks/ThreadPool.h"

namespace {

const unsigned kAll = ko::thread::getProcessThreadCount();

ko::TaskQueuePtr makePool(unsigned workers) {
    return ko::TaskQueuePtr(new ko::ThreadPool(nullptr, workers, ko::thread::NORMAL, "Bench", nullptr, false));
}

// N empty tasks in one group, then wait.
void BM_EmptyTasksInOneGroup(benchmark::State& state) {
    ko::TaskQueuePtr pool = makePool(kAll);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("bench");
        for (int i = 0; i < n; ++i) pool->post([] {}, group, "empty");
        group->wait();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EmptyTasksInOneGroup)->Arg(1000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One task posted and waited for: the round trip through a sleeping worker.
void BM_PostWaitRoundTrip(benchmark::State& state) {
    ko::TaskQueuePtr pool = makePool(kAll);
    for (auto _ : state) {
        ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("bench");
        pool->post([] {}, group, "one");
        group->wait();
    }
}
BENCHMARK(BM_PostWaitRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void burnAboutOneMillisecond() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    std::uint64_t x = 1;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 1000; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        benchmark::DoNotOptimize(x);
    }
}

// 64 tasks of about 1 ms of CPU each over 1, 2, 4 and all workers.
void BM_Scaling64x1ms(benchmark::State& state) {
    const unsigned workers = state.range(0) == 0 ? kAll : static_cast<unsigned>(state.range(0));
    ko::TaskQueuePtr pool = makePool(workers);
    for (auto _ : state) {
        ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("bench");
        for (int i = 0; i < 64; ++i) pool->post(burnAboutOneMillisecond, group, "cpu");
        group->wait();
    }
    state.counters["workers"] = workers;
}
BENCHMARK(BM_Scaling64x1ms)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The welding shape: one phase over the render nodes, one over the shell
// nodes, each posted through postBelowNormal and waited for.
void weldShape(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::atomic<int> sink{0};
    for (auto _ : state) {
        for (int phase = 0; phase < 2; ++phase) {
            ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("weld");
            for (int i = 0; i < n; ++i)
                ko::postBelowNormal([&sink] { sink.fetch_add(1, std::memory_order_relaxed); }, group, "RIDUDIVURUDEV");
            group->wait();
        }
    }
}

void BM_WeldShapeTwoPhases(benchmark::State& state) {
    ko::TaskQueueManager::createInstance();
    weldShape(state);
}
BENCHMARK(BM_WeldShapeTwoPhases)->Arg(0)->Arg(1)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same shape without a manager: tasks run on the caller.
void BM_WeldShapeWithoutManager(benchmark::State& state) {
    ko::TaskQueueManager::destroyInstance();
    weldShape(state);
}
BENCHMARK(BM_WeldShapeWithoutManager)->Arg(0)->Arg(1)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return sec(usage.ru_utime) + sec(usage.ru_stime);
}

// CPU seconds the whole process uses while an idle manager sits for one second.
void BM_IdleManagerCpuPerSecond(benchmark::State& state) {
    ko::TaskQueueManager::createInstance();
    {  // one round of work first, so the workers have run once
        ko::SharedGroupPtr group = ko::SharedGroupBarrier::create("warm");
        for (unsigned i = 0; i < kAll; ++i) ko::postBelowNormal([] {}, group, "warm");
        group->wait();
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += processCpuSeconds() - before;
    }
    state.counters["cpu_ms_per_s"] = cpu * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleManagerCpuPerSecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The queues alone: one producer pushes N items while consumers pop them, as
// a poster and the workers do. The pool uses the intrusive mutex-guarded
// queue; the lock-free one (boost's queue of pointers, 4096 nodes made up
// front) is the alternative it was measured against.
struct Item {
    Item* link = nullptr;
};

class LockFreeQueue {
public:
    LockFreeQueue() : m_queue(4096) {}
    void push(Item* item) {
        if (!m_queue.push(item)) throw std::bad_alloc();
    }
    Item* pop() {
        Item* item = nullptr;
        return m_queue.pop(item) ? item : nullptr;
    }

private:
    boost::lockfree::queue<Item*> m_queue;
};

template <class Queue>
void queueTransfer(benchmark::State& state) {
    const int consumers = static_cast<int>(state.range(0));
    constexpr int kItems = 100000;
    std::vector<Item> items(kItems);
    for (auto _ : state) {
        Queue queue;
        std::atomic<int> taken{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < consumers; ++c)
            threads.emplace_back([&] {
                while (taken.load(std::memory_order_relaxed) < kItems) {
                    if (queue.pop()) taken.fetch_add(1, std::memory_order_relaxed);
                }
            });
        for (auto& item : items) queue.push(&item);
        for (auto& t : threads) t.join();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_QueueLockFree(benchmark::State& state) { queueTransfer<LockFreeQueue>(state); }
void BM_QueueMutex(benchmark::State& state) { queueTransfer<ko::IntrusiveTaskQueue<Item>>(state); }
BENCHMARK(BM_QueueLockFree)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueMutex)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
