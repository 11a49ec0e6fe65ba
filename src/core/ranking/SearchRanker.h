#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/FuzzyMatcher.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/model/Url.h"
#include "core/ranking/RankerSemantics.h"
#include "core/ranking/RankingWeights.h"
#include "core/runtime/Date.h"

namespace mivora {

class CandidateText;
struct RankingQuery;

// The lexical ranker: orders the merged candidates of every search. Each candidate is rated
// on five sub-scores (text, time, type, context, usage), combined with the weights, raised by
// bonuses for remembered choices, contextual anchor evidence, an exact name, keyword coverage
// and a requested browser tab; keyword-search candidates without evidence of a match are
// dropped, and each survivor gets its reason tags in metadata "why". Within each section a
// file named exactly by the keywords, then a file whose code declares the searched symbol,
// lead (SectionLeaders). Typed text without a letter or digit keeps only calculations, system
// toggles and shortcuts.
//
// Immutable and without locks: several `rank` calls may run at once on any threads. Only the
// folder and project rules of the type sub-score touch the file system.
class SearchRanker {
 public:
  // The rating of one candidate. `rawScore` orders the list and may exceed 1; `score`, the
  // raw score clamped to 0…1, becomes the candidate's `localScore`.
  struct CandidateScore {
    double score = 0;
    double rawScore = 0;
    double textScore = 0;
    double lexicalScore = 0;  // the text sub-score before the semantic blend and length bonus
    bool anchored = false;    // contextual anchor evidence was found
    std::vector<std::string> reasons;  // in display order
  };

  // Semantic similarity from the shared matcher and the user's setting.
  SearchRanker(RankingWeights weights, RankerSemantics semantics);

  const RankingWeights& weights() const { return weights_; }

  // The retained candidates, best first, each with its new `localScore` and "why".
  // Calculations, system toggles and shortcuts pass through unscored, placed by their own
  // score. The stop token is checked before every candidate; a stopped pass returns the
  // candidates scored so far, ordered as usual (none when it stopped before the first).
  std::vector<SearchCandidate> rank(std::vector<SearchCandidate> candidates,
                                    const SearchIntent& intent, const SearchContext& context,
                                    bool includeSemantic, std::stop_token stop = {}) const;

  // Whether the semantic blend can apply: the setting on, sentence similarity available and
  // at least 3 letters or digits among the keywords.
  bool semanticActive(const SearchIntent& intent) const;

  // Whether the first of a ranked list is a clear winner: its score reaches the confidence
  // threshold and leads the second (0 when alone) by at least the margin.
  static bool isHighConfidence(std::span<const SearchCandidate> candidates,
                               double confidenceThreshold, double marginThreshold);

  // --- sub-scores, each 0…1 ---

  // How well the name and fields match the keywords. Appends reason tags to `reasons` and
  // sets `lexical` to the score before the semantic blend (left alone without keywords).
  double computeTextScore(const SearchCandidate& candidate, const SearchIntent& intent,
                          bool semantic, std::vector<std::string>& reasons, double& lexical) const;
  // How well the date fits the requested time range, or how recent it is.
  double computeTimeScore(const SearchCandidate& candidate, const SearchIntent& intent,
                          const SearchContext& context) const;
  // Whether the candidate is the kind of thing asked for.
  double computeTypeScore(const SearchCandidate& candidate, const SearchIntent& intent) const;
  // Whether it belongs to the requested folder or application, the frontmost application or
  // the active workspace.
  double computeContextScore(const SearchCandidate& candidate, const SearchIntent& intent,
                             const SearchContext& context) const;
  // How often and how lately it was opened.
  double computeUsageScore(const SearchCandidate& candidate, const SearchContext& context) const;

  // The open count halved for every 30 days since the last opening, rounded half away from
  // zero; unchanged below 1 or without a date.
  static std::int64_t recentUseCount(std::int64_t count, std::optional<Date> lastOpened, Date now);
  // The share of keywords found in the name, near it by one edit, or at the start of a word of
  // the folders between the home folder and the item.
  static double nameAndPlaceCoverage(const SearchCandidate& candidate,
                                     std::span<const std::string> keywords);
  // Whether any component of the URL's path ("/" and the last included) is the name,
  // ignoring case.
  static bool isInFolder(const Url& url, std::string_view name);

 private:
  // A calendar row the drop rule would lose only through the words the calendar source reads
  // itself ("next", "upcoming", "meetings"): it stays when the rule keeps it without them.
  bool isRetainedAsCalendarRow(const SearchCandidate& candidate, const SearchIntent& intent,
                               const SearchContext& context) const;
  CandidateScore scoreCandidate(const SearchCandidate& candidate, const RankingQuery& query,
                                const SearchContext& context, bool semantic) const;
  double textScore(const SearchCandidate& candidate, const CandidateText& text,
                   const RankingQuery& query, bool semantic, std::vector<std::string>& reasons,
                   double& lexical) const;
  double semanticBlend(const SearchCandidate& candidate, const RankingQuery& query,
                       double best) const;
  double typeScore(const SearchCandidate& candidate, const RankingQuery& query) const;
  double contextScore(const SearchCandidate& candidate, const CandidateText& text,
                      const RankingQuery& query, const SearchContext& context) const;
  static double coverage(const SearchCandidate& candidate, const CandidateText& text,
                         const RankingQuery& query);
  std::vector<std::string> semanticSet(const std::vector<SearchCandidate>& candidates,
                                       const RankingQuery& query, const SearchContext& context,
                                       std::stop_token stop) const;

  RankingWeights weights_;
  FuzzyMatcher fuzzyMatcher_;
  RankerSemantics semantics_;
};

}  // namespace mivora
