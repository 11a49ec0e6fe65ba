#pragma once

#include <vector>

#include "core/model/EnumText.h"
#include "core/model/SearchCandidate.h"

namespace mivora {

// Who produced an order: the system's own ranking, or the local model.
enum class RerankSource { local, viza };

template <>
struct EnumNames<RerankSource> {
  static constexpr std::array<std::string_view, 2> names = {"local", "viza"};
};

// Why a rerank kept the system's own order. `off`, `smallPool`, `lowScore` and `paused` (the
// runtime set the model aside, as under memory pressure) are ordinary outcomes;
// `scoringFailed` and `notModelBacked` mean the local model was asked and did not deliver.
enum class LocalRerankReason {
  none,
  off,
  smallPool,
  lowScore,
  scoringFailed,
  notModelBacked,
  paused
};

template <>
struct EnumNames<LocalRerankReason> {
  static constexpr std::array<std::string_view, 7> names = {
      "none", "off", "smallPool", "lowScore", "scoringFailed", "notModelBacked", "paused"};
};

// The outcome of one local-model rerank. Only a `viza` result becomes the list's new order.
struct RerankResult {
  std::vector<SearchCandidate> candidates;
  RerankSource source = RerankSource::local;
  double confidence = 0;
  double latencyMs = 0;
  // Why the order is the system's own; `none` for a `viza` order. Read only by the launcher.
  LocalRerankReason localReason = LocalRerankReason::none;
};

}  // namespace mivora
