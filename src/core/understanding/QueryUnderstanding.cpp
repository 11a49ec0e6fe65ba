#include "core/understanding/QueryUnderstanding.h"

#include <utility>

#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryLexicon.h"
#include "core/understanding/planning/ModelRouteConsultation.h"
#include "core/understanding/planning/PlanGrounding.h"
#include "core/understanding/planning/PlanRules.h"
#include "core/understanding/temporal/TemporalLexicon.h"
#include "core/understanding/temporal/TemporalResolver.h"
#include "platform/IcuCalendar.h"

namespace mivora {
namespace {

std::shared_ptr<const Calendar> userCalendar() {
  // The user's zone is always known to ICU; UTC only keeps a broken host planning.
  if (auto calendar = IcuCalendar::make()) return calendar;
  return IcuCalendar::make("UTC");
}

QueryAnalyzer liveAnalyzer(std::shared_ptr<const AppCatalogProviding> apps,
                           std::shared_ptr<const PeopleCatalogProviding> people) {
  return QueryAnalyzer(QueryLexicon::shared(), std::move(apps), std::move(people),
                       TemporalResolver(TemporalLexicon::shared(), userCalendar()));
}

}  // namespace

QueryUnderstanding::QueryUnderstanding(QueryAnalyzer analyzer,
                                       std::shared_ptr<IntentRouter> router,
                                       std::shared_ptr<MivoraPlanModel> modelPlanner)
    : analyzer_(std::move(analyzer)),
      router_(std::move(router)),
      modelPlanner_(std::move(modelPlanner)) {}

std::shared_ptr<QueryUnderstanding> QueryUnderstanding::live(Services services) {
  return std::make_shared<QueryUnderstanding>(
      liveAnalyzer(std::move(services.apps), std::move(services.people)),
      std::move(services.router), std::move(services.modelPlanner));
}

MivoraPlan QueryUnderstanding::fastPlan(std::string_view query, Date now) {
  const std::string key = cacheKey(query);
  if (auto plan = cached(key, now)) return *std::move(plan);

  const QueryAnalysis reading = analyzer_.analyze(query, now);
  std::optional<IntentRouter::Prediction> prediction;
  if (!reading.delexicalized.empty() && router_) prediction = router_->predict(reading.delexicalized);
  MivoraPlan plan = QueryUnderstanding::plan(reading, prediction, minimumConfidence());
  store(key, plan);
  return plan;
}

QueryAnalysis QueryUnderstanding::analysis(std::string_view query, Date now) const {
  return analyzer_.analyze(query, now);
}

MivoraPlan QueryUnderstanding::plan(const QueryAnalysis& from,
                                    const std::optional<IntentRouter::Prediction>& prediction,
                                    double minimumConfidence) {
  return PlanRules::plan(from, prediction, minimumConfidence, QueryLexicon::shared());
}

bool QueryUnderstanding::shouldConsultModel(const MivoraPlan& plan, bool force) {
  return ModelRouteConsultation::shouldConsultModel(plan, force, modelRoutingEnabled.load());
}

std::optional<MivoraPlan> QueryUnderstanding::refinedPlan(
    std::string_view query, const MivoraPlan& fast, Date now,
    std::chrono::duration<double> timeout) const {
  const auto ground = [this](const PlanProposal& proposal, std::string_view text,
                             const MivoraPlan& rulePlan, Date at) {
    return grounded(proposal, text, rulePlan, at);
  };
  return ModelRouteConsultation::refinedPlan(modelPlanner_.get(), modelRoutingEnabled.load(),
                                             ground, query, fast, now, timeout);
}

MivoraPlan QueryUnderstanding::grounded(const PlanProposal& proposal, std::string_view query,
                                        const MivoraPlan& /*fast*/, Date now) const {
  return PlanGrounding::grounded(proposal, query, now, analyzer_);
}

std::string QueryUnderstanding::cacheKey(std::string_view query) {
  return text::lowercased(text::trimmedWhitespace(query));
}

bool QueryUnderstanding::isFresh(const MivoraPlan& plan, Date now) {
  // Written so that no subtraction spans centuries, which nanosecond instants cannot hold.
  return !plan.timeRange || plan.timeRange->end > now - kTimeRangeReuse;
}

std::optional<MivoraPlan> QueryUnderstanding::cached(const std::string& key, Date now) const {
  std::optional<MivoraPlan> plan;
  {
    std::lock_guard guard(lock_);
    const auto found = cache_.find(key);
    if (found != cache_.end()) plan = found->second;
  }
  if (plan && !isFresh(*plan, now)) return std::nullopt;
  return plan;
}

void QueryUnderstanding::store(const std::string& key, const MivoraPlan& plan) {
  std::lock_guard guard(lock_);
  cache_[key] = plan;
  cacheOrder_.push_back(key);
  if (cacheOrder_.size() > kMaxCachedKeys) {
    cache_.erase(cacheOrder_.front());
    cacheOrder_.pop_front();
  }
}

}  // namespace mivora
