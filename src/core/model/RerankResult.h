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

// The outcome of one local-model rerank. Only a `viza` result becomes the list's new order.
struct RerankResult {
  std::vector<SearchCandidate> candidates;
  RerankSource source = RerankSource::local;
  double confidence = 0;
  double latencyMs = 0;
};

}  // namespace mivora
