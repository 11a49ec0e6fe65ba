#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/understanding/analysis/AnalysisPass.h"
#include "core/understanding/analysis/AnalyzerWords.h"

// The stages of an analysis that read the query's structure rather than single words.
namespace mivora::analysis {

// Finds a relation phrase followed by an anchor ("the downloads before the standup", "before
// the meeting what did I download"), records the relation and marks the anchor: its tokens,
// its applications, its clock time, its search words and whether it names an event.
void detectRelation(AnalysisPass& pass);

// Whether the activity or code word at `index` is used grammatically ("what did I edit")
// rather than as a search word. `onlyActivityWords` answers where no rule decides.
bool isGrammatical(const AnalyzerWords& words, std::size_t index,
                   const std::vector<std::string>& tokens, bool onlyActivityWords);

}  // namespace mivora::analysis
