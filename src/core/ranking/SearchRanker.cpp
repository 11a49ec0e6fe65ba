#include "core/ranking/SearchRanker.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"
#include "core/model/QueryMemory.h"
#include "core/model/SourceMetadataKeys.h"
#include "core/ranking/AnchorEvidence.h"
#include "core/ranking/CandidateText.h"
#include "core/ranking/IntentFilter.h"
#include "core/ranking/RankingQuery.h"
#include "core/ranking/RankingText.h"
#include "core/ranking/SectionLeaders.h"
#include "core/ranking/WebSearchFallback.h"
#include "core/runtime/Text.h"
#include "core/understanding/analysis/QueryLexicon.h"
#include "core/understanding/temporal/TemporalLexicon.h"

namespace mivora {
namespace {

// Bonuses on top of the weighted sum.
constexpr double kPickedBeforeFrom = 0.25;  // affinity from which the choice is named a reason
constexpr double kAnchorEvidenceBonus = 0.08;
constexpr std::int64_t kFrequentAbove = 4;  // opens
constexpr double kExactNameBonus = 0.08;
constexpr double kCoverageBonus = 0.06;  // times the covered share of keywords
constexpr double kRequestedTabBonus = 0.2;
constexpr std::string_view kTabIdPrefix = "tab::";

// Keep-or-drop in a keyword search.
constexpr double kMinimumTextScore = 0.1;
constexpr double kMinimumAppLexicalScore = 0.1;
constexpr double kAppTextScoreWithoutLexical = 0.6375;

// Only the best candidates of a first pass without meaning get the costly semantic blend.
constexpr std::size_t kSemanticPoolSize = 40;
constexpr std::size_t kMinimumSemanticCharacters = 3;  // letters or digits among the keywords

// In a switch request, a row whose text score reaches this answers the words.
constexpr double kSwitchAnswerTextScore = 0.5;

// Newest first reorders only the candidates within this much of the first one's score.
constexpr double kNewestFirstBand = 0.1;

// Score thresholds are decimal figures; sums of binary fractions land a hair either side of
// them (1.0 − 0.8 is just below 0.2), and a hair must not decide.
constexpr double kScoreTolerance = 1e-9;

bool passesThrough(SearchCandidateType type) {
  return type == SearchCandidateType::calculation || type == SearchCandidateType::systemToggle ||
         type == SearchCandidateType::shortcut;
}

double affinityOf(const SearchCandidate& candidate, const SearchContext& context) {
  const auto entry = context.queryAffinity.find(candidate.id());
  return entry == context.queryAffinity.end() ? 0 : entry->second;
}

std::int64_t usageCountOf(const SearchCandidate& candidate, const SearchContext& context) {
  const auto entry = context.usageCounts.find(candidate.id());
  return entry == context.usageCounts.end() ? 0 : entry->second;
}

double weightedSum(double text, double time, double type, double contextScore, double usage,
                   const RankingWeights& weights) {
  return text * weights.textWeight + time * weights.timeWeight + type * weights.typeWeight +
         contextScore * weights.contextWeight + usage * weights.usageWeight;
}

bool isBrowserTab(const SearchCandidate& candidate) {
  return MetadataValue::isFlagSet(candidate.metadataValue(std::string(MetadataKey::browserTab))) ||
         candidate.id().starts_with(kTabIdPrefix);
}

bool isRequestedTab(const SearchCandidate& candidate, const RankingQuery& query) {
  if (!query.asksForTabs || !isBrowserTab(candidate)) return false;
  const auto& application = query.intent.sourceApplication;
  return !application ||
         RankingText::equalIgnoringCase(CandidateText::applicationName(candidate), *application);
}

bool hasContentEvidence(const SearchCandidate& candidate) {
  const auto text = candidate.metadataValue(std::string(MetadataKey::contentMatchScore));
  const auto score = text ? MetadataValue::parseReal(*text) : std::nullopt;
  return score && *score > 0;
}

// An application other than the one the query names ("vim" names Vim): without keywords
// nothing else speaks for it, and listing every installed application is no answer.
bool isOtherApplication(const SearchCandidate& candidate, const RankingQuery& query) {
  const auto& wanted = query.lowercasedSourceApplication;
  if (candidate.type() != SearchCandidateType::application || !wanted) return false;
  const auto names = [&wanted](const std::string& text) {
    return RankingText::contains(RankingText::lowercased(text), *wanted);
  };
  return !names(candidate.title()) && !names(candidate.appBundleIdentifier().value_or(""));
}

// A dated request without words ("yesterday") asks what there is from that time. An
// application carries no date of its own: unless one of its dates, or the last time it was
// opened from here, lies in the range, it is no answer, and listing every installed
// application for it would dress unrelated rows as matches.
bool isApplicationFromOutsideTheRange(const SearchCandidate& candidate, const RankingQuery& query,
                                      const SearchContext& context) {
  const std::optional<DateInterval>& range = query.intent.timeRange;
  if (!range || candidate.type() != SearchCandidateType::application) return false;
  std::optional<Date> lastOpened;
  if (const auto found = context.usageLastOpened.find(candidate.id());
      found != context.usageLastOpened.end()) {
    lastOpened = found->second;
  }
  const std::optional<Date> dates[] = {candidate.modifiedAt(), candidate.createdAt(),
                                       candidate.lastOpenedAt(), lastOpened};
  return std::ranges::none_of(
      dates, [&](const std::optional<Date>& date) { return date && range->contains(*date); });
}

bool isRetained(const SearchCandidate& candidate, const SearchRanker::CandidateScore& score,
                const RankingQuery& query, const SearchContext& context) {
  if (query.namesNothing) return false;
  if (!query.hasKeywords) {
    // "show my windows" lists the open windows, not every application that could open one.
    if (candidate.type() == SearchCandidateType::application && !query.intent.sourceApplication &&
        query.intent.resourceType == ResourceType::window()) {
      return false;
    }
    if (isApplicationFromOutsideTheRange(candidate, query, context) &&
        affinityOf(candidate, context) == 0) {
      return false;
    }
    return !isOtherApplication(candidate, query);
  }
  if (hasContentEvidence(candidate) || affinityOf(candidate, context) != 0 || score.anchored) {
    return true;
  }
  if (candidate.type() == SearchCandidateType::application) {
    return score.lexicalScore >= kMinimumAppLexicalScore ||
           score.textScore >= kAppTextScoreWithoutLexical;
  }
  return score.textScore >= kMinimumTextScore;
}

// The words the calendar source reads itself rather than looks for in an event ("next",
// "upcoming", "meetings", "calendar", "appointment"): the source has chosen its events by
// them, so they say nothing against a calendar row.
bool isCalendarSourceWord(const std::string& lowered) {
  const QueryLexicon& lexicon = QueryLexicon::shared();
  if (lexicon.calendarWords.contains(lowered) || lexicon.eventWords.contains(lowered)) return true;
  const auto& nextWords = TemporalLexicon::shared().nextWords;
  return nextWords && std::ranges::find(*nextWords, lowered) != nextWords->end();
}

// The intent without the calendar source's own words among its keywords; nothing when it has
// none of them.
std::optional<SearchIntent> withoutCalendarSourceWords(const SearchIntent& intent) {
  std::vector<std::string> kept;
  for (const std::string& keyword : intent.keywords) {
    if (!isCalendarSourceWord(text::lowercased(keyword))) kept.push_back(keyword);
  }
  if (kept.size() == intent.keywords.size()) return std::nullopt;
  SearchIntent reduced = intent;
  reduced.keywords = std::move(kept);
  return reduced;
}

void insertAtFront(std::vector<std::string>& reasons, std::string_view tag) {
  reasons.insert(reasons.begin(), std::string(tag));
}

// Where a row stands in a switch request ("switch to the terminal window"): an open window or
// a running application that answers the words comes before a row that would start a program
// anew, and that before the rows that hardly answer. Lower goes first.
enum class SwitchStanding { answers, startsAnew, weak };

SwitchStanding switchStanding(const SearchCandidate& candidate, double textScore) {
  if (candidate.type() == SearchCandidateType::application &&
      candidate.metadataValue(std::string(MetadataKey::isRunning)) == "false") {
    return SwitchStanding::startsAnew;
  }
  return textScore >= kSwitchAnswerTextScore ? SwitchStanding::answers : SwitchStanding::weak;
}

Date sortingDate(const SearchCandidate& candidate) {
  if (candidate.modifiedAt()) return *candidate.modifiedAt();
  if (candidate.createdAt()) return *candidate.createdAt();
  if (candidate.lastOpenedAt()) return *candidate.lastOpenedAt();
  return kDistantPast;
}

// Within the leading band of scores close to the first, the newest comes first.
void orderBandNewestFirst(std::vector<SearchCandidate>& ranked) {
  if (ranked.empty()) return;
  const double floor = ranked.front().localScore() - kNewestFirstBand - kScoreTolerance;
  const auto bandEnd = std::ranges::find_if(
      ranked, [&](const SearchCandidate& candidate) { return candidate.localScore() < floor; });
  std::stable_sort(ranked.begin(), bandEnd, [](const SearchCandidate& a, const SearchCandidate& b) {
    return sortingDate(a) > sortingDate(b);
  });
}

std::size_t letterOrDigitCount(const std::vector<std::string>& keywords) {
  std::size_t count = 0;
  for (const std::string& keyword : keywords) {
    for (const char32_t codePoint : text::codePoints(keyword)) {
      if (text::isLetterOrDigit(codePoint)) ++count;
    }
  }
  return count;
}

}  // namespace

SearchRanker::SearchRanker(RankingWeights weights, RankerSemantics semantics)
    : weights_(weights), semantics_(std::move(semantics)) {}

SearchRanker::CandidateScore SearchRanker::scoreCandidate(const SearchCandidate& candidate,
                                                          const RankingQuery& query,
                                                          const SearchContext& context,
                                                          bool semantic) const {
  const SearchIntent& intent = query.intent;
  if (intent.folderHint &&
      !(candidate.path() && isInFolder(*candidate.path(), *intent.folderHint))) {
    return {};
  }

  CandidateScore result;
  const CandidateText text(candidate);
  result.textScore =
      textScore(candidate, text, query, semantic, result.reasons, result.lexicalScore);
  const double time = computeTimeScore(candidate, intent, context);
  const RankingWeights& weights = query.isTextLed ? kTextLedRankingWeights : weights_;
  double raw = weightedSum(result.textScore, time, typeScore(candidate, query),
                           contextScore(candidate, text, query, context),
                           computeUsageScore(candidate, context), weights);

  const double affinity = affinityOf(candidate, context);
  if (affinity > 0) {
    raw += QueryMemory::maximumBoost * affinity;
    if (affinity >= kPickedBeforeFrom) insertAtFront(result.reasons, ReasonTag::pickedBefore);
  }
  if (intent.timeRange && time == 1.0) result.reasons.emplace_back(ReasonTag::date);
  if (context.mivoraAnchor) {
    if (const auto evidence = AnchorEvidence::evidence(candidate, *context.mivoraAnchor)) {
      raw += kAnchorEvidenceBonus;
      insertAtFront(result.reasons, *evidence);
      result.anchored = true;
    }
  }
  if (usageCountOf(candidate, context) > kFrequentAbove)
    result.reasons.emplace_back(ReasonTag::frequent);
  if (query.mayNameExactly &&
      IntentFilter::isNamedExactly(RankingText::deletingPathExtension(candidate.title()),
                                   intent.keywords)) {
    raw += kExactNameBonus;
    insertAtFront(result.reasons, ReasonTag::exactName);
  }
  if (query.hasKeywords) raw += kCoverageBonus * coverage(candidate, text, query);
  if (isRequestedTab(candidate, query)) {
    raw += kRequestedTabBonus;
    result.reasons.emplace_back(ReasonTag::activeTab);
  }

  result.rawScore = raw;
  result.score = std::clamp(raw, 0.0, 1.0);
  return result;
}

std::vector<std::string> SearchRanker::semanticSet(const std::vector<SearchCandidate>& candidates,
                                                   const RankingQuery& query,
                                                   const SearchContext& context,
                                                   std::stop_token stop) const {
  std::vector<std::pair<double, const SearchCandidate*>> scored;
  scored.reserve(candidates.size());
  for (const SearchCandidate& candidate : candidates) {
    if (stop.stop_requested()) break;
    if (passesThrough(candidate.type())) continue;
    scored.emplace_back(scoreCandidate(candidate, query, context, /*semantic=*/false).score,
                        &candidate);
  }
  std::ranges::stable_sort(scored, std::greater<>(), [](const auto& entry) { return entry.first; });
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < std::min(kSemanticPoolSize, scored.size()); ++i) {
    ids.push_back(scored[i].second->id());
  }
  return ids;
}

std::vector<SearchCandidate> SearchRanker::rank(std::vector<SearchCandidate> candidates,
                                                const SearchIntent& intent,
                                                const SearchContext& context, bool includeSemantic,
                                                std::stop_token stop) const {
  const RankingQuery query(intent);
  std::unordered_set<std::string> semanticIds;
  if (includeSemantic && semanticActive(intent)) {
    for (std::string& id : semanticSet(candidates, query, context, stop))
      semanticIds.insert(std::move(id));
  }

  struct Retained {
    double rawScore;
    SwitchStanding standing;
    SearchCandidate candidate;
  };
  const bool switching = intent.action == SearchAction::switchFocus;
  std::vector<Retained> retained;
  retained.reserve(candidates.size());
  for (SearchCandidate& candidate : candidates) {
    if (stop.stop_requested()) break;
    if (passesThrough(candidate.type())) {
      retained.push_back({candidate.localScore(), SwitchStanding::answers, std::move(candidate)});
      continue;
    }
    const bool semantic = semanticIds.contains(candidate.id());
    CandidateScore score = scoreCandidate(candidate, query, context, semantic);
    if (!isRetained(candidate, score, query, context) &&
        !isRetainedAsCalendarRow(candidate, intent, context)) {
      continue;
    }
    candidate.setLocalScore(score.score);
    if (!score.reasons.empty()) {
      candidate.metadata()[std::string(MetadataKey::why)] =
          MetadataValue::joinList(score.reasons, MetadataValue::kTagSeparator);
    }
    const SwitchStanding standing =
        switching ? switchStanding(candidate, score.textScore) : SwitchStanding::answers;
    retained.push_back({score.rawScore, standing, std::move(candidate)});
  }

  std::ranges::stable_sort(retained, std::greater<>(), &Retained::rawScore);
  std::ranges::stable_sort(retained, {}, &Retained::standing);
  std::vector<SearchCandidate> ranked;
  ranked.reserve(retained.size());
  for (auto& entry : retained) ranked.push_back(std::move(entry.candidate));
  if (query.hasKeywords) {
    SectionLeaders::lead(ranked, query.keywordWords);
    SectionLeaders::leadWithExactNames(ranked, query.keywordWords);
  }
  if (intent.newestFirst) orderBandNewestFirst(ranked);
  WebSearchFallback::keepLast(ranked);
  return ranked;
}

bool SearchRanker::isRetainedAsCalendarRow(const SearchCandidate& candidate,
                                           const SearchIntent& intent,
                                           const SearchContext& context) const {
  if (candidate.type() != SearchCandidateType::calendarEvent) return false;
  const std::optional<SearchIntent> reduced = withoutCalendarSourceWords(intent);
  if (!reduced) return false;
  const RankingQuery query(*reduced);
  return isRetained(candidate, scoreCandidate(candidate, query, context, /*semantic=*/false),
                    query, context);
}

bool SearchRanker::semanticActive(const SearchIntent& intent) const {
  return semantics_.isEnabled() && semantics_.isAvailable() &&
         letterOrDigitCount(intent.keywords) >= kMinimumSemanticCharacters;
}

bool SearchRanker::isHighConfidence(std::span<const SearchCandidate> candidates,
                                    double confidenceThreshold, double marginThreshold) {
  if (candidates.empty()) return false;
  const double top = candidates[0].localScore();
  if (top < confidenceThreshold - kScoreTolerance) return false;
  const double second = candidates.size() > 1 ? candidates[1].localScore() : 0;
  return top - second >= marginThreshold - kScoreTolerance;
}

}  // namespace mivora
