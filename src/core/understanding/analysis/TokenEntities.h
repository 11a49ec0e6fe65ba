#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/Date.h"
#include "core/understanding/analysis/AnalysisPass.h"
#include "core/understanding/analysis/AnalyzerWords.h"
#include "core/understanding/temporal/TemporalResolver.h"

// The early stages of an analysis, which look at single tokens: typo correction, the time
// expression, and file names, web sites and code symbols.
namespace mivora::analysis {

// The tokens with each misspelt lexicon word of five letters or more replaced by the one
// lexicon word within one edit; a token with no such word, or several, stays as typed, and so
// does a common English word.
std::vector<std::string> correctTypos(std::vector<std::string> tokens, const AnalyzerWords& words);

// Resolves the time expression of `text` (the query after the "@" filter, before typo
// correction) and gives the role `time` to every token the expression used.
void markTime(AnalysisPass& pass, const TemporalResolver& resolver, std::string_view text,
              Date now);

// Sorts the remaining tokens with a file extension into file names and web sites (by the
// extension), and marks code identifiers as symbols.
void markFileNamesSitesAndSymbols(AnalysisPass& pass);

}  // namespace mivora::analysis
