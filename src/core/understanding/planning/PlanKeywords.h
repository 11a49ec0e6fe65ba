#pragma once

#include <string>
#include <vector>

#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/QueryAnalysis.h"
#include "core/understanding/analysis/QueryLexicon.h"

namespace mivora {

// The last step of the plan rules: the words the sources are to search for. Which of the
// query's words count depends on the route the earlier rules chose: grammar words go for most
// routes, calendar words too for a calendar question, only code and activity grammar for a
// code question, nothing for a system question, and a shell-history question keeps almost
// every token. Words of applications that play no role of their own are added, and the result
// is put into query order.
//
// Stateless; any thread.
struct PlanKeywords {
  PlanKeywords() = delete;

  // Sets `plan.keywords` from the analysis and the plan as the routing rules left it. For an
  // activity question whose only words name a kind that the analyser kept as a keyword
  // ("video"), the kind becomes the plan's file kind instead, and the resource becomes files
  // when it was anything.
  static void apply(MivoraPlan& plan, const QueryAnalysis& analysis,
                    const QueryLexicon& lexicon);

  // The lower-case tokens a mention covers, its range clamped to the token count.
  static std::vector<std::string> mentionTokens(const QueryAnalysis& analysis,
                                                const QueryAnalysis::AppMention& mention);
};

}  // namespace mivora
