#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Date.h"

namespace mivora {

class SearchCandidate;

// A candidate as the local-model worker sees it: a flat description in words the model can
// use. Built per rerank pool member; `toDictionary` is the object sent on the wire.
struct CandidateFeature {
  std::string id;
  std::string type;  // the SearchCandidateType case name
  std::string name;
  std::vector<std::string> topics;          // download domain, service, download source
  std::optional<std::string> lastActive;    // ISO 8601, UTC, whole seconds
  std::optional<std::string> humanRecency;  // "3 hours ago (today afternoon)"
  std::vector<std::string> sourceApps;
  std::vector<std::string> importantFiles;
  std::vector<std::string> parentFolders;
  std::optional<std::string> fileExtension;  // lower-cased
  bool isDir = false;
  std::optional<std::string> summary;

  // Pure apart from reading the user's time zone for the part of the day. Never fails.
  static CandidateFeature from(const SearchCandidate& candidate, Date referenceDate);

  // The wire object: lower-snake-case keys, absent values and empty lists left out.
  nlohmann::json toDictionary() const;

  friend bool operator==(const CandidateFeature&, const CandidateFeature&) = default;
};

// The record's own encoding, keyed by its field names; absent optionals are left out.
void to_json(nlohmann::json& json, const CandidateFeature& feature);
void from_json(const nlohmann::json& json, CandidateFeature& feature);

// The phrase for how long before `referenceDate` something was active, in the user's time
// zone: "just now", "12 minutes ago", "3 hours ago (today afternoon)", "yesterday evening",
// "4 days ago", "last week (2 weeks ago)", "last month (5 months ago)".
std::string humanRecencyPhrase(Date activity, Date referenceDate);

}  // namespace mivora
