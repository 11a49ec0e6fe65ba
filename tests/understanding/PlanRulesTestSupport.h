#pragma once

#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime/Date.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/AppEntry.h"
#include "core/understanding/analysis/QueryAnalysis.h"
#include "core/understanding/analysis/QueryLexicon.h"

namespace mivora::testing_support {

// The words the rules test, few enough to read at a glance.
inline QueryLexicon rulesLexicon() {
  QueryLexicon lexicon;
  lexicon.functionWords = {"the", "a", "from", "in", "on", "i", "what", "was", "during"};
  lexicon.requestWords = {"show", "find"};
  lexicon.taskVerbs = {{"run", "open"}, {"open", "open"}};
  lexicon.activityWords = {"working"};
  lexicon.codeGrammarWords = {"function", "where"};
  lexicon.openWithMarkers = {"in", "with"};
  lexicon.sourceMarkers = {"from", "on"};
  lexicon.kinds = {{"image", {"image", "photo"}},
                   {"video", {"video", "clip"}},
                   {"moving", {"gif"}}};  // names no file kind
  lexicon.kindWordsKeptAsKeywords = {"photo", "video", "clip", "gif"};
  lexicon.calendarWords = {"meeting", "invite"};
  lexicon.clipboardWords = {"clipboard", "copied"};
  lexicon.windowWords = {"window", "windows"};
  lexicon.terminalWords = {"command", "commands"};
  lexicon.sourceOnlyApps = {"Thunderbird", "Terminal", "Slack"};
  lexicon.appSources = {{"Thunderbird", "mail"}, {"Terminal", "terminal"}, {"Slack", "chat"}};
  lexicon.recentUseWords = {"opened", "used"};
  return lexicon;
}

inline AppEntry plainApp(std::string name, bool isBrowser = false) {
  return AppEntry{.name = std::move(name), .isBrowser = isBrowser};
}

inline const AppEntry kSafari = plainApp("Safari", /*isBrowser=*/true);
inline const AppEntry kChrome = plainApp("Chrome", /*isBrowser=*/true);
inline const AppEntry kThunderbird = plainApp("Thunderbird");
inline const AppEntry kSlack = plainApp("Slack");
inline const AppEntry kZoom = plainApp("Zoom");
inline const AppEntry kNotes = plainApp("Notes");
inline const AppEntry kCode = plainApp("Visual Studio Code");

inline QueryAnalysis::AppMention mention(const AppEntry& entry, std::size_t start, std::size_t end,
                bool isTarget = false, bool isAnchor = false) {
  return QueryAnalysis::AppMention{entry, {start, end}, isTarget, isAnchor};
}

// An analysis whose tokens are the blank-separated words of the query, with the given
// subject words; everything else as the row sets it.
inline QueryAnalysis reading(const std::string& query, std::vector<std::string> subjects = {}) {
  QueryAnalysis analysis;
  analysis.query = query;
  std::istringstream words(query);
  for (std::string word; words >> word;) {
    analysis.tokens.push_back(word);
    analysis.lowerTokens.push_back(text::lowercased(word));
  }
  analysis.subjectWords = std::move(subjects);
  return analysis;
}

inline const DateInterval kYesterday{Date{} + std::chrono::hours(24),
                                   Date{} + std::chrono::hours(48)};

}  // namespace mivora::testing_support
