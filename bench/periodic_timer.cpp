// Deadline-to-callback latency of the periodic timer at the sweeps' 1 ms period. Aim: the
// 99th percentile under 100 µs on an idle machine (counters p50_us, p99_us, max_us).
#include "platform/periodic_timer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <vector>

namespace {

int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Each pass collects one lateness per callback, and the passes are pooled before sorting, so three
// passes of 1000 calls give 3000 samples.
void BM_PeriodicTimerLatency(benchmark::State& state) {
    const size_t calls = static_cast<size_t>(state.range(0));
    std::vector<int64_t> latency;
    for (auto _ : state) {
        std::vector<int64_t> run(calls);
        std::atomic<size_t> n{0};
        const int id = platform::StartPeriodicTimer(1'000'000, [&](int64_t deadline) {
            const int64_t late = Now() - deadline;
            const size_t i = n.load(std::memory_order_relaxed);
            // The timer may fire again between the last wanted call and the kill; the bound keeps
            // such calls out of the array.
            if (i < calls) run[i] = late;
            // The release store pairs with the acquire load in the waiting loop, so the latencies
            // are visible once the count is.
            n.store(i + 1, std::memory_order_release);
        });
        if (id < 0) {
            state.SkipWithError("no timer thread");
            return;
        }
        while (n.load(std::memory_order_acquire) < calls) {
            timespec ts{0, 200'000};
            nanosleep(&ts, nullptr);
        }
        // Stop the timer before run and n go out of scope, because the callback holds references
        // to both.
        platform::KillPeriodicTimer(id);
        latency.insert(latency.end(), run.begin(), run.end());
    }
    std::sort(latency.begin(), latency.end());
    // Picks a sorted sample by rank, rounding down, and turns ns into µs: q = 0.99 of 3000 samples
    // takes index 2969.
    auto at = [&](double q) {
        return static_cast<double>(latency[static_cast<size_t>(q * (latency.size() - 1))]) / 1e3;
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = at(1.0);
    state.counters["realtime"] = platform::PeriodicTimerRealTime() ? 1 : 0;
}
BENCHMARK(BM_PeriodicTimerLatency)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
