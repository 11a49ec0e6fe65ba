#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/understanding/analysis/AnalyzerWords.h"
#include "core/understanding/analysis/QueryAnalysis.h"

namespace mivora::analysis {

// What one token is while an analysis runs. Every token starts as `subject`; a stage gives a
// role only to tokens that are still `subject` unless it says otherwise.
enum class Role {
  subject,
  function,
  request,
  task,
  time,
  app,
  browser,
  person,
  symbol,
  filename,
  folder,
  kind,
  relation,
  anchor,
  ordering,
  deixis,
  marker
};

// The working state of one analysis: the record being filled and one role per token. The
// stages read and write it in the order `QueryAnalyzer::analyze` calls them.
struct AnalysisPass {
  AnalysisPass(const AnalyzerWords& words, QueryAnalysis& analysis)
      : words(words),
        lexicon(words.lexicon()),
        analysis(analysis),
        roles(analysis.lowerTokens.size(), Role::subject) {}

  const AnalyzerWords& words;
  const QueryLexicon& lexicon;
  QueryAnalysis& analysis;
  std::vector<Role> roles;

  const std::vector<std::string>& tokens() const { return analysis.lowerTokens; }
  std::size_t size() const { return roles.size(); }
  const std::string& token(std::size_t position) const { return analysis.lowerTokens[position]; }
  bool isSubject(std::size_t position) const { return roles[position] == Role::subject; }

  // Whether every position of [start, end) is still `subject`.
  bool allSubject(std::size_t start, std::size_t end) const {
    for (std::size_t position = start; position < end; ++position) {
      if (!isSubject(position)) return false;
    }
    return true;
  }

  // The token before `position`, or nothing at the start.
  const std::string* previous(std::size_t position) const {
    return position > 0 ? &token(position - 1) : nullptr;
  }
  // The token at `position`, or nothing past the end.
  const std::string* at(std::size_t position) const {
    return position < size() ? &token(position) : nullptr;
  }
};

// Whether `word` is one of the words of a set of the lexicon; nothing is in no set.
template <typename Words>
bool isIn(const std::string* word, const Words& words) {
  return word != nullptr && words.contains(*word);
}

}  // namespace mivora::analysis
