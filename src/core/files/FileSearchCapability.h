#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/files/FileCandidateProvider.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/NamedCapability.h"
#include "core/model/UserSettings.h"

namespace mivora {

// File search as one of the registry's sources: the request's intent goes to the file
// candidate provider unchanged, and its answer comes back unchanged, unless the user switched
// file results off. Immutable; any number of calls may run at once.
class FileSearchCapability final : public NamedCapability<"file_search", "Files & Folders"> {
 public:
  // Reached only when file results are on, so a switched-off source never creates the provider.
  using ProviderAccess = std::function<FileCandidateProvider&()>;
  using SettingsAccess = std::function<std::shared_ptr<UserSettings>()>;

  FileSearchCapability(ProviderAccess provider, SettingsAccess settings);

  // Only the intent is used: the query text, slots and context make no difference.
  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

 private:
  ProviderAccess provider_;
  SettingsAccess settings_;
};

// Puts file search in the place of its stand-in in the registry (the fifth built-in source).
// The model layer cannot reach file search, so the program calls this once at start.
void registerFileSearchCapability(CapabilityRegistry& registry,
                                  FileSearchCapability::ProviderAccess provider,
                                  FileSearchCapability::SettingsAccess settings);

}  // namespace mivora
