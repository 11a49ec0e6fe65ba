#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/model/FuzzyMatcher.h"
#include "core/model/SearchIntent.h"

namespace mivora {

// One search's intent with what every candidate's scoring needs of it worked out once: the
// keywords lower-cased, joined and ready for matching, the weight set, whether tabs are asked
// for.
struct RankingQuery {
  explicit RankingQuery(const SearchIntent& intent);

  const SearchIntent& intent;
  bool hasKeywords;
  std::string joinedKeywords;  // the keywords as written, joined by single spaces
  // The joined keywords and each keyword as written, ready to be matched against every
  // candidate's name.
  FuzzyMatcher::Prepared matchedJoinedKeywords;
  std::vector<FuzzyMatcher::Prepared> matchedKeywords;
  std::vector<std::string> lowercasedKeywords;
  std::optional<std::string> lowercasedSourceApplication;
  bool isTextLed;       // keywords and no time range: the text-led weights apply
  bool mayNameExactly;  // at least two distinct keywords, without which no name is exact
  bool asksForTabs;
  bool namesNothing;  // typed text without a letter or digit: no candidate can match it
  // The words of the keywords in order, lower-cased: what a file's whole name must read to
  // be named exactly.
  std::vector<std::string> keywordWords;
  std::size_t homeComponentCount;  // path components of the home folder, "/" included
};

}  // namespace mivora
