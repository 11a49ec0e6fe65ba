#include "core/ranking/HybridRanker.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "core/model/MetadataKey.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/ranking/AppleSemanticMatcher.h"
#include "core/ranking/FolderWords.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

constexpr double kExactFolderMinimumLexical = 0.95;
constexpr double kNoKeywordsFileNameScore = 0.5;
constexpr double kKeywordFuzzyMatch = 0.7;

constexpr double kUndatedTimeScore = 0.4;
constexpr double kHoursOfTimeDecay = 720;  // a month: the score halves after 30 days
constexpr double kMinimumUnrangedTimeScore = 0.45;
constexpr double kNearRangeHours = 24;
constexpr double kNearRangeStartScore = 0.9;
constexpr double kNearRangeSlopePerDay = 0.45;
constexpr double kMinimumNearRangeScore = 0.45;
constexpr double kMinimumFarRangeScore = 0.01;

constexpr double kNoSourceRequestedScore = 0.5;
constexpr double kSourceInSubtitleScore = 0.9;

constexpr double kProjectWithWordsScore = 1.0;
constexpr double kProjectScore = 0.8;
constexpr double kOutsideProjectWithWordsScore = 0.1;
constexpr double kOutsideProjectScore = 0.4;
constexpr std::array<std::string_view, 8> kProjectWords = {
    "project", "projects", "repo", "repos", "repository", "repositories", "codebase", "codebases"};
constexpr std::array<std::string_view, 3> kProjectPathMarkers = {"/Projects/", "/Developer/",
                                                                 "/src/"};

constexpr double kFolderMatchesFolderRequest = 0.4;
constexpr double kNonFolderForFolderRequest = -0.5;
constexpr double kExactFolderName = 0.4;
constexpr double kExactFileName = 0.35;
constexpr double kConfidentFolderSimilarity = 0.6;

constexpr std::string_view kFolderTargetSuffix = " folder directory container";
constexpr std::array<std::string_view, 3> kFolderRequestWords = {"folder", "dir", "directory"};

bool isFolder(const SearchCandidate& candidate) {
  return candidate.metadataValue(std::string(MetadataKey::isDir)) == "true";
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string metadataOrEmpty(const SearchCandidate& candidate, std::string_view key) {
  return candidate.metadataValue(std::string(key)).value_or(std::string());
}

// The title without its extension, as the platform removes a path extension: a leading dot
// starts a hidden name, not an extension.
std::string withoutPathExtension(const std::string& title) {
  const auto slash = title.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = title.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) return title;
  return title.substr(0, dot);
}

std::string parentFolderName(const Url& path) {
  std::string folder = path.filePath();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const auto slash = folder.rfind('/');
  if (slash == std::string::npos) return {};
  folder.erase(slash == 0 ? 1 : slash);
  if (folder == "/") return {};
  return folder.substr(folder.rfind('/') + 1);
}

double hoursBetween(Date from, Date to) {
  return std::chrono::duration<double, std::ratio<3600>>(to - from).count();
}

std::optional<Date> ratedDate(const SearchCandidate& candidate, const SearchIntent& intent,
                              const SearchContext& context) {
  std::optional<Date> date = candidate.modifiedAt();
  if (!date) date = candidate.lastOpenedAt();
  if (!date) date = candidate.createdAt();
  if (intent.timeRange) return date;
  const auto lastUsed = context.lastUsedDates.find(candidate.id());
  if (lastUsed != context.lastUsedDates.end() && lastUsed->second <= context.referenceDate &&
      (!date || lastUsed->second > *date)) {
    return lastUsed->second;
  }
  return date;
}

// Note the step at 24 hours outside the range: 0.45 just within a day, 0.5 just beyond it.
double timeScore(const SearchCandidate& candidate, const SearchIntent& intent,
                 const SearchContext& context) {
  const std::optional<Date> date = ratedDate(candidate, intent, context);
  if (!date) return kUndatedTimeScore;
  const Date now = context.referenceDate;
  if (!intent.timeRange) {
    const double hours = std::max(0.0, hoursBetween(*date, now));
    return std::max(kMinimumUnrangedTimeScore, 1 / (1 + hours / kHoursOfTimeDecay));
  }
  const DateInterval& range = *intent.timeRange;
  if (range.contains(*date)) return 1.0;
  const double hours =
      *date < range.start ? hoursBetween(*date, range.start) : hoursBetween(range.end, *date);
  const double days = hours / 24;
  if (hours <= kNearRangeHours) {
    return std::max(kMinimumNearRangeScore, kNearRangeStartScore - kNearRangeSlopePerDay * days);
  }
  return std::max(kMinimumFarRangeScore, 1 / (days + 1));
}

double sourceScore(const SearchCandidate& candidate, const SearchIntent& intent) {
  if (!intent.sourceApplication) return kNoSourceRequestedScore;
  const std::string source = text::lowercased(*intent.sourceApplication);
  const auto mentions = [&source](const std::optional<std::string>& field) {
    return field && contains(text::lowercased(*field), source);
  };
  const std::optional<std::string> pathText =
      candidate.path() ? std::optional(candidate.path()->filePath()) : std::nullopt;
  if (mentions(candidate.originApp()) || mentions(candidate.appBundleIdentifier()) ||
      mentions(pathText)) {
    return 1.0;
  }
  return mentions(candidate.subtitle()) ? kSourceInSubtitleScore : 0;
}

bool isInProject(const SearchCandidate& candidate) {
  if (candidate.type() != SearchCandidateType::file || !candidate.path()) return false;
  if (!metadataOrEmpty(candidate, MetadataKey::projectRoot).empty()) return true;
  const std::string path = candidate.path()->filePath();
  return std::any_of(kProjectPathMarkers.begin(), kProjectPathMarkers.end(),
                     [&path](std::string_view marker) { return contains(path, marker); });
}

// Whole words only: "report" holds "repo" but says nothing about projects.
bool hasProjectWords(const std::string& lowerText) {
  const std::u32string characters = text::codePoints(lowerText);
  std::size_t start = 0;
  while (start < characters.size()) {
    std::size_t end = start;
    while (end < characters.size() && text::isLetterOrDigit(characters[end])) ++end;
    if (end > start) {
      const std::string word =
          text::utf8(std::u32string_view(characters).substr(start, end - start));
      if (std::find(kProjectWords.begin(), kProjectWords.end(), word) != kProjectWords.end()) {
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

double projectScore(const SearchCandidate& candidate, const std::string& lowerText) {
  const bool projectWords = hasProjectWords(lowerText);
  if (isInProject(candidate)) return projectWords ? kProjectWithWordsScore : kProjectScore;
  return projectWords ? kOutsideProjectWithWordsScore : kOutsideProjectScore;
}

bool mentionsFolderWord(std::string_view lowerQuery, std::string_view word) {
  const std::string leading = std::string(word) + " ";
  const std::string trailing = " " + std::string(word);
  const std::string inner = " " + std::string(word) + " ";
  return lowerQuery.starts_with(leading) || lowerQuery.ends_with(trailing) ||
         contains(lowerQuery, inner);
}

}  // namespace

HybridRankingWeights HybridRankingWeights::normalized() const {
  const double sum = lexical + filename + temporal + sourceMatch + projectAffinity +
                     appleIntelligence + vizaRelevance;
  if (!(sum > 0)) return *this;
  return {lexical / sum,         filename / sum,          temporal / sum,     sourceMatch / sum,
          projectAffinity / sum, appleIntelligence / sum, vizaRelevance / sum};
}

std::string HybridRanker::activeQuery(const std::optional<std::string>& query,
                                      const SearchIntent& intent) {
  if (query && !query->empty()) return *query;
  if (!intent.rawQuery.empty()) return intent.rawQuery;
  std::string joined;
  for (const std::string& keyword : intent.keywords) {
    if (!joined.empty()) joined += ' ';
    joined += keyword;
  }
  return joined;
}

bool HybridRanker::isFolderIntent(const SearchIntent& intent, std::string_view lowerQuery) {
  if (intent.objectType == SearchObjectType::folder) return true;
  if (intent.resourceType == ResourceType::file(FileCategory::folder)) return true;
  return std::any_of(
      kFolderRequestWords.begin(), kFolderRequestWords.end(),
      [lowerQuery](std::string_view word) { return mentionsFolderWord(lowerQuery, word); });
}

std::string HybridRanker::appleTarget(const SearchCandidate& candidate) {
  std::string target = candidate.title();
  if (const auto& subtitle = candidate.subtitle(); subtitle && !subtitle->empty()) {
    target += ' ';
    target += *subtitle;
  }
  if (const auto& path = candidate.path()) {
    if (const std::string folder = parentFolderName(*path); !folder.empty()) {
      target += ' ';
      target += folder;
    }
  }
  if (const std::string description = metadataOrEmpty(candidate, MetadataKey::description);
      !description.empty()) {
    target += ' ';
    target += description;
  }
  if (isFolder(candidate)) target += kFolderTargetSuffix;
  return target;
}

std::optional<double> HybridRanker::appleIntelligenceScore(
    const SearchCandidate& candidate, const SearchIntent& intent,
    const std::optional<std::string>& query) const {
  if (!meaning_.isEnabled || !meaning_.matcher || !meaning_.isEnabled()) return std::nullopt;
  const std::shared_ptr<const AppleSemanticMatcher> matcher = meaning_.matcher();
  if (!matcher || !matcher->hasSentenceEmbedding()) return std::nullopt;
  const std::string text = activeQuery(query, intent);
  if (isFolder(candidate) || isFolderIntent(intent, text::lowercased(text))) {
    const double folder = matcher->folderSimilarity(text, candidate.title());
    if (folder > kConfidentFolderSimilarity) return folder;
  }
  return matcher->similarity(text, appleTarget(candidate));
}

double HybridRanker::blend(const SearchCandidate& candidate, std::optional<double> vizaScore,
                           const SearchIntent& intent, const SearchContext& context,
                           const std::optional<std::string>& query,
                           std::optional<double> appleScore) const {
  const HybridRankingWeights w = weights.normalized();
  const std::string text = activeQuery(query, intent);
  const std::string lowerText = text::lowercased(text);
  const bool folderRequest = isFolderIntent(intent, lowerText);
  const bool folder = isFolder(candidate);

  const std::string strippedQuery =
      text::lowercased(text::trimmedWhitespace(removingFolderWords(text)));
  const std::string plainQuery = text::lowercased(text::trimmedWhitespace(text));
  const std::string lowerTitle = text::lowercased(candidate.title());
  const std::string bareTitle = text::lowercased(withoutPathExtension(candidate.title()));
  const bool exactName =
      (!strippedQuery.empty() && (strippedQuery == lowerTitle || strippedQuery == bareTitle)) ||
      (!plainQuery.empty() && (plainQuery == lowerTitle || plainQuery == bareTitle));

  double lexical = candidate.localScore();
  if (exactName && folder) lexical = std::max(lexical, kExactFolderMinimumLexical);
  const double fileName = fileNameScore(candidate, intent, text, strippedQuery, exactName);
  std::optional<double> apple = appleScore;
  if (!apple) apple = appleIntelligenceScore(candidate, intent, query);

  double sum = w.lexical * lexical + w.filename * fileName +
               w.temporal * timeScore(candidate, intent, context) +
               w.sourceMatch * sourceScore(candidate, intent) +
               w.projectAffinity * projectScore(candidate, lowerText) +
               w.appleIntelligence * apple.value_or(lexical) +
               w.vizaRelevance * vizaScore.value_or(candidate.localScore());
  if (folderRequest) sum += folder ? kFolderMatchesFolderRequest : kNonFolderForFolderRequest;
  if (exactName) sum += folder ? kExactFolderName : kExactFileName;
  return std::clamp(sum, 0.0, 1.0);
}

double HybridRanker::fileNameScore(const SearchCandidate& candidate, const SearchIntent& intent,
                                   const std::string& text, const std::string& strippedQuery,
                                   bool exactName) const {
  if (exactName) return 1.0;
  if (intent.keywords.empty()) return kNoKeywordsFileNameScore;
  const double fuzzy =
      fuzzyMatcher_.score(candidate.title(), strippedQuery.empty() ? text : strippedQuery);

  const std::string haystack =
      text::lowercased(candidate.title()) + ' ' +
      text::lowercased(candidate.subtitle().value_or(std::string())) + ' ' +
      text::lowercased(metadataOrEmpty(candidate, MetadataKey::description)) + ' ' +
      text::lowercased(metadataOrEmpty(candidate, MetadataKey::why));
  std::size_t matching = 0;
  for (const std::string& keyword : intent.keywords) {
    const std::string lowerKeyword = text::lowercased(keyword);
    if (lowerKeyword.empty()) continue;  // an empty keyword is no evidence
    if (contains(haystack, lowerKeyword) ||
        fuzzyMatcher_.score(candidate.title(), lowerKeyword) >= kKeywordFuzzyMatch) {
      ++matching;
    }
  }
  const double coverage =
      static_cast<double>(matching) / static_cast<double>(intent.keywords.size());
  return std::clamp(std::max(fuzzy, coverage), 0.0, 1.0);
}

}  // namespace mivora
