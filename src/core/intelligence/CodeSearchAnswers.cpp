// The plan-driven answers of code search: by symbol (definitions by name, usages by
// identifier) and by concept (a full-text search over the words).
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>

#include "core/intelligence/CodeSearch.h"
#include "core/runtime/Text.h"
#include "core/store/SymbolExtractor.h"
#include "core/understanding/analysis/CodeLanguage.h"
#include "core/understanding/planning/PlannerWords.h"

namespace mivora {
namespace {

constexpr int kConceptHits = 120;
constexpr int kSymbolDefinitions = 20;
// Enough chunks to reach every file of a symbol used all over a large tree.
constexpr int kSymbolHits = 4000;
constexpr std::size_t kShownDefinitions = 8;
constexpr std::size_t kShownDefinitionsWithUsages = 3;
constexpr std::size_t kShownUsageFiles = 40;
constexpr std::size_t kPrefixCoverLength = 4;
constexpr const char* kDefinedIn = "Defined in";
constexpr const char* kDefinitions = "Definitions";
// Words that ask for a definition rather than say what the code is about.
constexpr std::array<std::string_view, 10> kDefinitionWords = {
    "definition", "definitions", "define", "defined", "defines",
    "declaration", "declarations", "declared", "symbol", "symbols"};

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

// A word that only says what kind of code is wanted: a code noun ("function", "class"), a
// usage word ("callers"), a definition word or a language's name.
bool isKindWord(const std::string& keyword) {
  const std::string word = text::lowercased(keyword);
  const PlannerWords& planner = PlannerWords::shared();
  return planner.codeNouns.contains(word) || planner.strongCodeNouns.contains(word) ||
         planner.typeNouns.contains(word) || planner.usage.contains(word) ||
         std::ranges::find(kDefinitionWords, word) != kDefinitionWords.end() ||
         CodeLanguage::named(word).has_value();
}

// The words of the request that say what the code is about: the keywords, else the plan's
// concept, without kind words.
std::vector<std::string> subjectWords(const QueryPlan& plan,
                                      const std::vector<std::string>& keywords) {
  std::vector<std::string> words = keywords;
  std::erase_if(words, isKindWord);
  if (words.empty()) {
    words = splitAtSpaces(plan.conceptText);
    std::erase_if(words, isKindWord);
  }
  return words;
}

bool isIdentifierWord(const std::string& word) {
  return !word.empty() && std::ranges::all_of(word, [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// The one word of the request when the index declares a symbol of that name (ignoring case),
// spelled as declared: "definition of quote" asks for the function quote, not the concept.
std::optional<std::string> knownSymbol(const std::vector<std::string>& words, MivoraStore& store) {
  if (words.size() != 1 || !isIdentifierWord(words.front())) return std::nullopt;
  const std::vector<CodeHit> declared = store.codeDefinitions(words.front(), kSymbolDefinitions);
  if (declared.empty()) return std::nullopt;
  const auto exact = std::ranges::find_if(
      declared, [&](const CodeHit& hit) { return hit.symbol == words.front(); });
  return (exact != declared.end() ? *exact : declared.front()).symbol;
}

// The declarations of the symbol spelled exactly as asked when there are any ("Error" is not
// the method error), else all of them (the name was asked in another case).
std::vector<CodeHit> exactWhereDeclared(std::vector<CodeHit> definitions, const std::string& symbol) {
  const auto exact = [&](const CodeHit& hit) { return hit.symbol == symbol; };
  if (std::ranges::any_of(definitions, exact)) std::erase_if(definitions, std::not_fn(exact));
  return definitions;
}

// The spellings the symbol's uses are matched by, as written: its definitions' names that equal
// it ignoring case, or the symbol itself when it has none.
std::vector<std::string> spellings(const std::string& symbol, const std::vector<CodeHit>& definitions) {
  std::vector<std::string> names;
  const std::string folded = text::lowercased(symbol);
  for (const CodeHit& definition : definitions) {
    if (!definition.symbol || text::lowercased(*definition.symbol) != folded) continue;
    if (std::ranges::find(names, *definition.symbol) == names.end()) names.push_back(*definition.symbol);
  }
  if (names.empty()) names.push_back(symbol);
  return names;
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
  if (auto symbol = knownSymbol(subjectWords(plan, keywords), store)) {
    return symbolAnswer(*symbol, plan, store);
  }
  return conceptAnswer(plan, keywords, store);
}

std::optional<CodeSearch::Answer> CodeSearch::conceptAnswer(const QueryPlan& plan,
                                                            const std::vector<std::string>& keywords,
                                                            MivoraStore& store) {
  const std::vector<std::string> terms = searchTerms(subjectWords(plan, keywords));
  if (terms.empty()) return std::nullopt;
  std::vector<CodeHit> hits = store.codeMatches(expression(terms, true), plan.language, kConceptHits);
  // The words a line must hold to count: the terms, and the related terms once they widened
  // the search.
  std::vector<std::string> needles = terms;
  if (hits.empty()) {
    for (std::string& related : searchTerms(plan.relatedTerms)) needles.push_back(std::move(related));
    hits = store.codeMatches(expression(needles, false), plan.language, kConceptHits);
    if (hits.empty()) return std::nullopt;
  }

  const std::size_t definitionLimit =
      plan.wantsUsages ? kShownDefinitionsWithUsages : kShownDefinitions;
  std::vector<CodeHit> definitions;
  for (const CodeHit& hit : hits) {
    if (definitions.size() == definitionLimit) break;
    if (isConceptDefinition(hit, terms)) definitions.push_back(hit);
  }
  std::vector<FileUse> uses = groupByFile(hits, needles, {.caseSensitive = false, .wholeWord = false});
  // A file counts only where a line of it holds the words, and its row shows that line.
  std::erase_if(uses, [](const FileUse& use) { return use.places.empty(); });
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
  const std::vector<CodeHit> definitions = exactWhereDeclared(
      store.codeDefinitions(symbol, kSymbolDefinitions), symbol);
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
  std::vector<FileUse> uses = usesInFiles(hits, spellings(symbol, definitions));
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
