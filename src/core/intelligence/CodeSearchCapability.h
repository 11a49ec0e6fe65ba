#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/files/FileCandidateProvider.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/NamedCapability.h"
#include "core/model/UserSettings.h"

namespace mivora {

// Code search as one of the registry's sources: the intent's keywords searched in the code
// chunks of the file index, in every language, as at most 30 files under "Code". Nothing, and
// no index query, while file results are switched off. Immutable; calls may overlap.
class CodeSearchCapability final : public NamedCapability<"code_search", "Code & Symbol Search"> {
 public:
  // Reached only when file results are on; the store is asked for anew on every call.
  using StoreAccess = std::function<std::shared_ptr<MivoraStore>()>;
  using SettingsAccess = std::function<std::shared_ptr<UserSettings>()>;

  static constexpr int kLimit = 30;

  CodeSearchCapability(StoreAccess store, SettingsAccess settings);

  // Only the intent's keywords are used.
  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

 private:
  StoreAccess store_;
  SettingsAccess settings_;
};

// Puts code search in the place of its stand-in in the registry (the fourth built-in source).
// The model layer cannot reach code search, so the program calls this once at start.
void registerCodeSearchCapability(CapabilityRegistry& registry,
                                  CodeSearchCapability::StoreAccess store,
                                  CodeSearchCapability::SettingsAccess settings);

}  // namespace mivora
