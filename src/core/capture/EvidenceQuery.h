#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/model/EvidenceSource.h"
#include "core/model/EvidenceStrength.h"
#include "core/model/MivoraActivity.h"
#include "core/model/SearchCandidateType.h"
#include "core/runtime/Date.h"

namespace mivora {

// A filter over evidence records; every condition must hold. Make one with `normalized`,
// which clamps the limit to 1…20,000.
struct EvidenceQuery {
  static constexpr int kMinimumLimit = 1;
  static constexpr int kMaximumLimit = 20'000;
  static constexpr int kDefaultLimit = 200;

  // Records overlapping it; without one, the store's retention period up to now. Records
  // that start after now are never returned.
  std::optional<DateInterval> range;
  // At least one of them as a whole word of the record's searchable text; empty: any.
  std::set<std::string> terms;
  std::set<MivoraActivity::Kind> activities;  // empty: any kind
  // Records with a resource type among these; empty: any record, typed or not.
  std::set<SearchCandidateType> resourceTypes;
  std::set<EvidenceSource> sources;  // empty: any source
  std::optional<EvidenceStrength> minimumStrength;
  int limit = kDefaultLimit;  // at most this many, newest first

  static EvidenceQuery normalized(EvidenceQuery fields);
  static int clampedLimit(int limit);

  friend bool operator==(const EvidenceQuery&, const EvidenceQuery&) = default;
};

}  // namespace mivora
