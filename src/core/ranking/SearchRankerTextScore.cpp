// The text sub-score of the lexical ranker: how well a candidate's name and fields match the
// query's keywords, with the reason tags that say which of them matched.
#include <algorithm>
#include <array>
#include <utility>

#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"
#include "core/ranking/CandidateText.h"
#include "core/ranking/RankingQuery.h"
#include "core/ranking/RankingText.h"
#include "core/ranking/SearchRanker.h"

namespace mivora {
namespace {

using Field = CandidateText::Field;

// Without keywords.
constexpr double kNoKeywordsScore = 0.9;
constexpr double kRequestedAppScore = 1.0;
constexpr double kOtherAppScore = 0.2;

// With keywords.
constexpr double kStrongNameAbove = 0.65;  // a fuzzy name score above this is a name match
constexpr double kInitialsScore = 0.9;
constexpr double kDescriptionFactor = 0.9;
constexpr double kTitleHitScore = 0.9;
constexpr double kFieldHitScore = 0.85;
constexpr double kAllMatchedBonus = 0.2;  // times the share of matched keywords
constexpr std::size_t kMinimumMatchedForBonus = 2;
constexpr double kWeakMatchBase = 0.35;   // a partial match keeps this much, plus …
constexpr double kWeakMatchShare = 0.35;  // … this times the share of matched keywords
constexpr double kStrongContentEvidence = 0.5;
constexpr double kStrongNameEvidence = 0.8;

// The semantic blend.
constexpr double kSemanticOnlyBelow = 0.95;  // a near-certain lexical match needs no meaning
constexpr double kSemanticAbove = 0.45;
constexpr double kSemanticAloneFactor = 0.85;
constexpr double kSemanticShare = 0.3;
constexpr double kSimilarMargin = 0.02;  // the blend raised the score by more than this

// Reasons and the short-title bonus.
constexpr double kContentReasonFrom = 0.2;
constexpr double kShortTitleBonus = 0.02;
constexpr double kShortTitleCharacters = 40;

// Fields that may carry a keyword besides the title.
constexpr std::array<Field, 7> kKeywordFields = {
    Field::description, Field::domain, Field::service,        Field::sourceUrl,
    Field::originApp,   Field::tabURL, Field::localSearchText};

// The whole query against secondary fields, each weighted.
constexpr std::array<std::pair<Field, double>, 6> kSecondaryFields = {{
    {Field::subtitle, 0.8},
    {Field::domain, 0.9},
    {Field::service, 0.95},
    {Field::sourceUrl, 0.85},
    {Field::tabURL, 0.9},
    {Field::localSearchText, 0.85},
}};

constexpr std::array<std::string_view, 9> kImageExtensions = {"png", "jpg", "jpeg", "heic", "tiff",
                                                              "tif", "bmp", "gif",  "webp"};

struct TextMatch {
  double content = 0;       // the content search's score
  bool contentHit = false;  // the content search found a keyword in the candidate's text
  double best = 0;
  bool strongName = false;
  bool placeHit = false;  // a keyword was found in a source field
  bool windowTitleHit = false;  // a keyword was found in the window's title
  bool screenTextHit = false;   // a keyword was found in the window's recorded on-screen text
};

double scoreWithoutKeywords(const SearchCandidate& candidate, const SearchIntent& intent) {
  std::string application;
  if (candidate.type() == SearchCandidateType::application) {
    application = candidate.title();
  } else if (candidate.type() == SearchCandidateType::window) {
    application = CandidateText::applicationName(candidate);
  } else {
    return kNoKeywordsScore;
  }
  if (!intent.sourceApplication) return kNoKeywordsScore;
  return RankingText::equalIgnoringCase(application, *intent.sourceApplication) ? kRequestedAppScore
                                                                                : kOtherAppScore;
}

// An application's or a window's description says what the program is in a few words
// ("Text Editor, notes, Edit text files"): the query's letters scattered over them are no match.
bool describesAProgram(const SearchCandidate& candidate) {
  return candidate.type() == SearchCandidateType::application ||
         candidate.type() == SearchCandidateType::window;
}

double contentMatchScore(const SearchCandidate& candidate) {
  const auto text = candidate.metadataValue(std::string(MetadataKey::contentMatchScore));
  return text ? MetadataValue::parseReal(*text).value_or(0) : 0;
}

bool anyFieldContains(const CandidateText& text, std::string_view keyword) {
  return std::ranges::any_of(kKeywordFields, [&](Field field) {
    const std::string* value = text.lowercased(field);
    return value && RankingText::contains(*value, keyword);
  });
}

// Where in a window the keyword is: its title, or the text recorded from its screen.
void noteWindowHits(const SearchCandidate& candidate, const CandidateText& text,
                    std::string_view keyword, TextMatch& match) {
  if (const auto& title = candidate.windowTitle()) {
    match.windowTitleHit =
        match.windowTitleHit || RankingText::contains(RankingText::lowercased(*title), keyword);
  }
  const std::string* screenText = text.lowercased(Field::localSearchText);
  match.screenTextHit = match.screenTextHit || (screenText && RankingText::contains(*screenText, keyword));
}

// Rates each keyword on its own; returns how many matched.
std::size_t matchKeywords(const SearchCandidate& candidate, const CandidateText& text,
                          const FuzzyMatcher::Prepared& title, const RankingQuery& query,
                          const FuzzyMatcher& matcher, TextMatch& match) {
  std::size_t matched = 0;
  for (std::size_t i = 0; i < query.intent.keywords.size(); ++i) {
    const std::string& lowerKeyword = query.lowercasedKeywords[i];
    const double keywordScore = matcher.score(title, query.matchedKeywords[i]);
    const bool titleHit = RankingText::contains(text.lowercasedTitle(), lowerKeyword);
    const bool fieldHit = anyFieldContains(text, lowerKeyword);
    if (keywordScore > kStrongNameAbove || titleHit || fieldHit) ++matched;
    if (keywordScore > kStrongNameAbove || titleHit) match.strongName = true;
    if (titleHit) match.best = std::max(match.best, kTitleHitScore);
    if (fieldHit) {
      match.best = std::max(match.best, kFieldHitScore);
      match.placeHit = true;
    }
    match.best = std::max(match.best, keywordScore);
    if (candidate.type() == SearchCandidateType::window) noteWindowHits(candidate, text, lowerKeyword, match);
  }
  return matched;
}

// Several keywords: all or most found lifts the score, one or none found sinks it unless the
// content or the whole name already speaks for the candidate.
void weighKeywordShare(std::size_t matched, std::size_t keywordCount, double nameScore,
                       TextMatch& match) {
  if (keywordCount < 2) return;
  const double share = static_cast<double>(matched) / static_cast<double>(keywordCount);
  if (matched >= kMinimumMatchedForBonus) {
    match.best = std::min(match.best + kAllMatchedBonus * share, 1.0);
  } else if (match.content < kStrongContentEvidence && nameScore < kStrongNameEvidence) {
    match.best *= kWeakMatchBase + kWeakMatchShare * share;
  }
}

void matchSecondaryFields(const SearchCandidate& candidate, const CandidateText& text,
                          const RankingQuery& query, const FuzzyMatcher& matcher,
                          TextMatch& match) {
  for (const auto& [field, factor] : kSecondaryFields) {
    if (const auto value = text.original(field)) {
      match.best =
          std::max(match.best, factor * matcher.score(*value, query.matchedJoinedKeywords));
    }
  }
  for (const auto& value : {candidate.windowTitle(), candidate.clipboardContent()}) {
    if (value) {
      match.best = std::max(match.best, matcher.score(*value, query.matchedJoinedKeywords));
    }
  }
}

bool isImagePath(const SearchCandidate& candidate) {
  if (!candidate.path()) return false;
  const std::string extension =
      RankingText::lowercased(RankingText::pathExtension(candidate.path()->lastPathComponent()));
  return std::ranges::find(kImageExtensions, extension) != kImageExtensions.end();
}

void appendTextReasons(const SearchCandidate& candidate, const TextMatch& match, double final,
                       std::vector<std::string>& reasons) {
  if (match.strongName) {
    reasons.emplace_back(ReasonTag::name);
  } else if (match.contentHit && match.content >= kContentReasonFrom) {
    reasons.emplace_back(isImagePath(candidate) ? ReasonTag::textInImage : ReasonTag::contents);
  }
  if (match.placeHit) reasons.emplace_back(ReasonTag::source);
  if (!match.strongName) {
    if (candidate.type() == SearchCandidateType::window && candidate.windowTitle()) {
      // A window seen earlier is found by what was on it as often as by its title.
      const bool onScreenOnly = match.screenTextHit && !match.windowTitleHit;
      if (!onScreenOnly) {
        reasons.emplace_back(ReasonTag::window);
      } else if (std::ranges::find(reasons, ReasonTag::contents) == reasons.end()) {
        reasons.emplace_back(ReasonTag::contents);
      }
    } else if (candidate.type() == SearchCandidateType::clipboard) {
      reasons.emplace_back(ReasonTag::clipboard);
    }
  }
  if (final > match.best + kSimilarMargin) reasons.emplace_back(ReasonTag::similar);
}

double shortTitleBonus(const SearchCandidate& candidate) {
  const auto length = static_cast<double>(RankingText::characterCount(candidate.title()));
  return kShortTitleBonus * std::max(0.0, 1 - length / kShortTitleCharacters);
}

}  // namespace

double SearchRanker::computeTextScore(const SearchCandidate& candidate, const SearchIntent& intent,
                                      bool semantic, std::vector<std::string>& reasons,
                                      double& lexical) const {
  const RankingQuery query(intent);
  const CandidateText text(candidate);
  return textScore(candidate, text, query, semantic, reasons, lexical);
}

double SearchRanker::textScore(const SearchCandidate& candidate, const CandidateText& text,
                               const RankingQuery& query, bool semantic,
                               std::vector<std::string>& reasons, double& lexical) const {
  if (!query.hasKeywords) return scoreWithoutKeywords(candidate, query.intent);
  const std::string& wholeQuery = query.joinedKeywords;

  TextMatch match;
  match.content = contentMatchScore(candidate);
  match.contentHit =
      MetadataValue::isFlagSet(candidate.metadataValue(std::string(MetadataKey::contentHit)));
  // The name is made ready for matching once, for the whole query and for each keyword.
  const FuzzyMatcher::Prepared title(candidate.title());
  const double nameScore = fuzzyMatcher_.score(title, query.matchedJoinedKeywords);
  match.best = std::max(match.content, nameScore);
  match.strongName = nameScore > kStrongNameAbove;
  if (candidate.type() == SearchCandidateType::application &&
      FuzzyMatcher::matchesInitials(candidate.title(), wholeQuery)) {
    match.best = std::max(match.best, kInitialsScore);
    match.strongName = true;
  }
  if (const auto description = text.original(Field::description);
      description && !description->empty()) {
    const double score = fuzzyMatcher_.score(*description, query.matchedJoinedKeywords);
    if (!describesAProgram(candidate) || score > kStrongNameAbove) {
      match.best = std::max(match.best, kDescriptionFactor * score);
    }
  }
  const std::size_t matched = matchKeywords(candidate, text, title, query, fuzzyMatcher_, match);
  weighKeywordShare(matched, query.intent.keywords.size(), nameScore, match);
  matchSecondaryFields(candidate, text, query, fuzzyMatcher_, match);

  lexical = match.best;
  const double final = semantic ? semanticBlend(candidate, query, match.best) : match.best;
  appendTextReasons(candidate, match, final, reasons);
  return std::min(1.0, final + shortTitleBonus(candidate));
}

double SearchRanker::semanticBlend(const SearchCandidate& candidate, const RankingQuery& query,
                                   double best) const {
  if (best >= kSemanticOnlyBelow) return best;
  double similarity = semantics_.similarity(query.joinedKeywords, candidate.title());
  if (const auto& subtitle = candidate.subtitle()) {
    similarity = std::max(similarity, semantics_.similarity(query.joinedKeywords,
                                                            *subtitle + " " + candidate.title()));
  }
  if (similarity <= kSemanticAbove) return best;
  return std::max(kSemanticAloneFactor * similarity,
                  std::max(best, kSemanticShare * similarity + (1 - kSemanticShare) * best));
}

}  // namespace mivora
