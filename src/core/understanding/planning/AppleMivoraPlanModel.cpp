#include "core/understanding/planning/AppleMivoraPlanModel.h"

#include <string>
#include <utility>

#include "core/understanding/planning/FoundationModelPlanner.h"
#include "core/understanding/planning/GeneratedPlan.h"

namespace mivora {
namespace {

// Routing wants the same reading of the same query every time.
constexpr double kRoutingTemperature = 0.0;

GuidedRequest routingRequest(std::string_view query) {
  GuidedRequest request;
  request.prompt = std::string(query);
  request.schema = GeneratedPlan::schema();
  request.includeSchemaInPrompt = true;
  request.options.temperature = kRoutingTemperature;
  return request;
}

std::optional<PlanProposal> proposalFrom(const std::optional<nlohmann::json>& answer) {
  if (!answer) return std::nullopt;
  std::optional<GeneratedPlan> plan = GeneratedPlan::decode(*answer);
  if (!plan) return std::nullopt;
  const std::optional<MivoraPlan::Route> route = planRoute(plan->route);
  if (!route) return std::nullopt;
  return PlanProposal{*route,
                      std::move(plan->subject),
                      std::move(plan->openWithApp),
                      std::move(plan->sourceApp),
                      std::move(plan->timePhrase),
                      std::move(plan->anchor)};
}

}  // namespace

AppleMivoraPlanModel::AppleMivoraPlanModel(std::shared_ptr<LanguageModelService> service)
    : service_(std::move(service)) {}

std::optional<PlanProposal> AppleMivoraPlanModel::propose(std::string_view query,
                                                          std::stop_token stop) {
  std::unique_ptr<LanguageModelSession> session = takeSession();
  std::optional<PlanProposal> proposal =
      proposalFrom(session->respond(routingRequest(query), std::move(stop)));
  prewarm();
  return proposal;
}

void AppleMivoraPlanModel::prewarm() {
  std::unique_ptr<LanguageModelSession> session = newSession();
  session->prewarm();
  {
    std::lock_guard lock(mutex_);
    std::swap(warmed_, session);
  }
  // `session` now holds the replaced one, released here outside the lock.
}

std::unique_ptr<LanguageModelSession> AppleMivoraPlanModel::takeSession() {
  {
    std::lock_guard lock(mutex_);
    if (warmed_) return std::move(warmed_);
  }
  return newSession();
}

std::unique_ptr<LanguageModelSession> AppleMivoraPlanModel::newSession() {
  return service_->makeSession(FoundationModelPlanner::instructions());
}

}  // namespace mivora
