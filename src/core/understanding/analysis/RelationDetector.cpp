#include "core/understanding/analysis/RelationDetector.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryCharacters.h"

namespace mivora::analysis {
namespace {

using query_characters::characterCount;

// An auxiliary right after the phrase ("before was") means the phrase is no relation.
constexpr std::array<std::string_view, 10> kAuxiliaries = {"did", "do",  "does", "was", "were",
                                                           "is",  "are", "will", "can", "should"};
// A relation that opens the query ends its anchor at the question that follows.
constexpr std::array<std::string_view, 10> kQuestionWords = {
    "what", "which", "where", "show", "list", "give", "find", "then", "who", "how"};
constexpr std::array<std::string_view, 28> kGrammarCues = {
    "i",     "we",   "me",   "you", "i'm",  "im",    "did", "do",   "does",  "was",
    "were",  "have", "had",  "has", "am",   "is",    "are", "that", "which", "who",
    "where", "what", "when", "to",  "been", "being", "get", "got"};

// Event words that fit any event: they flag an event without naming which.
constexpr std::array<std::string_view, 10> kGenericEventWords = {
    "meeting", "meetings", "call", "calls", "event", "events", "appointment", "appointments",
    "session", "sessions"};

constexpr std::size_t kMinLeadingGerundCharacters = 5;
constexpr std::size_t kMinAnchorTermCharacters = 2;
constexpr std::size_t kGrammarCueReach = 2;

template <std::size_t N>
bool isOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

struct RelationMatch {
  std::size_t start;  // the relation phrase's first position
  std::size_t end;    // the first anchor position
  MivoraPlan::Relation relation;
};

bool phraseAt(const AnalysisPass& pass, std::size_t start, const std::vector<std::string>& words) {
  return start + words.size() <= pass.size() &&
         std::equal(words.begin(), words.end(),
                    pass.tokens().begin() + static_cast<std::ptrdiff_t>(start));
}

// The first relation phrase, by position and then by length, that is followed by an anchor.
// Nothing when a phrase ends the query: no later phrase is tried then.
std::optional<RelationMatch> findRelation(const AnalysisPass& pass) {
  for (std::size_t start = 0; start < pass.size(); ++start) {
    if (!pass.isSubject(start)) continue;
    for (const AnalyzerWords::RelationPhrase& phrase : pass.words.relationPhrases()) {
      if (!phraseAt(pass, start, phrase.words)) continue;
      const std::size_t anchor = start + phrase.words.size();
      if (anchor == pass.size()) return std::nullopt;
      if (isOneOf(pass.token(anchor), kAuxiliaries)) continue;
      return RelationMatch{start, anchor, phrase.relation};
    }
  }
  return std::nullopt;
}

std::size_t anchorEnd(const AnalysisPass& pass, const RelationMatch& match) {
  if (match.start > 0) return pass.size();
  for (std::size_t i = match.end; i < pass.size(); ++i) {
    if (isOneOf(pass.token(i), kQuestionWords)) return i;
  }
  return pass.size();
}

void markAnchorApps(QueryAnalysis& analysis, std::size_t start, std::size_t end) {
  for (QueryAnalysis::AppMention& mention : analysis.apps) {
    const std::size_t first = mention.tokenRange.start;
    if (first >= start && first < end && !mention.isTarget) mention.isAnchor = true;
  }
}

// A clock time said only inside the anchor ("around 3pm") is the anchor's time, not a range
// to search.
void takeAnchorClock(AnalysisPass& pass, std::size_t start, std::size_t end) {
  QueryAnalysis& analysis = pass.analysis;
  if (!analysis.time || !analysis.time->clockHour) return;
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (pass.roles[i] == Role::time && (i < start || i >= end)) return;
  }
  analysis.anchorClock =
      QueryAnalysis::Clock{*analysis.time->clockHour, analysis.time->clockMinute.value_or(0)};
  analysis.time.reset();
}

bool endsWithIng(std::string_view token) {
  return characterCount(token) >= kMinLeadingGerundCharacters && token.ends_with("ing");
}

void appendNew(std::vector<std::string>& words, std::vector<std::string> pieces) {
  for (std::string& piece : pieces) {
    if (std::find(words.begin(), words.end(), piece) == words.end())
      words.push_back(std::move(piece));
  }
}

// The anchor's search words. Event words flag the anchor, and those that name a kind of event
// ("retro", "standup") are the words its title must hold; a leading gerund is skipped, so
// "after watching the video" anchors on "video".
void collectAnchorWords(AnalysisPass& pass, std::size_t start, std::size_t end) {
  const QueryLexicon& lexicon = pass.lexicon;
  QueryAnalysis& analysis = pass.analysis;
  bool leading = true;
  for (std::size_t j = start; j < end; ++j) {
    if (!pass.isSubject(j)) continue;
    pass.roles[j] = Role::anchor;
    const std::string& token = pass.token(j);
    const bool functionWord = pass.words.isFunctionWord(token);
    if (lexicon.eventWords.contains(token)) {
      analysis.anchorHasEvent = true;
      if (!isOneOf(token, kGenericEventWords)) {
        appendNew(analysis.anchorEventTerms, QueryAnalyzer::searchPieces(token));
      }
      if (!functionWord) leading = false;
    } else if (leading && endsWithIng(token)) {
      leading = functionWord;
    } else if (functionWord) {
      continue;
    } else if (lexicon.activityWords.contains(token) || lexicon.requestWords.contains(token) ||
               lexicon.taskVerbs.contains(token) ||
               characterCount(token) < kMinAnchorTermCharacters) {
      leading = false;
    } else {
      appendNew(analysis.anchorTerms, QueryAnalyzer::searchPieces(token));
      leading = false;
    }
  }
}

}  // namespace

void detectRelation(AnalysisPass& pass) {
  const auto match = findRelation(pass);
  if (!match) return;
  const std::size_t end = anchorEnd(pass, *match);
  if (end == match->end) return;
  pass.analysis.relation = match->relation;
  std::fill(pass.roles.begin() + static_cast<std::ptrdiff_t>(match->start),
            pass.roles.begin() + static_cast<std::ptrdiff_t>(match->end), Role::relation);
  markAnchorApps(pass.analysis, match->end, end);
  takeAnchorClock(pass, match->end, end);
  collectAnchorWords(pass, match->end, end);
}

bool isGrammatical(const AnalyzerWords& words, std::size_t index,
                   const std::vector<std::string>& tokens, bool onlyActivityWords) {
  const QueryLexicon& lexicon = words.lexicon();
  const std::string& word = tokens[index];
  if (lexicon.kindContextWords.contains(word)) return true;
  if (index >= 2 && lexicon.taskVerbs.contains(word)) return true;
  const bool codeWord = lexicon.codeGrammarWords.contains(word);
  if (!codeWord && !lexicon.activityWords.contains(word)) return false;
  for (std::size_t back = 1; back <= kGrammarCueReach && back <= index; ++back) {
    if (isOneOf(tokens[index - back], kGrammarCues)) return true;
  }
  if (index == 0) return onlyActivityWords;
  const std::string& previous = tokens[index - 1];
  if (codeWord && (lexicon.genericFileWords.contains(previous) || words.isKindWord(previous))) {
    return true;
  }
  return onlyActivityWords;
}

}  // namespace mivora::analysis
