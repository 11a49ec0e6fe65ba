#include "core/understanding/planning/PlanKeywords.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/model/EnumText.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

using Route = MivoraPlan::Route;
using Words = std::vector<std::string>;

bool contains(const Words& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Whether a subject word (in its lower-case form) is left out of the route's keywords.
std::function<bool(const std::string&)> stopTest(Route route, const QueryAnalysis& analysis,
                                                 const QueryLexicon& lexicon) {
  const auto& grammar = analysis.grammarWords;
  switch (route) {
    case Route::system:
      return [](const std::string&) { return false; };
    case Route::code:
      // Only grammar that belongs to code or activity vocabulary goes; "in" or "with" may be
      // part of what is looked for in code.
      return [&](const std::string& word) {
        return grammar.contains(word) &&
               (lexicon.codeGrammarWords.contains(word) || lexicon.activityWords.contains(word));
      };
    case Route::calendar:
      return [&](const std::string& word) {
        return grammar.contains(word) || lexicon.calendarWords.contains(word);
      };
    case Route::clipboard:
      // "clipboard" alone asks for the whole history; the word names the source, not a copy.
      return [&](const std::string& word) {
        return grammar.contains(word) || lexicon.clipboardWords.contains(word);
      };
    case Route::windows:
      // "show my windows" asks for every open window; "the editor window" for the editor's.
      return [&](const std::string& word) {
        return grammar.contains(word) || lexicon.windowWords.contains(word);
      };
    default:
      return [&](const std::string& word) { return grammar.contains(word); };
  }
}

Words subjectKeywords(Route route, const QueryAnalysis& analysis, const QueryLexicon& lexicon) {
  const auto isStopWord = stopTest(route, analysis, lexicon);
  Words keywords;
  for (const std::string& word : analysis.subjectWords) {
    if (!isStopWord(text::lowercased(word))) keywords.push_back(word);
  }
  return keywords;
}

bool hasLetterOrNumber(const std::string& token) {
  const std::u32string points = text::codePoints(token);
  return std::any_of(points.begin(), points.end(),
                     [](char32_t c) { return text::isLetter(c) || text::isNumber(c); });
}

// A shell-history question searches for the command itself, so nearly every token stays;
// only request and terminal vocabulary, the time expression and a leading verb go.
Words terminalKeywords(const QueryAnalysis& analysis, const QueryLexicon& lexicon) {
  Words keywords;
  const std::vector<std::string>& tokens = analysis.lowerTokens;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    const bool vocabulary = lexicon.functionWords.contains(token) ||
                            lexicon.requestWords.contains(token) ||
                            lexicon.terminalWords.contains(token) ||
                            (analysis.time && analysis.time->consumedTokens.contains(token));
    const bool leadingVerb = i == 0 && lexicon.taskVerbs.contains(token);
    if (!vocabulary && !leadingVerb && hasLetterOrNumber(token)) keywords.push_back(token);
  }
  return keywords;
}

// "video I watched yesterday": the analyser kept the ambiguous kind word as a search word;
// standing alone in an activity question it asks for that kind of file.
void turnLoneKindWordIntoKind(MivoraPlan& plan, const QueryLexicon& lexicon) {
  if (plan.fileKind || plan.keywords.empty()) return;
  const bool allKept = std::all_of(plan.keywords.begin(), plan.keywords.end(), [&](const auto& w) {
    return lexicon.kindWordsKeptAsKeywords.contains(text::lowercased(w));
  });
  if (!allKept) return;
  const std::string first = text::lowercased(plan.keywords.front());
  for (const auto& [name, words] : lexicon.kinds) {
    if (!contains(words, first)) continue;
    const auto category = enumFromString<FileCategory>(name);
    if (!category) return;
    plan.fileKind = category;
    if (plan.activityResource == MivoraPlan::ActivityResource::anything)
      plan.activityResource = MivoraPlan::ActivityResource::files;
    plan.keywords.clear();
    return;
  }
}

// "presentations from last month": a word that names a file format and an event alike (the
// analyser keeps it as a search word, so that "during the presentation" stays a meeting) asks
// for that format when the plan searches files, or projects by that word alone ("my
// presentations" names no project).
void turnEventWordIntoFormat(MivoraPlan& plan, const QueryLexicon& lexicon) {
  const bool searchesFiles = plan.route == Route::files || plan.route == Route::any ||
                             (plan.route == Route::projects && plan.keywords.size() == 1);
  if (plan.fileKind || !searchesFiles) return;
  for (auto keyword = plan.keywords.begin(); keyword != plan.keywords.end(); ++keyword) {
    const std::string word = text::lowercased(*keyword);
    if (!lexicon.kindWordsKeptAsKeywords.contains(word) || !lexicon.eventWords.contains(word))
      continue;
    for (const auto& [name, format] : lexicon.fileFormats) {
      const auto category = enumFromString<FileCategory>(format.kind);
      if (!category || !contains(format.words, word)) continue;
      plan.route = Route::files;
      plan.fileKind = category;
      plan.fileExtensions = format.extensions;
      plan.keywords.erase(keyword);
      return;
    }
  }
}

void removeQuantity(MivoraPlan& plan, std::optional<int> quantity) {
  if (!quantity) return;
  const std::string number = std::to_string(*quantity);
  std::erase(plan.keywords, number);
}

bool playsARole(const AppEntry& app, const MivoraPlan& plan, const QueryAnalysis& analysis) {
  if (app.name == plan.sourceApp || app.name == plan.targetApp) return true;
  const std::vector<AppEntry> anchors = analysis.anchorApps();
  return std::find(anchors.begin(), anchors.end(), app) != anchors.end();
}

// Applications named only as context ("notes about zoom") are part of what is looked for.
void appendApplicationWords(MivoraPlan& plan, const QueryAnalysis& analysis) {
  for (const QueryAnalysis::AppMention& mention : analysis.apps) {
    if (mention.isAnchor || playsARole(mention.app, plan, analysis)) continue;
    const Words before = plan.keywords;
    for (std::string& token : PlanKeywords::mentionTokens(analysis, mention)) {
      if (!contains(before, token)) plan.keywords.push_back(std::move(token));
    }
  }
}

void sortIntoQueryOrder(Words& keywords, const std::vector<std::string>& tokens) {
  const auto position = [&](const std::string& keyword) {
    const auto found = std::find(tokens.begin(), tokens.end(), text::lowercased(keyword));
    return static_cast<std::size_t>(found - tokens.begin());  // no token sorts last
  };
  std::vector<std::pair<std::size_t, std::string>> ordered;
  ordered.reserve(keywords.size());
  for (std::string& keyword : keywords) ordered.emplace_back(position(keyword), std::move(keyword));
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  keywords.clear();
  for (auto& entry : ordered) keywords.push_back(std::move(entry.second));
}

// "python script that parses json": the kind words say what the code is about.
void appendCodeKindWords(MivoraPlan& plan, const QueryAnalysis& analysis,
                         const QueryLexicon& lexicon) {
  for (const std::string& word : analysis.kindWords) {
    if (!contains(plan.keywords, word) && !lexicon.codeGrammarWords.contains(word))
      plan.keywords.push_back(word);
  }
}

// "my rust project": a project seldom names its language, but its marker file does
// (Cargo.toml), so the marker's words join the language word.
void appendProjectMarkerWords(MivoraPlan& plan, const QueryLexicon& lexicon) {
  const Words typed = plan.keywords;
  for (const std::string& keyword : typed) {
    const auto markers = lexicon.projectLanguages.find(text::lowercased(keyword));
    if (markers == lexicon.projectLanguages.end()) continue;
    for (const std::string& marker : markers->second) {
      if (!contains(plan.keywords, marker)) plan.keywords.push_back(marker);
    }
  }
}

}  // namespace

std::vector<std::string> PlanKeywords::mentionTokens(const QueryAnalysis& analysis,
                                                     const QueryAnalysis::AppMention& mention) {
  const std::vector<std::string>& tokens = analysis.lowerTokens;
  const std::size_t end = std::min(mention.tokenRange.end, tokens.size());
  const std::size_t start = std::min(mention.tokenRange.start, end);
  return {tokens.begin() + static_cast<std::ptrdiff_t>(start),
          tokens.begin() + static_cast<std::ptrdiff_t>(end)};
}

void PlanKeywords::apply(MivoraPlan& plan, const QueryAnalysis& analysis,
                         const QueryLexicon& lexicon) {
  plan.keywords = plan.route == Route::terminal ? terminalKeywords(analysis, lexicon)
                                                : subjectKeywords(plan.route, analysis, lexicon);
  if (plan.route == Route::activity) {
    turnLoneKindWordIntoKind(plan, lexicon);
    removeQuantity(plan, analysis.quantity);
  }
  turnEventWordIntoFormat(plan, lexicon);
  appendApplicationWords(plan, analysis);
  sortIntoQueryOrder(plan.keywords, analysis.lowerTokens);
  if (plan.route == Route::code) appendCodeKindWords(plan, analysis, lexicon);
  if (plan.route == Route::projects) appendProjectMarkerWords(plan, lexicon);
}

}  // namespace mivora
