// The whole understanding of a typed query: analysis, route and plan rules, through the
// program's front door, built as the program builds it.
#include "FuzzSupport.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/understanding/QueryUnderstanding.h"
#include "core/understanding/planning/FoundationModelPlanner.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "core/understanding/planning/LivePeopleCatalog.h"
#include "core/understanding/planning/OnDevicePlanner.h"
#include "core/understanding/planning/QueryPlanner.h"
#include "core/understanding/planning/UserRouteExamples.h"
#include "platform/EmbeddingProvider.h"
#include "platform/InstalledApplications.h"
#include "platform/LanguageModelService.h"

namespace {

using namespace mivora;

QueryUnderstanding& understanding() {
  static QueryPlanner planner(std::make_shared<OnDevicePlanner>(LanguageModelService::shared()),
                              [] { return UserSettings::shared()->appleIntelligenceEnabled(); },
                              Clock::shared());
  static const std::shared_ptr<QueryUnderstanding> made = QueryUnderstanding::live(
      {.apps = std::make_shared<LiveAppCatalog>(
           LiveAppCatalog::live(InstalledApplications::shared(), Clock::shared())),
       .people = std::make_shared<LivePeopleCatalog>(planner),
       .router = UserRouteExamples(UserRouteExamples::defaultLocation(), Clock::shared())
                     .router(EmbeddingProvider::shared()),
       .modelPlanner = FoundationModelPlanner::makeIfAvailable(LanguageModelService::shared())});
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)understanding().fastPlan(fuzz::textOf(data, size), fuzz::fixedNow());
  return 0;
}
