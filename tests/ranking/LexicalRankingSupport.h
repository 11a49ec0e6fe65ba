#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/model/Url.h"
#include "core/ranking/RankerSemantics.h"
#include "core/ranking/RankingWeights.h"
#include "core/ranking/SearchRanker.h"

namespace mivora::lexicalranking {

using namespace std::chrono_literals;

inline const Date kNow = dateFromSecondsSince1970(1'700'000'000);

// No meaning matching: the scores come from the lexical rules alone.
inline RankerSemantics noSemantics() {
  return {.isEnabled = [] { return false; },
          .isAvailable = [] { return false; },
          .similarity = [](std::string_view, std::string_view) { return 0.0; }};
}

inline SearchRanker lexicalRanker() { return SearchRanker(kLauncherRankingWeights, noSemantics()); }

inline SearchContext contextAt(Date now = kNow) {
  SearchContext context;
  context.referenceDate = now;
  return context;
}

inline SearchIntent intentWith(std::vector<std::string> keywords,
                               SearchIntent::Arguments arguments = {}) {
  arguments.keywords = std::move(keywords);
  return SearchIntent(std::move(arguments));
}

// A file at an absolute path, titled by its name.
inline SearchCandidate::Fields fileFields(const std::string& path) {
  return {.id = path,
          .type = SearchCandidateType::file,
          .title = path.substr(path.rfind('/') + 1),
          .path = Url::fromFilePath(path)};
}

inline SearchCandidate file(const std::string& path,
                            std::optional<Date> modifiedAt = std::nullopt) {
  auto fields = fileFields(path);
  fields.modifiedAt = modifiedAt;
  return SearchCandidate(std::move(fields));
}

inline std::vector<std::string> idsOf(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const auto& candidate : candidates) ids.push_back(candidate.id());
  return ids;
}

inline std::string whyOf(const SearchCandidate& candidate) {
  return candidate.metadataValue("why").value_or("");
}

}  // namespace mivora::lexicalranking
