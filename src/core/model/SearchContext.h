#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/runtime/Date.h"

namespace mivora {

// The context of one search, made by the launcher and handed unchanged to the executor,
// every capability, the ranker and the local-model reranker. Maps are keyed by candidate id
// (a file's id is its path).
struct SearchContext {
  std::optional<std::string> frontmostAppName;
  std::optional<std::string> activeWorkspacePath;
  std::unordered_map<std::string, std::int64_t> usageCounts;
  Date referenceDate;
  std::unordered_map<std::string, double> queryAffinity;  // 0 ≤ affinity < 1
  std::optional<Date> mivoraAnchor;
  std::unordered_map<std::string, Date> usageLastOpened;
  std::unordered_map<std::string, Date> lastUsedDates;
};

}  // namespace mivora
