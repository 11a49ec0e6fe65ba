#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/contextual/ContextSearchResult.h"
#include "core/contextual/ContextSourceOptions.h"
#include "core/contextual/ContextSourceReaders.h"
#include "core/contextual/EnrichmentStages.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/ContextualMivora.h"
#include "core/model/NamedCapability.h"
#include "core/model/UserSettings.h"
#include "core/understanding/MivoraPlan.h"

namespace mivora {

// Contextual search as one of the registry's sources: the raw query is planned afresh, and a
// contextual question is answered by the enrichment pipeline with an empty baseline, the user's
// source switches and the context's anchor time. Any other text answers nothing and reads no
// source. Immutable; any number of calls may run at once.
class ContextualMivoraCapability final
    : public NamedCapability<"contextual_mivora", "Contextual Search"> {
 public:
  // The fast plan of a text at a reference time.
  using Planner = std::function<MivoraPlan(std::string_view query, Date now)>;
  using SettingsAccess = std::function<std::shared_ptr<UserSettings>()>;
  // Answers a contextual question with no baseline.
  using Engine = std::function<ContextSearchResult(
      const ContextualMivora& question, std::optional<Date> anchor,
      const ContextSourceOptions& options, Date now, std::stop_token stop)>;

  // `planner` plans the raw query (the program's query understanding); `settings` gives the
  // user's source switches at each call.
  ContextualMivoraCapability(Engine engine, Planner planner, SettingsAccess settings);

  // Only the query text, the context's reference date and anchor count; the intent and slots
  // are not used.
  std::vector<SearchCandidate> answer(const CapabilityRequest& request) const override;

  // The pipeline over these readers and stages.
  static Engine pipeline(ContextSourceReaders readers, EnrichmentStages stages);

 private:
  Engine engine_;
  Planner planner_;
  SettingsAccess settings_;
};

// The sources a contextual search may read under these settings: the calendar, browser
// history, file and activity switches and the settings' index policy.
ContextSourceOptions contextSourceOptions(const UserSettings& settings);

// Puts contextual search in the place of its stand-in in the registry. Contextual search may
// call no reader of its own, so the program calls this once at start with the live readers,
// its query understanding's plan and its settings.
void registerContextualMivoraCapability(ContextSourceReaders readers, EnrichmentStages stages,
                                        ContextualMivoraCapability::Planner planner,
                                        ContextualMivoraCapability::SettingsAccess settings,
                                        CapabilityRegistry& registry);

}  // namespace mivora
