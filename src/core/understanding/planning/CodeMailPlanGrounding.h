#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/understanding/planning/QueryPlan.h"

namespace mivora::codemail {

// Merges an on-device model's proposal for a code or mail query into the rule plan, keeping
// only what the typed query bears out: people named in it, a concept made of its words, the
// usages switch when it asks where something is used, and plausible code vocabulary. Pure
// functions; any thread.
struct PlanGrounding {
  using WordSet = std::unordered_set<std::string>;

  // Words that never count as code vocabulary ("get", "handler", "data", …).
  static const std::unordered_set<std::string_view>& genericTerms();

  // The lower-cased words of the text as the rule planner splits them.
  static WordSet queryWords(std::string_view query);

  // Every word of the term is a query word, or (4+ characters) a prefix of one, or (both 4+
  // characters) starts with one. A term without words is not grounded.
  static bool isGrounded(std::string_view term, const WordSet& queryWords);

  // The rule plan with the proposal's people (mail, messages, conversations) or concept,
  // usages switch and related terms (code) taken where grounded; every other field is the rule
  // plan's. Without a proposal, the rule plan.
  static QueryPlan merge(const QueryPlan& rules, const std::optional<QueryPlan>& model,
                         std::string_view query);
};

}  // namespace mivora::codemail
