#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/model/MivoraCapability.h"

namespace mivora::probe {

// A capability that answers fixed candidates after a delay (cut short when stopped).
class FakeCapability final : public MivoraCapability {
 public:
  FakeCapability(std::string id, std::chrono::milliseconds delay,
                 std::vector<SearchCandidate> candidates, std::string displayName = "Fake");

  const std::string& id() const override { return id_; }
  const std::string& displayName() const override { return displayName_; }
  std::vector<SearchCandidate> fetchCandidates(std::string_view query, const SearchIntent& intent,
                                               const CapabilitySlots& slots,
                                               const SearchContext& context,
                                               std::stop_token stop) const override;

 private:
  std::string id_;
  std::string displayName_;
  std::chrono::milliseconds delay_;
  std::vector<SearchCandidate> candidates_;
};

}  // namespace mivora::probe
