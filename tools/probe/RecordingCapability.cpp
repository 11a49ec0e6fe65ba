#include "probe/RecordingCapability.h"

namespace mivora::probe {

void CapabilityRequestLog::add(CapabilityRequest request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

std::vector<CapabilityRequest> CapabilityRequestLog::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RecordingCapability::RecordingCapability(std::shared_ptr<const MivoraCapability> wrapped,
                                         std::shared_ptr<CapabilityRequestLog> log)
    : wrapped_(std::move(wrapped)), log_(std::move(log)) {}

std::vector<SearchCandidate> RecordingCapability::fetchCandidates(std::string_view query,
                                                                  const SearchIntent& intent,
                                                                  const CapabilitySlots& slots,
                                                                  const SearchContext& context,
                                                                  std::stop_token stop) const {
  log_->add({.id = wrapped_->id(), .slots = slots});
  return wrapped_->fetchCandidates(query, intent, slots, context, std::move(stop));
}

}  // namespace mivora::probe
