#include "core/understanding/analysis/TokenEntities.h"

#include <algorithm>

#include "core/understanding/analysis/CommonWords.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryCharacters.h"
#include "core/understanding/planning/RuleBasedPlanner.h"

namespace mivora::analysis {
namespace {

using namespace query_characters;

constexpr std::size_t kMinCorrectedCharacters = 5;

bool isCorrectable(std::string_view token) {
  const CharacterText characters = charactersOf(token);
  if (characters.size() < kMinCorrectedCharacters) return false;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (!isLetter(characters[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> correctTypos(std::vector<std::string> tokens, const AnalyzerWords& words) {
  const QueryLexicon::WordSet& vocabulary = words.typoVocabulary();
  for (std::string& token : tokens) {
    if (!isCorrectable(token)) continue;
    const std::string lower = lowercased(token);
    if (vocabulary.contains(lower) || CommonWords::isCommon(lower)) continue;
    const QueryLexicon::WordSet candidates = QueryAnalyzer::typoCandidates(lower, vocabulary);
    if (candidates.size() == 1) token = *candidates.begin();
  }
  return tokens;
}

void markTime(AnalysisPass& pass, const TemporalResolver& resolver, std::string_view text,
              Date now) {
  auto match = resolver.resolve(text, now);
  if (!match) return;
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (match->consumedTokens.contains(pass.token(i))) pass.roles[i] = Role::time;
  }
  pass.analysis.time = std::move(match);
}

void markFileNamesSitesAndSymbols(AnalysisPass& pass) {
  QueryAnalysis& analysis = pass.analysis;
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (!pass.isSubject(i)) continue;
    const std::string& lower = pass.token(i);
    const auto extension = QueryAnalyzer::fileExtension(lower);
    if (!extension) {
      if (RuleBasedPlanner::looksLikeIdentifier(analysis.tokens[i])) {
        analysis.symbols.push_back(analysis.tokens[i]);
        pass.roles[i] = Role::symbol;
      }
    } else if (pass.lexicon.webTLDs.contains(*extension)) {
      analysis.sites.push_back(lower);  // a site stays a subject word
    } else {
      analysis.filenames.push_back(lower);
      pass.roles[i] = Role::filename;
    }
  }
}

}  // namespace mivora::analysis
