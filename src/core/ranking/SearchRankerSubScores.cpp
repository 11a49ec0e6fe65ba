// The time, type, context and usage sub-scores of the lexical ranker, the decayed use count
// and the name-and-place coverage.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/model/FileCategory.h"
#include "core/model/MetadataKey.h"
#include "core/model/MetadataValue.h"
#include "core/ranking/CandidateText.h"
#include "core/ranking/IntentFilter.h"
#include "core/ranking/RankingQuery.h"
#include "core/ranking/RankingText.h"
#include "core/ranking/SearchRanker.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Field = CandidateText::Field;

// Time without a range: a date ahead of now (a coming event) rates by how far ahead …
constexpr double kNoDateScore = 0.5;
constexpr double kWithinADayAheadScore = 1.0;
constexpr double kWithinAWeekAheadScore = 0.95;
constexpr double kWithinAMonthAheadScore = 0.9;
constexpr double kFurtherAheadScore = 0.8;
// … and a past date by its age.
constexpr double kWithinAnHourScore = 1.0;
constexpr double kWithinADayScore = 0.85;
constexpr double kWithinAWeekScore = 0.7;
constexpr double kWithinAMonthScore = 0.5;
constexpr double kOlderScore = 0.3;
constexpr auto kDay = 86400s;
constexpr auto kWeek = 604800s;
constexpr auto kMonth = 2592000s;  // 30 days

// Time with a range.
constexpr double kInRangeScore = 1.0;
constexpr double kNoDateForRangeScore = 0.3;
constexpr double kWithinAnHourOfRangeScore = 0.7;
constexpr double kWithinADayOfRangeScore = 0.4;
constexpr double kFarFromRangeScore = 0.1;

// Type.
constexpr double kAnyTypeScore = 0.7;
constexpr double kRightKindScore = 1.0;
constexpr double kNotAnAppScore = 0.1;
constexpr double kNotAWindowScore = 0.05;
constexpr double kNotClipboardScore = 0.1;
constexpr double kNotAFileScore = 0.1;
constexpr double kFileWithoutPathScore = 0.6;
constexpr double kWrongCategoryScore = 0.2;
constexpr std::string_view kProjectSubtitlePrefix = "Project";

// Context: each rule lifts the score to at least its value.
constexpr double kNeutralContextScore = 0.3;
constexpr double kInHintedFolderScore = 0.95;
constexpr double kFromSourceAppScore = 1.0;
constexpr double kAppForWindowRequestScore = 0.4;  // an application when windows were asked for
constexpr double kKeywordInDomainScore = 0.95;
constexpr double kKeywordInServiceScore = 0.95;
constexpr double kKeywordInSourceUrlScore = 0.92;
constexpr double kKeywordInOriginAppScore = 0.9;
constexpr double kFrontmostAppScore = 0.85;
constexpr double kActiveWorkspaceScore = 0.8;

// Fields that name the requested source application, and the frontmost application.
constexpr std::array<Field, 5> kSourceApplicationFields = {
    Field::title, Field::subtitle, Field::appBundleIdentifier, Field::originApp, Field::sourceUrl};
constexpr std::array<Field, 3> kFrontmostAppFields = {Field::title, Field::subtitle,
                                                      Field::appBundleIdentifier};

// Usage, by decayed open count.
constexpr double kUsedOftenScore = 1.0;       // 10 or more
constexpr double kUsedRegularlyScore = 0.85;  // 5 to 9
constexpr double kUsedSometimesScore = 0.65;  // 2 to 4
constexpr double kUsedOnceScore = 0.45;
constexpr double kUnusedScore = 0.1;
constexpr double kUseHalfLifeDays = 30;
constexpr double kSecondsPerDay = 86400;

// Coverage.
constexpr std::size_t kMinimumLengthForTypos = 5;  // characters of the keyword
constexpr std::size_t kMaximumTypoDistance = 1;

std::optional<Date> ownDate(const SearchCandidate& candidate) {
  if (candidate.modifiedAt()) return candidate.modifiedAt();
  if (candidate.createdAt()) return candidate.createdAt();
  return candidate.lastOpenedAt();
}

double ageScore(Date date, Date now) {
  if (date >= now) {
    const auto ahead = date - now;
    if (ahead < kDay) return kWithinADayAheadScore;
    if (ahead < kWeek) return kWithinAWeekAheadScore;
    if (ahead < kMonth) return kWithinAMonthAheadScore;
    return kFurtherAheadScore;
  }
  const auto age = now - date;
  if (age < 1h) return kWithinAnHourScore;
  if (age < kDay) return kWithinADayScore;
  if (age < kWeek) return kWithinAWeekScore;
  if (age < kMonth) return kWithinAMonthScore;
  return kOlderScore;
}

double rangeScore(const SearchCandidate& candidate, const DateInterval& range) {
  const std::optional<Date> date = ownDate(candidate);
  if (date && range.contains(*date)) return kInRangeScore;
  if (const auto added = candidate.metadataValue(std::string(MetadataKey::addedAt))) {
    const auto addedDate = MetadataValue::parseTime(*added);
    if (addedDate && range.contains(*addedDate)) return kInRangeScore;
  }
  if (!date) return kNoDateForRangeScore;
  const auto gap = std::min(*date > range.start ? *date - range.start : range.start - *date,
                            *date > range.end ? *date - range.end : range.end - *date);
  if (gap < 1h) return kWithinAnHourOfRangeScore;
  if (gap < kDay) return kWithinADayOfRangeScore;
  return kFarFromRangeScore;
}

bool hasDirectoryForm(const Url& url) { return url.string().ends_with('/'); }

// Through the door to the user's storage: a folder on storage that waits is not known as one.
bool isExistingFolder(const std::filesystem::path& path) {
  const auto status = UserStorage::shared()->status(path.string());
  return status.value && status.value->kind == UserStorage::Kind::folder;
}

// Marker files are listed in lower case, but on this file system "Makefile" and "makefile"
// differ: the folder's entries are compared lower-cased.
bool anyProjectMarkerInside(const std::filesystem::path& folder) {
  const auto markers = extensions(FileCategory::project);
  const auto listing = UserStorage::shared()->list(folder.string());
  for (const UserStorage::Entry& entry : listing.value.value_or(std::vector<UserStorage::Entry>{})) {
    const std::string name = RankingText::lowercased(entry.name);
    if (std::ranges::find(markers, name) != markers.end()) return true;
  }
  return false;
}

double projectScore(const SearchCandidate& candidate, const std::optional<std::string>& isDir) {
  if (isDir == MetadataValue::kTrue) return kRightKindScore;
  if (candidate.subtitle() && candidate.subtitle()->starts_with(kProjectSubtitlePrefix)) {
    return kRightKindScore;
  }
  if (isDir == MetadataValue::kFalse) return kWrongCategoryScore;
  return anyProjectMarkerInside(candidate.path()->filePath()) ? kRightKindScore
                                                              : kWrongCategoryScore;
}

double fileScore(const SearchCandidate& candidate, const RankingQuery& query,
                 std::optional<FileCategory> category) {
  if (candidate.type() != SearchCandidateType::file) return kNotAFileScore;
  if (!category) return kRightKindScore;
  if (!candidate.path()) return kFileWithoutPathScore;

  const Url& url = *candidate.path();
  const std::string extension =
      RankingText::lowercased(RankingText::pathExtension(url.lastPathComponent()));
  const auto isDir = candidate.metadataValue(std::string(MetadataKey::isDir));
  const bool isFolder = MetadataValue::isFlagSet(isDir) || hasDirectoryForm(url);
  if (isFolder && query.mayNameExactly &&
      IntentFilter::isNamedExactly(candidate.title(), query.intent.keywords)) {
    return kRightKindScore;
  }
  if (*category == FileCategory::folder) {
    if (isDir && !isDir->empty())
      return *isDir == MetadataValue::kTrue ? kRightKindScore : kWrongCategoryScore;
    return isExistingFolder(url.filePath()) ? kRightKindScore : kWrongCategoryScore;
  }
  if (*category == FileCategory::project) {
    const auto listed = extensions(*category);
    if (std::ranges::find(listed, extension) != listed.end()) return kRightKindScore;
    return projectScore(candidate, isDir);
  }
  if (IntentFilter::isWantedExtension(extension, *category, query.intent)) return kRightKindScore;
  return kWrongCategoryScore;
}

bool isWithinWorkspace(std::string_view path, std::string_view workspace) {
  if (path == workspace) return true;
  if (workspace.empty()) return false;
  if (!path.starts_with(workspace)) return false;
  return workspace.ends_with('/') || path[workspace.size()] == '/';
}

double sourceApplicationScore(const SearchCandidate& candidate, const CandidateText& text,
                              const RankingQuery& query, double folderScore) {
  const auto& application = query.lowercasedSourceApplication;
  if (!application) return folderScore;
  const bool named = std::ranges::any_of(kSourceApplicationFields, [&](Field field) {
    const std::string* value = text.lowercased(field);
    return value && RankingText::contains(*value, *application);
  });
  if (!named) return folderScore;
  const bool appForWindows = query.intent.resourceType == ResourceType::window() &&
                             candidate.type() == SearchCandidateType::application;
  return appForWindows ? std::max(kAppForWindowRequestScore, folderScore) : kFromSourceAppScore;
}

double keywordSourceScore(const SearchCandidate& candidate, const CandidateText& text,
                          const RankingQuery& query, double score) {
  // The domain is matched as stored: host names are lower case already.
  const auto domain = candidate.metadataValue(std::string(MetadataKey::domain));
  const std::string* service = text.lowercased(Field::service);
  const std::string* sourceUrl = text.lowercased(Field::sourceUrl);
  const std::string* originApp = text.lowercased(Field::originApp);
  for (const std::string& keyword : query.lowercasedKeywords) {
    if (domain && RankingText::contains(*domain, keyword))
      score = std::max(score, kKeywordInDomainScore);
    if (service && RankingText::contains(*service, keyword))
      score = std::max(score, kKeywordInServiceScore);
    if (sourceUrl && RankingText::contains(*sourceUrl, keyword))
      score = std::max(score, kKeywordInSourceUrlScore);
    if (originApp && RankingText::contains(*originApp, keyword))
      score = std::max(score, kKeywordInOriginAppScore);
  }
  return score;
}

bool namesFrontmostApp(const CandidateText& text, const std::string& frontmost) {
  return std::ranges::any_of(kFrontmostAppFields, [&](Field field) {
    const std::string* value = text.lowercased(field);
    return value && RankingText::contains(*value, frontmost);
  });
}

// The folders between the home folder and the item, split into lower-case words.
std::vector<std::string> placeTokens(const SearchCandidate& candidate, std::size_t homeComponents) {
  std::vector<std::string> tokens;
  if (!candidate.path()) return tokens;
  std::string itemPath = candidate.path()->filePath();
  while (itemPath.size() > 1 && itemPath.back() == '/') itemPath.pop_back();  // a folder's URL
  const std::filesystem::path folder =
      std::filesystem::path(itemPath).lexically_normal().parent_path();
  std::size_t index = 0;
  for (const auto& component : folder) {
    if (component.empty() || index++ < homeComponents) continue;
    for (std::string& token :
         RankingText::letterDigitRuns(RankingText::lowercased(component.string()))) {
      tokens.push_back(std::move(token));
    }
  }
  return tokens;
}

bool isOneEditAway(std::string_view keyword, const std::vector<std::string>& nameTokens) {
  const std::size_t length = RankingText::characterCount(keyword);
  if (length < kMinimumLengthForTypos) return false;
  return std::ranges::any_of(nameTokens, [&](const std::string& token) {
    const std::size_t tokenLength = RankingText::characterCount(token);
    const std::size_t gap = length > tokenLength ? length - tokenLength : tokenLength - length;
    return gap <= kMaximumTypoDistance &&
           QueryAnalyzer::damerauDistance(keyword, token, kMaximumTypoDistance) <=
               kMaximumTypoDistance;
  });
}

}  // namespace

double SearchRanker::computeTimeScore(const SearchCandidate& candidate, const SearchIntent& intent,
                                      const SearchContext& context) const {
  if (intent.timeRange) return rangeScore(candidate, *intent.timeRange);
  std::optional<Date> date = ownDate(candidate);
  const Date now = context.referenceDate;
  if (const auto used = context.lastUsedDates.find(candidate.id());
      used != context.lastUsedDates.end()) {
    if (used->second <= now && (!date || used->second > *date)) date = used->second;
  }
  return date ? ageScore(*date, now) : kNoDateScore;
}

double SearchRanker::computeTypeScore(const SearchCandidate& candidate,
                                      const SearchIntent& intent) const {
  return typeScore(candidate, RankingQuery(intent));
}

double SearchRanker::typeScore(const SearchCandidate& candidate, const RankingQuery& query) const {
  const auto& resource = query.intent.resourceType;
  if (!resource) return kAnyTypeScore;
  const SearchCandidateType type = candidate.type();
  switch (resource->kind) {
    case ResourceType::Kind::application:
      return type == SearchCandidateType::application ? kRightKindScore : kNotAnAppScore;
    case ResourceType::Kind::window:
      return type == SearchCandidateType::window || type == SearchCandidateType::webPage
                 ? kRightKindScore
                 : kNotAWindowScore;
    case ResourceType::Kind::clipboard:
      return type == SearchCandidateType::clipboard ? kRightKindScore : kNotClipboardScore;
    case ResourceType::Kind::file:
      return fileScore(candidate, query, resource->fileCategory);
  }
  return kAnyTypeScore;
}

double SearchRanker::computeContextScore(const SearchCandidate& candidate,
                                         const SearchIntent& intent,
                                         const SearchContext& context) const {
  return contextScore(candidate, CandidateText(candidate), RankingQuery(intent), context);
}

double SearchRanker::contextScore(const SearchCandidate& candidate, const CandidateText& text,
                                  const RankingQuery& query, const SearchContext& context) const {
  double folderScore = kNeutralContextScore;
  if (query.intent.folderHint) {
    const bool inFolder =
        candidate.path() && isInFolder(*candidate.path(), *query.intent.folderHint);
    folderScore = inFolder ? kInHintedFolderScore : kNeutralContextScore;
  }
  double score = sourceApplicationScore(candidate, text, query, folderScore);
  score = keywordSourceScore(candidate, text, query, score);
  if (context.frontmostAppName &&
      namesFrontmostApp(text, RankingText::lowercased(*context.frontmostAppName))) {
    score = std::max(score, kFrontmostAppScore);
  }
  if (context.activeWorkspacePath && candidate.path() &&
      isWithinWorkspace(candidate.path()->filePath(), *context.activeWorkspacePath)) {
    score = std::max(score, kActiveWorkspaceScore);
  }
  return score;
}

double SearchRanker::computeUsageScore(const SearchCandidate& candidate,
                                       const SearchContext& context) const {
  const auto counted = context.usageCounts.find(candidate.id());
  const std::int64_t count = counted == context.usageCounts.end() ? 0 : counted->second;
  const auto opened = context.usageLastOpened.find(candidate.id());
  const std::optional<Date> lastOpened =
      opened == context.usageLastOpened.end() ? std::nullopt : std::optional(opened->second);
  const std::int64_t recent = recentUseCount(count, lastOpened, context.referenceDate);
  if (recent >= 10) return kUsedOftenScore;
  if (recent >= 5) return kUsedRegularlyScore;
  if (recent >= 2) return kUsedSometimesScore;
  if (recent == 1) return kUsedOnceScore;
  return kUnusedScore;
}

std::int64_t SearchRanker::recentUseCount(std::int64_t count, std::optional<Date> lastOpened,
                                          Date now) {
  if (count < 1 || !lastOpened) return count;
  const double seconds = std::max(0.0, std::chrono::duration<double>(now - *lastOpened).count());
  const double days = seconds / kSecondsPerDay;
  return std::llround(static_cast<double>(count) * std::exp2(-days / kUseHalfLifeDays));
}

double SearchRanker::nameAndPlaceCoverage(const SearchCandidate& candidate,
                                          std::span<const std::string> keywords) {
  SearchIntent intent{SearchIntent::Arguments{}};
  intent.keywords.assign(keywords.begin(), keywords.end());
  return coverage(candidate, CandidateText(candidate), RankingQuery(intent));
}

double SearchRanker::coverage(const SearchCandidate& candidate, const CandidateText& text,
                              const RankingQuery& query) {
  const auto& keywords = query.lowercasedKeywords;
  if (keywords.empty()) return 0;
  const std::string& title = text.lowercasedTitle();
  const std::vector<std::string> nameTokens = RankingText::letterDigitRuns(title);
  const std::vector<std::string> places = placeTokens(candidate, query.homeComponentCount);
  std::size_t covered = 0;
  for (const std::string& keyword : keywords) {
    const bool inName = keywords.size() == 1
                            ? std::ranges::find(nameTokens, keyword) != nameTokens.end()
                            : RankingText::contains(title, keyword);
    const bool inPlace = std::ranges::any_of(places, [&](const std::string& token) {
      return !keyword.empty() && token.starts_with(keyword);
    });
    if (inName || isOneEditAway(keyword, nameTokens) || inPlace) ++covered;
  }
  return static_cast<double>(covered) / static_cast<double>(keywords.size());
}

bool SearchRanker::isInFolder(const Url& url, std::string_view name) {
  const std::string lowerName = RankingText::lowercased(name);
  for (const auto& component : std::filesystem::path(url.filePath())) {
    if (!component.empty() && RankingText::lowercased(component.string()) == lowerName) return true;
  }
  return false;
}

}  // namespace mivora
