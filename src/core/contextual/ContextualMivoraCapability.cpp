#include "core/contextual/ContextualMivoraCapability.h"

#include <utility>

#include "core/contextual/ContextualEnrichment.h"
#include "core/model/IndexPolicy.h"
#include "core/understanding/planning/MivoraPlanBridge.h"

namespace mivora {

ContextualMivoraCapability::ContextualMivoraCapability(Engine engine, Planner planner,
                                                       SettingsAccess settings)
    : engine_(std::move(engine)), planner_(std::move(planner)), settings_(std::move(settings)) {}

std::vector<SearchCandidate> ContextualMivoraCapability::answer(
    const CapabilityRequest& request) const {
  const std::optional<ContextualMivora> question =
      contextualMivora(planner_(request.query, request.context.referenceDate));
  if (!question) return {};
  return engine_(*question, request.context.mivoraAnchor, contextSourceOptions(*settings_()),
                 request.context.referenceDate, request.stop)
      .candidates;
}

ContextualMivoraCapability::Engine ContextualMivoraCapability::pipeline(
    ContextSourceReaders readers, EnrichmentStages stages) {
  auto shared = std::make_shared<const std::pair<ContextSourceReaders, EnrichmentStages>>(
      std::move(readers), std::move(stages));
  return [shared](const ContextualMivora& question, std::optional<Date> anchor,
                  const ContextSourceOptions& options, Date now, std::stop_token stop) {
    return ContextualSearch::enrich(question, /*baseline=*/{}, anchor, options, now,
                                    shared->first, std::move(stop), shared->second);
  };
}

ContextSourceOptions contextSourceOptions(const UserSettings& settings) {
  ContextSourceOptions options;
  options.calendar = settings.calendarContextEnabled();
  options.browser = settings.browserHistoryEnabled();
  options.files = settings.filesEnabled();
  options.activity = settings.activityContextEnabled();
  options.policy = IndexPolicy::fromSettings(settings);
  return options;
}

void registerContextualMivoraCapability(ContextSourceReaders readers, EnrichmentStages stages,
                                        ContextualMivoraCapability::Planner planner,
                                        ContextualMivoraCapability::SettingsAccess settings,
                                        CapabilityRegistry& registry) {
  registry.registerCapability(std::make_shared<ContextualMivoraCapability>(
      ContextualMivoraCapability::pipeline(std::move(readers), std::move(stages)),
      std::move(planner), std::move(settings)));
}

}  // namespace mivora
