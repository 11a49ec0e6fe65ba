// The plan-driven answers of code search: by symbol (definitions by name, usages by
// identifier) and by concept (a full-text search over the words).
#include <algorithm>
#include <set>

#include "core/intelligence/CodeSearch.h"
#include "core/runtime/Text.h"
#include "core/store/SymbolExtractor.h"

namespace mivora {
namespace {

constexpr int kConceptHits = 120;
constexpr int kSymbolDefinitions = 20;
constexpr int kSymbolHits = 200;
constexpr std::size_t kShownDefinitions = 8;
constexpr std::size_t kShownDefinitionsWithUsages = 3;
constexpr std::size_t kShownUsageFiles = 40;
constexpr std::size_t kPrefixCoverLength = 4;
constexpr const char* kDefinedIn = "Defined in";
constexpr const char* kDefinitions = "Definitions";

std::string counted(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string usedInSection(std::size_t files, const std::string& name) {
  return "Used in " + counted(files, "file") + " \u00B7 " + name;
}

std::size_t characterCount(std::string_view utf8) { return text::codePoints(utf8).size(); }

// A word covers a term when equal, or when both have 4+ characters and one begins with the other.
bool covers(const std::string& word, const std::string& term) {
  if (word == term) return true;
  if (characterCount(word) < kPrefixCoverLength || characterCount(term) < kPrefixCoverLength) {
    return false;
  }
  return word.starts_with(term) || term.starts_with(word);
}

bool isConceptDefinition(const CodeHit& hit, const std::vector<std::string>& terms) {
  if (!hit.symbol || hit.kind == CodeChunk::Kind::imports) return false;
  const std::vector<std::string> words = SymbolExtractor::words(*hit.symbol);
  return std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& word) { return covers(word, term); });
  });
}

std::vector<std::string> splitAtSpaces(const std::string& textIn) {
  std::vector<std::string> pieces;
  std::string current;
  for (const char c : textIn) {
    if (c == ' ') {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

void appendDefinitions(std::vector<SearchCandidate>& rows, const std::vector<CodeHit>& hits,
                       std::size_t count, const std::string& section) {
  for (std::size_t i = 0; i < std::min(count, hits.size()); ++i) {
    rows.push_back(CodeSearch::definitionCandidate(hits[i], static_cast<int>(i), section));
  }
}

void appendUsages(std::vector<SearchCandidate>& rows, const std::vector<CodeSearch::FileUse>& uses,
                  const std::string& name) {
  const std::string section = usedInSection(uses.size(), name);
  for (std::size_t i = 0; i < std::min(kShownUsageFiles, uses.size()); ++i) {
    rows.push_back(CodeSearch::usageCandidate(uses[i], name, static_cast<int>(i), section));
  }
}

}  // namespace

std::optional<CodeSearch::Answer> CodeSearch::answer(const QueryPlan& plan,
                                                     const std::vector<std::string>& keywords,
                                                     MivoraStore& store) {
  if (plan.symbol) return symbolAnswer(*plan.symbol, plan, store);
  return conceptAnswer(plan, keywords, store);
}

std::optional<CodeSearch::Answer> CodeSearch::conceptAnswer(const QueryPlan& plan,
                                                            const std::vector<std::string>& keywords,
                                                            MivoraStore& store) {
  const std::vector<std::string> terms =
      searchTerms(keywords.empty() ? splitAtSpaces(plan.conceptText) : keywords);
  if (terms.empty()) return std::nullopt;
  std::vector<CodeHit> hits = store.codeMatches(expression(terms, true), plan.language, kConceptHits);
  if (hits.empty()) {
    std::vector<std::string> widened = terms;
    for (std::string& related : searchTerms(plan.relatedTerms)) widened.push_back(std::move(related));
    hits = store.codeMatches(expression(widened, false), plan.language, kConceptHits);
    if (hits.empty()) return std::nullopt;
  }

  const std::size_t definitionLimit =
      plan.wantsUsages ? kShownDefinitionsWithUsages : kShownDefinitions;
  std::vector<CodeHit> definitions;
  for (const CodeHit& hit : hits) {
    if (definitions.size() == definitionLimit) break;
    if (isConceptDefinition(hit, terms)) definitions.push_back(hit);
  }
  std::vector<FileUse> uses = groupByFile(hits, terms, {.caseSensitive = false, .wholeWord = false});
  if (!plan.wantsUsages) {
    std::erase_if(uses, [&](const FileUse& use) {
      return std::any_of(definitions.begin(), definitions.end(),
                         [&](const CodeHit& definition) { return definition.path == use.path; });
    });
  }

  const std::string name = text::joined(terms, " ");
  Answer answer;
  appendDefinitions(answer.candidates, definitions, definitions.size(), kDefinedIn);
  appendUsages(answer.candidates, uses, name);
  answer.summary = uses.empty() ? counted(definitions.size(), "matching definition")
                                : name + " appears in " + counted(uses.size(), "file");
  return answer;
}

std::optional<CodeSearch::Answer> CodeSearch::symbolAnswer(const std::string& symbol,
                                                           const QueryPlan& plan,
                                                           MivoraStore& store) {
  const std::vector<CodeHit> definitions = store.codeDefinitions(symbol, kSymbolDefinitions);
  if (!plan.wantsUsages && !definitions.empty()) {
    Answer answer;
    appendDefinitions(answer.candidates, definitions, kShownDefinitions, kDefinitions);
    answer.summary = counted(definitions.size(), "definition") + " of " + symbol;
    return answer;
  }

  std::string needle;
  for (const char c : text::lowercased(symbol)) {
    if (c != '"') needle += c;
  }
  const std::vector<CodeHit> hits =
      store.codeMatches("identifiers : \"" + needle + "\"", plan.language, kSymbolHits);
  std::vector<FileUse> uses = groupByFile(hits, {symbol}, {.caseSensitive = false, .wholeWord = true});
  std::set<std::pair<std::string, int>> definitionLines;
  for (const CodeHit& definition : definitions) {
    definitionLines.emplace(definition.path, definition.startLine);
  }
  for (FileUse& use : uses) {
    std::erase_if(use.places, [&](const Place& place) {
      return definitionLines.contains({use.path, place.line});
    });
  }
  std::erase_if(uses, [](const FileUse& use) { return use.places.empty(); });
  if (definitions.empty() && uses.empty()) return std::nullopt;

  Answer answer;
  appendDefinitions(answer.candidates, definitions, kShownDefinitions, kDefinedIn);
  appendUsages(answer.candidates, uses, symbol);
  answer.summary = uses.empty() ? symbol + " isn\u2019t used anywhere I can see"
                                : symbol + " is used in " + counted(uses.size(), "file");
  return answer;
}

}  // namespace mivora
