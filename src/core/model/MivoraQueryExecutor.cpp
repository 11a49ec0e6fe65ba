#include "core/model/MivoraQueryExecutor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>

#include "core/model/CapabilityRegistry.h"
#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"
#include "core/runtime/FailureReport.h"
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

// What every capability of one search reads. Shared by the search's jobs, not borrowed from
// the caller: a job left running past the deadline still reads it after `fetch` returned.
struct Asked {
  std::string rawQuery;
  SearchIntent intent;
  CapabilitySlots slots;
  SearchContext context;
};

// One capability's answer, with its place among the search's capabilities.
struct Answer {
  std::size_t source = 0;
  std::vector<SearchCandidate> candidates;
};

// Appends the candidates whose ids are new; a repeated id is dropped whole. Remembers which
// capabilities answered.
class CandidateMerge {
 public:
  explicit CandidateMerge(std::size_t sources) : answered_(sources, false) {}
  void add(Answer&& answer) {
    answered_[answer.source] = true;
    for (auto& candidate : answer.candidates) {
      if (seen_.insert(candidate.id()).second) merged_.push_back(std::move(candidate));
    }
  }
  bool answered(std::size_t source) const { return answered_[source]; }
  std::vector<SearchCandidate> take() { return std::move(merged_); }

 private:
  std::vector<bool> answered_;
  std::unordered_set<std::string> seen_;
  std::vector<SearchCandidate> merged_;
};

// Once per source and run: a source that stalls would otherwise fill the log a keystroke at a
// time. Nothing is held against the source: every later search asks it again and takes its rows
// when it answers in time.
void noteLeftOut(const MivoraCapability& capability, std::chrono::milliseconds deadline) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> told;
  {
    std::lock_guard lock(mutex);
    if (!told.insert(capability.id()).second) return;
  }
  FailureReport::shared().note(
      "search", "the source \"" + capability.displayName() + "\" had not answered " +
                    std::to_string(deadline.count()) +
                    " ms after a search began; its results were left out of that search, and each "
                    "later search asks it again");
}

}  // namespace

MivoraQueryExecutor::MivoraQueryExecutor(const CapabilityRegistry& registry)
    : MivoraQueryExecutor(registry, ThreadPool::shared()) {}

MivoraQueryExecutor::MivoraQueryExecutor(const CapabilityRegistry& registry, ThreadPool& pool,
                                         std::chrono::milliseconds sourceDeadline)
    : registry_(registry), pool_(pool), sourceDeadline_(sourceDeadline) {}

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
  const auto deadline = std::chrono::steady_clock::now() + sourceDeadline_;
  const MivoraQueryPlan validated = plan.validated(registry_);
  const auto asked = std::make_shared<const Asked>(
      Asked{rawQuery, validated.searchIntent(rawQuery), slots(validated), context});
  // Stopped with the caller, and for the capabilities still running at the deadline. The jobs
  // hold tokens of it, which stay valid after `fetch` returns.
  std::stop_source stopping;
  const std::stop_callback forwardStop(stop, [&stopping] { stopping.request_stop(); });

  std::vector<std::shared_ptr<const MivoraCapability>> asking;
  std::vector<std::function<Answer()>> jobs;
  for (const auto& id : validated.capabilityIDs) {
    auto capability = registry_.capability(id);
    if (!capability) continue;  // unregistered since validation
    jobs.emplace_back([capability, source = asking.size(), asked, token = stopping.get_token()] {
      return Answer{source, capability->fetchCandidates(asked->rawQuery, asked->intent,
                                                        asked->slots, asked->context, token)};
    });
    asking.push_back(std::move(capability));
  }

  CandidateMerge merge(asking.size());
  const std::size_t leftOut = fanOutAndWaitUntil<Answer>(
      pool_, std::move(jobs), [&merge](Answer&& answer) { merge.add(std::move(answer)); },
      deadline);
  if (leftOut > 0) {
    stopping.request_stop();
    for (std::size_t source = 0; source < asking.size(); ++source) {
      if (!merge.answered(source)) noteLeftOut(*asking[source], sourceDeadline_);
    }
  }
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
