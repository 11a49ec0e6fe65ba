#include "core/localai/RuntimePolicy.h"

namespace mivora {
namespace {

constexpr double kBytesPerGiB = 1073741824.0;
// The memory sizes are the upper bounds of the presets, not their names: a 10 GiB machine
// still counts as a low-memory one.
constexpr double kLowMemoryUpToGiB = 10;
constexpr double kStandardUpToGiB = 20;

}  // namespace

const RuntimePolicy RuntimePolicy::lowMemory8GB{.maxCandidates = 12,
                                                .idleUnloadInterval = 30,
                                                .allowBackgroundInference = false,
                                                .maxConcurrentInference = 1,
                                                .preferredQuantization = QuantizationMode::int8};
const RuntimePolicy RuntimePolicy::standard16GB{.maxCandidates = 24,
                                                .idleUnloadInterval = 90,
                                                .allowBackgroundInference = true,
                                                .maxConcurrentInference = 2,
                                                .preferredQuantization = QuantizationMode::fp16};
const RuntimePolicy RuntimePolicy::performance24GBPlus{
    .maxCandidates = 32,
    .idleUnloadInterval = 180,
    .allowBackgroundInference = true,
    .maxConcurrentInference = 4,
    .preferredQuantization = QuantizationMode::fp16};

RuntimePolicy RuntimePolicy::forMemory(std::uint64_t totalMemoryBytes,
                                       std::optional<double> idleUnloadInterval) {
  const double gib = static_cast<double>(totalMemoryBytes) / kBytesPerGiB;
  RuntimePolicy policy = gib <= kLowMemoryUpToGiB  ? lowMemory8GB
                         : gib <= kStandardUpToGiB ? standard16GB
                                                   : performance24GBPlus;
  if (idleUnloadInterval) policy.idleUnloadInterval = *idleUnloadInterval;
  return policy;
}

}  // namespace mivora
