#include "core/capture/EvidenceJoinEngine.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <unordered_set>

#include "core/runtime/FanOut.h"
#include "core/runtime/ThreadPool.h"

namespace mivora {
namespace {

using Relation = EvidenceJoinPlan::Relation;

double seconds(Date::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// One provider's answer to the anchor or the target query.
struct Answer {
  bool forAnchor;
  std::vector<MivoraEvidenceEvent> events;
};

// Keeps the first record of each id, in arrival order.
struct Gathering {
  std::vector<MivoraEvidenceEvent> events;
  std::unordered_set<std::string> ids;

  void add(std::vector<MivoraEvidenceEvent>&& arrived) {
    for (MivoraEvidenceEvent& event : arrived) {
      if (ids.insert(event.id).second) events.push_back(std::move(event));
    }
  }
};

std::string capitalized(std::string_view word) {
  std::string result(word);
  for (std::size_t i = 0; i < result.size(); ++i) {
    const auto c = static_cast<unsigned char>(result[i]);
    result[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return result;
}

}  // namespace

EvidenceJoinEngine::EvidenceJoinEngine(std::vector<std::shared_ptr<EvidenceProvider>> providers)
    : providers_(std::move(providers)) {}

std::optional<double> EvidenceJoinEngine::distance(const MivoraEvidenceEvent& anchor,
                                                   const MivoraEvidenceEvent& target,
                                                   const EvidenceJoinPlan& plan) {
  switch (plan.relation) {
    case Relation::during:
      if (target.start <= anchor.end && target.end >= anchor.start) return 0.0;
      return std::nullopt;
    case Relation::before: {
      const double gap = seconds(anchor.start - target.end);
      if (gap >= 0 && gap <= plan.beforeWindow) return gap;
      return std::nullopt;
    }
    case Relation::after: {
      const double gap = seconds(target.start - anchor.end);
      if (gap >= 0 && gap <= plan.afterWindow) return gap;
      return std::nullopt;
    }
    case Relation::around: {
      const bool targetFirst = target.start < anchor.start;
      const MivoraEvidenceEvent& earlier = targetFirst ? target : anchor;
      const MivoraEvidenceEvent& later = targetFirst ? anchor : target;
      const double gap = seconds(later.start - earlier.end);
      if (gap <= (targetFirst ? plan.beforeWindow : plan.afterWindow)) return std::max(gap, 0.0);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

EvidenceJoin EvidenceJoinEngine::joined(const MivoraEvidenceEvent& anchor,
                                        const MivoraEvidenceEvent& target, double distance,
                                        Relation relation) {
  const bool verified = anchor.strength != EvidenceStrength::inferredTimestamp &&
                        target.strength != EvidenceStrength::inferredTimestamp;
  const EvidenceStrength strength =
      weight(target.strength) < weight(anchor.strength) ? target.strength : anchor.strength;
  return EvidenceJoin{
      .anchor = anchor,
      .target = target,
      .distance = distance,
      .explanation =
          EvidenceExplanation{
              .kind = verified ? EvidenceExplanation::Kind::observed
                               : EvidenceExplanation::Kind::timestampInference,
              .text = capitalized(toString(target.kind)) + " " + std::string(toString(relation)) +
                      " " + std::string(toString(anchor.kind)),
              .source = target.source,
              .strength = strength,
              .timestamp = target.start,
              .verified = verified,
          },
  };
}

std::vector<EvidenceJoin> EvidenceJoinEngine::execute(const EvidenceJoinPlan& plan) const {
  const EvidenceJoinPlan normalizedPlan = EvidenceJoinPlan::normalized(plan);
  std::vector<std::function<Answer()>> jobs;
  for (const auto& provider : providers_) {
    for (const bool forAnchor : {true, false}) {
      jobs.push_back([provider, forAnchor, &normalizedPlan] {
        const EvidenceQuery& query = forAnchor ? normalizedPlan.anchor : normalizedPlan.target;
        return Answer{forAnchor, provider->query(query)};
      });
    }
  }
  Gathering anchors;
  Gathering targets;
  // A job that throws adds nothing: a failing provider counts as one that found nothing.
  fanOutAndWait<Answer>(ThreadPool::shared(), std::move(jobs), [&](Answer&& answer) {
    (answer.forAnchor ? anchors : targets).add(std::move(answer.events));
  });

  std::vector<EvidenceJoin> joins;
  for (const MivoraEvidenceEvent& anchor : anchors.events) {
    for (const MivoraEvidenceEvent& target : targets.events) {
      if (anchor.id == target.id) continue;
      if (const auto gap = distance(anchor, target, normalizedPlan))
        joins.push_back(joined(anchor, target, *gap, normalizedPlan.relation));
    }
  }
  std::ranges::stable_sort(joins, [](const EvidenceJoin& a, const EvidenceJoin& b) {
    if (a.explanation.verified != b.explanation.verified) return a.explanation.verified;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.target.start > b.target.start;
  });
  return joins;
}

}  // namespace mivora
