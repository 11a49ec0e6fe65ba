#include "core/ranking/IntentFilter.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/model/FileCategory.h"
#include "core/model/ResourceType.h"
#include "core/model/StandardFolders.h"
#include "core/ranking/RankingText.h"
#include "core/understanding/analysis/QueryText.h"

namespace mivora::IntentFilter {
namespace {

constexpr std::size_t kMinimumDistinctKeywords = 2;
constexpr std::string_view kScreenshotPrefix = "screenshot";

std::optional<FileCategory> categoryOf(const SearchIntent& intent) {
  const auto& resource = intent.resourceType;
  if (!resource || resource->kind != ResourceType::Kind::file) return std::nullopt;
  return resource->fileCategory;
}

bool isListed(FileCategory category, std::string_view lowercasedText) {
  const auto list = extensions(category);
  return std::ranges::find(list, lowercasedText) != list.end();
}

bool passesTimeRange(std::span<const std::optional<Date>> dates, const SearchIntent& intent) {
  if (!intent.timeRange) return true;
  return std::ranges::any_of(dates, [&](const std::optional<Date>& date) {
    return date && intent.timeRange->contains(*date);
  });
}

// Screenshot tools save under localised names ("Capture d'écran du …", "Bildschirmfoto vom …")
// into the Screenshots folder of Pictures, whatever Pictures itself is called. The folder's
// name is tested first, so the user's folders are looked up only for the few files that lie in
// a folder of that name.
bool isInScreenshotsFolder(const Url& url) {
  const std::filesystem::path folder = std::filesystem::path(url.filePath()).parent_path();
  return folder.filename() == StandardFolders::kScreenshotsFolderName &&
         folder == StandardFolders::current().screenshots();
}

bool fileMatchesCategory(const Url& url, std::string_view filename, FileCategory category,
                         const SearchIntent& intent) {
  const std::string extension =
      RankingText::lowercased(RankingText::pathExtension(url.lastPathComponent()));
  const std::string lowerName = RankingText::lowercased(filename);
  switch (category) {
    case FileCategory::screenshot:
      return isWantedExtension(extension, category, intent) &&
             (lowerName.starts_with(kScreenshotPrefix) || isInScreenshotsFolder(url));
    case FileCategory::project:
      return isListed(category, extension) || isListed(category, lowerName);
    default:
      return isWantedExtension(extension, category, intent);
  }
}

// "Archive 3": the kind word was taken as the kind, and a folder of that very name would be
// refused by the words left over.
bool isNamedByTheWholeRequest(std::string_view folderName, const SearchIntent& intent) {
  return isNamedExactly(folderName, QueryText::words(intent.rawQuery));
}

}  // namespace

bool matchesIntent(const Url& url, std::string_view filename, bool isDirectory,
                   std::span<const std::optional<Date>> dates, const SearchIntent& intent) {
  if (!passesTimeRange(dates, intent)) return false;
  const std::optional<FileCategory> category = categoryOf(intent);
  if (!category) return true;
  if (*category == FileCategory::folder) return isDirectory;
  if (isDirectory) {
    return *category == FileCategory::project || isNamedExactly(filename, intent.keywords) ||
           isNamedByTheWholeRequest(filename, intent);
  }
  return fileMatchesCategory(url, filename, *category, intent);
}

bool isWantedExtension(std::string_view lowercasedExtension, FileCategory category,
                       const SearchIntent& intent) {
  if (intent.fileExtensions.empty()) return isListed(category, lowercasedExtension);
  return std::ranges::find(intent.fileExtensions, lowercasedExtension) !=
         intent.fileExtensions.end();
}

bool isNamedExactly(std::string_view name, std::span<const std::string> keywords) {
  std::set<std::string> keywordSet;
  std::string joined;
  for (const std::string& keyword : keywords) {
    std::string lower = RankingText::lowercased(keyword);
    joined += lower;
    keywordSet.insert(std::move(lower));
  }
  if (keywordSet.size() < kMinimumDistinctKeywords) return false;

  const std::string lowerName = RankingText::lowercased(name);
  const auto nameWords = RankingText::letterDigitRuns(lowerName);
  if (std::set<std::string>(nameWords.begin(), nameWords.end()) == keywordSet) return true;
  return RankingText::compactLetterDigits(lowerName) == joined;
}

}  // namespace mivora::IntentFilter
