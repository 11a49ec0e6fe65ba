#pragma once

#include <string_view>

namespace mivora {

// The rule-based planner of code and mail requests. So far it offers the identifier test that
// the query analyser marks code symbols with.
struct RuleBasedPlanner {
  // Whether a token reads as a code identifier: "getUserName", "parse_date", "render()",
  // "UserAccountStore" (a capital first and three humps). Brackets at either end are ignored; the
  // rest must be at least 5 characters of letters, digits and "_", beginning with a letter.
  // Plain words ("Report", "hello") and two-hump names ("JavaScript") are no identifiers.
  static bool looksLikeIdentifier(std::string_view token);
};

}  // namespace mivora
