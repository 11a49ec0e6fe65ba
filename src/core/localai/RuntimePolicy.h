#pragma once

#include <cstdint>
#include <optional>

#include "core/localai/VizaModelConfiguration.h"

namespace mivora {

// How generously the local model may use the machine: how many candidates it scores per
// request, how long an idle model stays loaded, whether it may run while nobody waits, how many
// inferences run at once and which weight precision is preferred. Only the idle interval is
// acted on (by the runtime manager); the other fields are carried for the panels that show them.
struct RuntimePolicy {
  std::int64_t maxCandidates = 0;
  double idleUnloadInterval = 0;  // seconds
  bool allowBackgroundInference = false;
  std::int64_t maxConcurrentInference = 0;
  QuantizationMode preferredQuantization = QuantizationMode::fp16;

  static const RuntimePolicy lowMemory8GB;
  static const RuntimePolicy standard16GB;
  static const RuntimePolicy performance24GBPlus;

  // The preset for a machine of `totalMemoryBytes`: up to 10 GiB low-memory, up to 20 GiB
  // standard, above that performance. A given interval replaces the preset's.
  static RuntimePolicy forMemory(std::uint64_t totalMemoryBytes,
                                 std::optional<double> idleUnloadInterval = std::nullopt);

  friend bool operator==(const RuntimePolicy&, const RuntimePolicy&) = default;
};

}  // namespace mivora
