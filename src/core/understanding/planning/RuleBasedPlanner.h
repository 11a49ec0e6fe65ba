#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/understanding/planning/QueryPlan.h"

namespace mivora {

// Reads a request aimed at code, mail or messages into a `QueryPlan` with fixed word lists and
// a few character patterns. No learning and no model: the same text always gives the same
// plan, cheaply enough for every search. A plain value; any thread.
struct RuleBasedPlanner {
  // Full names of known correspondents, most frequent first when they come from the mail index.
  std::vector<std::string> knownPeople;

  // The plan of the query. A given source becomes the plan's source; without one the rules
  // choose. A query without words gives the default plan, whatever the source.
  QueryPlan plan(std::string_view query,
                 std::optional<QueryPlan::Source> source = std::nullopt) const;

  // The query's words, case kept: letters, digits and "_'-.#+$" make words ("main.rs", "c#",
  // "parse_json"); leading and trailing ".", "-" and "'" are stripped ("(.net)" gives "net").
  static std::vector<std::string> words(std::string_view text);

  // Whether a token reads as a code identifier: "getUserName", "parse_date", "render()",
  // "UserAccountStore" (a capital first and three humps). Brackets at either end are ignored; the
  // rest must be at least 5 characters of letters, digits and "_", beginning with a letter.
  // Plain words ("Report", "hello") and two-hump names ("JavaScript") are no identifiers.
  static bool looksLikeIdentifier(std::string_view token);

 private:
  // The people a query names: known full names it contains, then names after person markers
  // ("from", "by", "between me and" …), in order of first mention, without repeats.
  std::vector<std::string> people(const std::vector<std::string>& typedWords,
                                  const std::vector<std::string>& lowerWords) const;
};

}  // namespace mivora
