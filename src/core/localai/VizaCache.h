#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/localai/FirstInFirstOutEntries.h"
#include "core/model/SearchAction.h"
#include "core/model/SearchIntent.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Date.h"

namespace mivora {

// The local model's verdict on one candidate for one query.
struct CachedDecisionEntry {
  double relevanceScore = 0;  // 0 to 1
  double relationshipScore = 0;
  SearchAction decision = SearchAction::open;
  Date timestamp;  // its age decides expiry
};

// A whole scored query.
struct CachedQueryEntry {
  SearchIntent intent;
  std::vector<std::string> candidateIds;  // in scored order
  std::unordered_map<std::string, double> scores;
  Date timestamp;
};

// The local model's verdicts, remembered in memory so that a candidate is scored once per
// query within a time window. Two halves with the same rules: decisions by (query, candidate,
// model version) and whole queries by (query, index version). Queries are compared after
// full Unicode lower-casing; candidate ids exactly. Any thread: one lock guards both halves and
// both versions, and is held only for the operation's own work.
class VizaCache {
 public:
  static constexpr std::size_t kSharedQueryCapacity = 128;
  static constexpr double kSharedQueryTtlSeconds = 600;
  static constexpr std::size_t kSharedDecisionCapacity = 512;
  static constexpr double kSharedDecisionTtlSeconds = 1200;
  static constexpr std::string_view kInitialModelVersion = "viza-1.0";

  // `clock` is read at each lookup.
  VizaCache(std::size_t queryCapacity, double queryTtlSeconds, std::size_t decisionCapacity,
            double decisionTtlSeconds, std::shared_ptr<const Clock> clock);

  std::optional<CachedDecisionEntry> getDecision(std::string_view query,
                                                 std::string_view candidateId);
  void storeDecision(std::string_view query, std::string_view candidateId,
                     CachedDecisionEntry entry);

  std::optional<CachedQueryEntry> getQuery(std::string_view normalizedQuery);
  void storeQuery(std::string_view normalizedQuery, CachedQueryEntry entry);

  // Drops every decision of the candidate, for any query; ids that merely begin alike stay.
  void invalidateCandidate(std::string_view candidateId);
  // Moves to the next index version and empties the query half; decisions stay.
  void incrementIndexVersion();
  // Empties both halves; the limits and versions stay.
  void invalidateAll();

  std::int64_t currentIndexVersion() const;
  void setCurrentIndexVersion(std::int64_t version);
  // Part of every decision key, so the verdicts of one model are never served for another.
  std::string currentModelVersion() const;
  void setCurrentModelVersion(std::string version);

  // For diagnostics and tests: the keys of each half in eviction order.
  std::vector<std::string> decisionKeys() const;
  std::vector<std::string> queryKeys() const;

 private:
  Date now() const;
  std::string decisionKey(std::string_view lowercasedQuery, std::string_view candidateId) const;
  std::string queryKey(std::string_view lowercasedQuery) const;

  std::shared_ptr<const Clock> clock_;
  mutable std::mutex mutex_;
  FirstInFirstOutEntries<CachedQueryEntry> queries_;       // guarded by mutex_
  FirstInFirstOutEntries<CachedDecisionEntry> decisions_;  // guarded by mutex_
  std::int64_t indexVersion_ = 1;                          // guarded by mutex_
  std::string modelVersion_{kInitialModelVersion};         // guarded by mutex_
};

}  // namespace mivora
