#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/MivoraCapability.h"

namespace mivora::probe {

// What one capability was asked during a search.
struct CapabilityRequest {
  std::string id;
  CapabilitySlots slots;
};

// The requests of one search, from the capabilities' worker threads.
class CapabilityRequestLog {
 public:
  void add(CapabilityRequest request);
  // Requests in the order they arrived.
  std::vector<CapabilityRequest> requests() const;

 private:
  mutable std::mutex mutex_;
  std::vector<CapabilityRequest> requests_;  // guarded by mutex_
};

// Notes every request in a log, then lets the wrapped capability answer it.
class RecordingCapability final : public MivoraCapability {
 public:
  RecordingCapability(std::shared_ptr<const MivoraCapability> wrapped,
                      std::shared_ptr<CapabilityRequestLog> log);

  const std::string& id() const override { return wrapped_->id(); }
  const std::string& displayName() const override { return wrapped_->displayName(); }
  std::vector<SearchCandidate> fetchCandidates(std::string_view query, const SearchIntent& intent,
                                               const CapabilitySlots& slots,
                                               const SearchContext& context,
                                               std::stop_token stop) const override;

 private:
  std::shared_ptr<const MivoraCapability> wrapped_;
  std::shared_ptr<CapabilityRequestLog> log_;
};

}  // namespace mivora::probe
