#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Percentile.h"

namespace mivora::bench {

// Times each call on its own and reports the median and 95th percentile (p50_ms, p95_ms) and
// what the last call returned as "found".
template <class Call>
void timeCalls(benchmark::State& state, Call call) {
  std::vector<double> milliseconds;
  double found = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    found = static_cast<double>(call());
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    milliseconds.push_back(took.count());
  }
  state.counters["p50_ms"] = percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = percentile(milliseconds, 0.95);
  state.counters["found"] = found;
}

}  // namespace mivora::bench
