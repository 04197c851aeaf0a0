#pragma once

// A figure beside its floor in one run: the measured work and the floor's work take turns in
// every iteration, so that both see the same machine, and the medians and their ratio are
// reported as counters next to the goal (ms, floor_ms, ratio, goal_ratio). The iteration's
// time is the measured work's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double percentile(std::vector<double> v, double q) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// Reports a figure against an absolute goal (goal_ms) and its floor.
inline void reportFrames(benchmark::State& state, const std::vector<double>& ms, const std::vector<double>& floorMs,
                         double goalMs) {
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p95_ms"] = percentile(ms, 0.95);
  state.counters["floor_p50_ms"] = percentile(floorMs, 0.50);
  state.counters["floor_p95_ms"] = percentile(floorMs, 0.95);
  state.counters["goal_ms"] = goalMs;
}

// `prepare` runs untimed before each turn of the work.
template <class Prepare, class Work, class Floor>
void againstFloor(benchmark::State& state, Prepare&& prepare, Work&& work, Floor&& floor, double goalRatio) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> measured, floors;
  for (auto _ : state) {
    prepare();
    const auto t0 = Clock::now();
    work();
    const auto t1 = Clock::now();
    floor();
    const auto t2 = Clock::now();
    const double w = std::chrono::duration<double>(t1 - t0).count();
    measured.push_back(w);
    floors.push_back(std::chrono::duration<double>(t2 - t1).count());
    state.SetIterationTime(w);
  }
  const double m = median(measured), f = median(floors);
  state.counters["ms"] = m * 1e3;
  state.counters["floor_ms"] = f * 1e3;
  state.counters["ratio"] = f > 0 ? m / f : 0;
  state.counters["goal_ratio"] = goalRatio;
}

template <class Work, class Floor>
void againstFloor(benchmark::State& state, Work&& work, Floor&& floor, double goalRatio) {
  againstFloor(
      state, [] {}, std::forward<Work>(work), std::forward<Floor>(floor), goalRatio);
}

} // namespace bench
