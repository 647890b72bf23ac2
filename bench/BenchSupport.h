#pragma once

// Helpers the benchmarks share: interleaved timing of the library beside
// its plain baselines, and the heap's peak growth while an operation runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class F> double Timed(F&& f) {
    const auto start = Clock::now();
    f();
    return Seconds(start);
}

// The library's operation and its baselines, timed in turn every iteration,
// so that all sides see the same machine state. A ratio "x_<baseline>" is
// the library's best over the baseline's best; "x_<baseline>_mean" the
// ratio of the means. The time reported to the framework is the library's
// (register the benchmark with UseManualTime).
struct Interleaved {
    struct Side {
        std::string name;
        std::function<void()> run;
        std::function<void()> prepare; // before the timing, may be empty
        double best = 1e30;
        double total = 0;
    };
    std::vector<Side> sides; // the first is the library's

    void Add(std::string name, std::function<void()> run, std::function<void()> prepare = {}) {
        sides.push_back({std::move(name), std::move(run), std::move(prepare)});
    }
    void Run(benchmark::State& state) {
        for (auto _ : state) {
            double library = 0;
            for (size_t n = 0; n < sides.size(); ++n) {
                Side& side = sides[n];
                if (side.prepare) side.prepare();
                const double t = Timed(side.run);
                side.best = std::min(side.best, t);
                side.total += t;
                if (n == 0) library = t;
            }
            state.SetIterationTime(library);
        }
        for (size_t n = 1; n < sides.size(); ++n) {
            state.counters["x_" + sides[n].name] = sides[0].best / sides[n].best;
            state.counters["x_" + sides[n].name + "_mean"] = sides[0].total / sides[n].total;
        }
    }
};

// The heap's net growth from the C allocator's own entry points (the
// benchmark program's definitions stand in front of the C library's; new
// goes through malloc), counted between the two calls.
void StartHeapCount();
// The peak of the net growth since StartHeapCount, in bytes; counting stops.
int64_t StopHeapCount();

// Peak heap growth of f, in bytes.
template <class F> double PeakOf(F f) {
    StartHeapCount();
    f();
    return static_cast<double>(StopHeapCount());
}

} // namespace vbench
