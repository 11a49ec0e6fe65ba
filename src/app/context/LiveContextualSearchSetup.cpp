#include "app/context/LiveContextualSearchSetup.h"

#include <string>

#include "app/context/LiveContextReaders.h"
#include "app/context/LiveServices.h"
#include "core/contextual/ContextualMivoraCapability.h"
#include "core/contextual/ContextualStages.h"
#include "core/files/FileCandidateProvider.h"
#include "core/model/CapabilityRegistry.h"
#include "core/model/UserSettings.h"
#include "core/shell/LiveContextualSearch.h"
#include "core/understanding/QueryUnderstanding.h"

namespace mivora::LiveContextualSearchSetup {
namespace {

LiveContextReaders::ActivityStores programActivity() {
  return {.history = LiveServices::activityHistory, .timeline = LiveServices::activityTimeline};
}

}  // namespace

ContextStageServices stageServices() {
  ContextStageServices services;
  services.contextualProject = [](const std::string& path, const IndexPolicy& policy) {
    return LiveServices::files().contextualProject(path, policy);
  };
  services.candidateForPath = [](const std::string& path) {
    return LiveServices::fileForPath(path);
  };
  services.indexedText = [](const std::string& path) {
    return LiveServices::files().extractedText(path);
  };
  services.browserTabsEnabled = [] { return UserSettings::shared()->browserTabsEnabled(); };
  return services;
}

EnrichmentStages stages() { return ContextualStages::make(stageServices()); }

std::shared_ptr<ContextualSearchService> launcherSearch() {
  return std::make_shared<LiveContextualSearch>(LiveContextReaders::make(programActivity()),
                                                stages());
}

void registerCapability(CapabilityRegistry& registry) {
  registerContextualMivoraCapability(
      LiveContextReaders::make(programActivity()), stages(),
      [](std::string_view query, Date now) {
        return LiveServices::understanding()->fastPlan(query, now);
      },
      [] { return UserSettings::shared(); }, registry);
}

}  // namespace mivora::LiveContextualSearchSetup
