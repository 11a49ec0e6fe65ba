// The program's understanding of typed text, each part over the program's instances.
#include <memory>

#include "app/context/LiveServices.h"
#include "core/model/UserSettings.h"
#include "core/understanding/planning/FoundationModelPlanner.h"
#include "core/understanding/planning/LivePeopleCatalog.h"
#include "core/understanding/planning/OnDevicePlanner.h"
#include "platform/EmbeddingProvider.h"
#include "platform/InstalledApplications.h"
#include "platform/LanguageModelService.h"

namespace mivora {

std::shared_ptr<LiveAppCatalog> LiveServices::appCatalog() {
  static const auto catalog = std::make_shared<LiveAppCatalog>(
      LiveAppCatalog::live(InstalledApplications::shared(), Clock::shared()));
  return catalog;
}

UserRouteExamples& LiveServices::routeExamples() {
  static UserRouteExamples examples(UserRouteExamples::defaultLocation(), Clock::shared());
  return examples;
}

std::shared_ptr<IntentRouter> LiveServices::intentRouter() {
  static const std::shared_ptr<IntentRouter> router =
      routeExamples().router(EmbeddingProvider::shared());
  return router;
}

QueryPlanner& LiveServices::queryPlanner() {
  static QueryPlanner planner(std::make_shared<OnDevicePlanner>(LanguageModelService::shared()),
                              [] { return UserSettings::shared()->appleIntelligenceEnabled(); },
                              Clock::shared());
  return planner;
}

std::shared_ptr<QueryUnderstanding> LiveServices::understanding() {
  static const std::shared_ptr<QueryUnderstanding> understanding = QueryUnderstanding::live(
      {.apps = appCatalog(),
       .people = std::make_shared<LivePeopleCatalog>(queryPlanner()),
       .router = intentRouter(),
       .modelPlanner = FoundationModelPlanner::makeIfAvailable(LanguageModelService::shared())});
  return understanding;
}

}  // namespace mivora
