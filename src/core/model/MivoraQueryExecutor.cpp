#include "core/model/MivoraQueryExecutor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_set>

#include "core/model/CapabilityRegistry.h"
#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"
#include "core/runtime/FanOut.h"
#include "core/runtime/Text.h"
#include "core/runtime/ThreadPool.h"

namespace mivora {
namespace {

using Ordering = MivoraQueryPlan::Ordering;

// The date a candidate is ordered by: last opened, else modified, else created.
Date orderingDate(const SearchCandidate& candidate) {
  if (candidate.lastOpenedAt()) return *candidate.lastOpenedAt();
  if (candidate.modifiedAt()) return *candidate.modifiedAt();
  if (candidate.createdAt()) return *candidate.createdAt();
  return kDistantPast;
}

double sessionDuration(const SearchCandidate& candidate) {
  const auto text = candidate.metadataValue(std::string(MetadataKey::sessionDuration));
  return text ? MetadataValue::parseReal(*text).value_or(0) : 0;
}

std::int64_t usageCount(const SearchCandidate& candidate, const SearchContext& context) {
  const auto entry = context.usageCounts.find(candidate.id());
  return entry == context.usageCounts.end() ? 0 : entry->second;
}

template <typename Key>
void sortDescendingBy(std::vector<SearchCandidate>& list, Key key) {
  std::ranges::stable_sort(list, std::greater<>{}, key);
}

template <typename Key>
void sortAscendingBy(std::vector<SearchCandidate>& list, Key key) {
  std::ranges::stable_sort(list, std::less<>{}, key);
}

// Appends the candidates whose ids are new; a repeated id is dropped whole.
class CandidateMerge {
 public:
  void add(std::vector<SearchCandidate>&& candidates) {
    for (auto& candidate : candidates) {
      if (seen_.insert(candidate.id()).second) merged_.push_back(std::move(candidate));
    }
  }
  std::vector<SearchCandidate> take() { return std::move(merged_); }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<SearchCandidate> merged_;
};

}  // namespace

MivoraQueryExecutor::MivoraQueryExecutor(const CapabilityRegistry& registry)
    : MivoraQueryExecutor(registry, ThreadPool::shared()) {}

MivoraQueryExecutor::MivoraQueryExecutor(const CapabilityRegistry& registry, ThreadPool& pool)
    : registry_(registry), pool_(pool) {}

CapabilitySlots MivoraQueryExecutor::slots(const MivoraQueryPlan& plan) {
  const auto& constraints = plan.constraints;
  CapabilitySlots slots{
      {"target", text::joined(plan.subjectTerms, " ")},
      {"anchor", text::joined(plan.anchorTerms, " ")},
      {"app", constraints.openWithApplication.value_or(constraints.application.value_or(""))},
      {"activity", constraints.activity ? std::string(toString(*constraints.activity)) : ""},
      {"sources", text::joined(plan.capabilityIDs, ",")},
  };
  std::erase_if(slots, [](const auto& slot) { return slot.second.empty(); });
  return slots;
}

std::vector<SearchCandidate> MivoraQueryExecutor::fetch(const MivoraQueryPlan& plan,
                                                        const std::string& rawQuery,
                                                        const SearchContext& context,
                                                        std::stop_token stop) const {
  const MivoraQueryPlan validated = plan.validated(registry_);
  const SearchIntent intent = validated.searchIntent(rawQuery);
  const CapabilitySlots capabilitySlots = slots(validated);

  using Candidates = std::vector<SearchCandidate>;
  std::vector<std::function<Candidates()>> jobs;
  for (const auto& id : validated.capabilityIDs) {
    auto capability = registry_.capability(id);
    if (!capability) continue;  // unregistered since validation
    jobs.emplace_back([capability = std::move(capability), &rawQuery, &intent, &capabilitySlots,
                       &context, stop] {
      return capability->fetchCandidates(rawQuery, intent, capabilitySlots, context, stop);
    });
  }

  CandidateMerge merge;
  fanOutAndWait<Candidates>(pool_, std::move(jobs),
                            [&merge](Candidates&& candidates) { merge.add(std::move(candidates)); });
  return orderedAndCapped(merge.take(), validated.ordering, validated.cardinality, context);
}

std::vector<SearchCandidate> MivoraQueryExecutor::orderedAndCapped(
    std::vector<SearchCandidate> list, Ordering ordering, MivoraQueryPlan::Cardinality cardinality,
    const SearchContext& context) {
  switch (ordering) {
    case Ordering::relevance:
      return list;
    case Ordering::first:
    case Ordering::oldest:
      sortAscendingBy(list, orderingDate);
      break;
    case Ordering::last:
    case Ordering::newest:
      sortDescendingBy(list, orderingDate);
      break;
    case Ordering::mostFrequent:
      sortDescendingBy(list, [&context](const SearchCandidate& c) { return usageCount(c, context); });
      break;
    case Ordering::longestSession:
      sortDescendingBy(list, sessionDuration);
      break;
  }
  if (const auto cap = MivoraQueryPlan::cap(cardinality); cap && list.size() > *cap) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*cap), list.end());
  }
  return list;
}

}  // namespace mivora
