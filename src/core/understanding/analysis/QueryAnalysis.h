#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/model/FileCategory.h"
#include "core/model/ResourceType.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/AppEntry.h"
#include "core/understanding/temporal/TemporalMatch.h"

namespace mivora {

// The token-level reading of one typed query: its tokens, the entities it names, the task
// verb, a relation to an anchor event, the "@" filter, flags, the words that say what is
// looked for, and the delexicalised text the intent router classifies. Made by
// `QueryAnalyzer::analyze`; plain data, copied freely between threads.
struct QueryAnalysis {
  // Half-open range [start, end) of token positions.
  struct TokenRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const TokenRange&, const TokenRange&) = default;
  };

  // One application named in the query.
  struct AppMention {
    AppEntry app;
    TokenRange tokenRange;
    bool isTarget = false;  // the application to open something with
    bool isAnchor = false;  // the application names the anchor of a relation
    friend bool operator==(const AppMention&, const AppMention&) = default;
  };

  // A clock time named inside the anchor phrase ("around 3pm").
  struct Clock {
    int hour = 0;
    int minute = 0;
    friend bool operator==(const Clock&, const Clock&) = default;
  };

  std::string query;                     // as passed in, before any normalisation
  std::vector<std::string> tokens;       // after typo correction, letter case as typed
  std::vector<std::string> lowerTokens;  // `tokens` lower-cased; stages work on these positions
  std::string delexicalized;             // entity tokens replaced by placeholders ("from PERSON")
  std::optional<TemporalMatch> time;     // cleared again when it is the anchor's clock time
  bool timeIsAhead = false;  // `time` begins after the moment the query was read at
  std::vector<AppMention> apps;          // in order of discovery
  std::vector<std::string> people;       // catalog names lower-cased; repeats possible
  std::vector<std::string> symbols;      // code identifiers, letter case as typed
  std::vector<std::string> filenames;    // lower-cased tokens with a non-web extension
  std::vector<std::string> sites;        // lower-cased tokens whose extension is a web domain
  std::optional<std::string> folder;     // a standard folder name such as "Downloads"
  std::optional<FileCategory> fileKind;
  std::optional<MivoraPlan::Task> task;
  std::optional<MivoraPlan::Relation> relation;
  std::vector<std::string> anchorTerms;  // search words of the anchor phrase
  bool hasWebWords = false;
  MivoraPlan::Ordering ordering = MivoraPlan::Ordering::relevance;
  bool deixis = false;  // a pointing word before a kind word ("this pdf")
  std::optional<ResourceType> explicitFilter;
  std::vector<std::string> subjectWords;  // no repeats, except code identifiers
  std::set<std::string> grammarWords;     // subject words used grammatically
  std::vector<std::string> kindWords;     // tokens that named a kind, in token order
  std::vector<std::string>
      extraAppWords;  // kept for the plan's shape; the analysis leaves it empty
  bool anchorHasEvent = false;
  // The words of the anchor that name one kind of event ("retro" in "during the retro"), which
  // the event's title must hold; generic ones ("meeting", "call") name none.
  std::vector<std::string> anchorEventTerms;
  std::optional<Clock> anchorClock;
  bool mentionsOwnPerception = false;  // "I saw", "I was reading"
  std::optional<int> quantity;         // 1…200
  bool mentionsClipboard = false;
  bool mentionsTabs = false;

  // The application of the first target mention.
  std::optional<AppEntry> targetApp() const;
  // The application of the first mention that is neither target nor anchor.
  std::optional<AppEntry> sourceApp() const;
  // The applications of the anchor mentions, in mention order.
  std::vector<AppEntry> anchorApps() const;

  friend bool operator==(const QueryAnalysis&, const QueryAnalysis&) = default;
};

}  // namespace mivora
