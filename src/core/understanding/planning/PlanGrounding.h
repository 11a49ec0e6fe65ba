#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/AppEntry.h"
#include "core/understanding/analysis/QueryAnalysis.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/planning/PlanProposal.h"

namespace mivora {

// Turns a language model's route proposal into a plan. The model may name things the query
// never said, so only the texts found in the query are used: they are merged into the query's
// own analysis, piece by piece, and the plan is built from that analysis by the rule engine
// with the proposal's route as the prediction. Nothing fails: a piece that cannot be grounded
// or resolved is ignored and the others still count.
//
// Stateless; any thread. It asks the analyser's application catalog once per call.
struct PlanGrounding {
  PlanGrounding() = delete;

  // The planner name of a plan built from a model proposal.
  static constexpr std::string_view kModelPlanner = "model";
  // Longer texts are ignored even when the query contains them (characters as the user sees
  // them, after trimming).
  static constexpr std::size_t kLongestGroundedText = 200;
  // The proposal's route goes to the rule engine as a prediction of this probability, alone,
  // and with no minimum confidence, so it is neither demoted nor given a runner-up.
  static constexpr double kProposalProbability = 0.9;
  static constexpr double kProposalMinimumConfidence = 0.0;

  // The plan of `query` at `now` with the grounded pieces of `proposal`; its planner name is
  // "model".
  static MivoraPlan grounded(const PlanProposal& proposal, std::string_view query, Date now,
                             const QueryAnalyzer& analyzer);

  // The analyser's analysis of `query` at `now` with the grounded pieces of `proposal` merged
  // in: the open-with application becomes the first mention, marked as target (an empty
  // open-with text instead clears every mention's target and anchor marks); a source
  // application not yet mentioned is appended unmarked; a time phrase that resolves replaces
  // the time; an anchor with words other than function and activity words replaces the
  // anchor terms, sets the relation to during when there is none and leaves the subject
  // words; a subject keeps only the subject words it names, unless it names none of them.
  static QueryAnalysis groundedAnalysis(const PlanProposal& proposal, std::string_view query,
                                        Date now, const QueryAnalyzer& analyzer);

  // The text trimmed of white space and line breaks, when what is left is not empty, has at
  // most `kLongestGroundedText` characters and occurs in the query, letter case and
  // diacritics aside ("cafe" is found in "Café hours"); nothing otherwise.
  static std::optional<std::string> groundedText(std::string_view text, std::string_view query);

  // The first application in catalog order with an alias equal to the lower-cased name, or,
  // failing that, whose lower-cased name equals it (both tested entry by entry); nothing for
  // no name or no match.
  static std::optional<AppEntry> app(const std::optional<std::string>& name,
                                     const std::vector<AppEntry>& apps);
};

}  // namespace mivora
