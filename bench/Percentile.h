#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace mivora::bench {

// The value below which `fraction` of the values lie (nearest rank, no interpolation); the
// timing benchmarks report p50 and p95 of single calls with it.
inline double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

}  // namespace mivora::bench
