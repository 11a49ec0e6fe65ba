#include "probe/FakeCapability.h"

#include <condition_variable>
#include <mutex>

namespace mivora::probe {

FakeCapability::FakeCapability(std::string id, std::chrono::milliseconds delay,
                               std::vector<SearchCandidate> candidates, std::string displayName)
    : id_(std::move(id)),
      displayName_(std::move(displayName)),
      delay_(delay),
      candidates_(std::move(candidates)) {}

std::vector<SearchCandidate> FakeCapability::fetchCandidates(std::string_view, const SearchIntent&,
                                                             const CapabilitySlots&,
                                                             const SearchContext&,
                                                             std::stop_token stop) const {
  if (delay_.count() > 0) {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    if (stopped.wait_for(lock, stop, delay_, [] { return false; }) || stop.stop_requested()) {
      return {};
    }
  }
  return candidates_;
}

}  // namespace mivora::probe
