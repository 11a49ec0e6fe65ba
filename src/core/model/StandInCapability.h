#pragma once

#include "core/model/MivoraCapability.h"

namespace mivora {

// Holds a source's place in the registry, under its id and display name, until the source is
// built: it answers every request with no candidates.
class StandInCapability final : public MivoraCapability {
 public:
  StandInCapability(std::string id, std::string displayName)
      : id_(std::move(id)), displayName_(std::move(displayName)) {}

  const std::string& id() const override { return id_; }
  const std::string& displayName() const override { return displayName_; }
  std::vector<SearchCandidate> fetchCandidates(std::string_view, const SearchIntent&,
                                               const CapabilitySlots&, const SearchContext&,
                                               std::stop_token) const override {
    return {};
  }

 private:
  std::string id_;
  std::string displayName_;
};

}  // namespace mivora
