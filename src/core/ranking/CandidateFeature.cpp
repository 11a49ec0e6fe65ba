#include "core/ranking/CandidateFeature.h"

#include <unicode/calendar.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

#include "core/model/MetadataKey.h"
#include "core/model/SearchCandidate.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

constexpr std::size_t kMaxTopics = 8;
constexpr std::size_t kMaxListEntries = 4;
constexpr std::size_t kMaxParentFolders = 4;
constexpr std::size_t kMinParentFolderCharacters = 3;
constexpr std::size_t kDescriptionSummaryCharacters = 200;
constexpr std::size_t kSubtitleSummaryCharacters = 150;
constexpr std::size_t kClipboardSummaryCharacters = 100;
constexpr std::string_view kWhereFromsKey = "kMDItemWhereFroms";

constexpr double kSecondsPerMinute = 60;
constexpr double kSecondsPerDay = 86'400;
constexpr double kJustNowMinutes = 5;
constexpr double kDaysPerWeek = 7;
constexpr double kDaysPerMonth = 30;

std::optional<std::string> metadataText(const SearchCandidate& candidate, std::string_view key) {
  return candidate.metadataValue(std::string(key));
}

// Distinct values in first-seen order, at most `cap`, then sorted by plain comparison.
std::vector<std::string> distinctSorted(const std::vector<std::string>& values, std::size_t cap) {
  std::vector<std::string> result;
  for (const std::string& value : values) {
    if (result.size() == cap) break;
    if (std::find(result.begin(), result.end(), value) == result.end()) result.push_back(value);
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<std::string> topicsOf(const SearchCandidate& candidate) {
  std::vector<std::string> topics;
  for (const std::string_view key : {MetadataKey::domain, MetadataKey::service, kWhereFromsKey}) {
    if (auto value = metadataText(candidate, key)) topics.push_back(std::move(*value));
  }
  return topics;
}

// An empty application name says nothing about the item, so it is left out.
std::vector<std::string> sourceAppsOf(const SearchCandidate& candidate) {
  std::vector<std::string> apps;
  if (candidate.originApp() && !candidate.originApp()->empty()) {
    apps.push_back(*candidate.originApp());
  }
  if (const auto& bundle = candidate.appBundleIdentifier()) {
    const auto dot = bundle->rfind('.');
    std::string last = dot == std::string::npos ? *bundle : bundle->substr(dot + 1);
    if (!last.empty()) apps.push_back(std::move(last));
  }
  return apps;
}

// The path's components as the platform lists them: "/" first for an absolute path.
std::vector<std::string> pathComponents(const std::string& path) {
  std::vector<std::string> components;
  if (path.starts_with('/')) components.emplace_back("/");
  std::size_t start = 0;
  while (start < path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::vector<std::string> parentFoldersOf(const std::string& path) {
  std::vector<std::string> components = pathComponents(path);
  if (components.size() < 2) return {};
  components.pop_back();
  const std::size_t first =
      components.size() > kMaxParentFolders ? components.size() - kMaxParentFolders : 0;
  std::vector<std::string> folders;
  for (std::size_t i = first; i < components.size(); ++i) {
    const std::string& name = components[i];
    if (name.empty() || name == "/" || name == "Users") continue;
    if (text::graphemeCount(name) < kMinParentFolderCharacters) continue;
    folders.push_back(name);
  }
  return folders;
}

std::optional<Date> activityDate(const SearchCandidate& candidate) {
  if (candidate.modifiedAt()) return candidate.modifiedAt();
  if (candidate.lastOpenedAt()) return candidate.lastOpenedAt();
  return candidate.createdAt();
}

std::string isoDateTime(Date date) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

// The hour of the day in the user's time zone; -1 when ICU cannot say.
int localHour(Date date) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
  if (U_FAILURE(status)) return -1;
  const auto millis = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
  calendar->setTime(millis, status);
  const int hour = calendar->get(UCAL_HOUR_OF_DAY, status);
  return U_SUCCESS(status) ? hour : -1;
}

std::string_view partOfToday(int hour) {
  if (hour >= 5 && hour <= 11) return "morning";
  if (hour >= 12 && hour <= 16) return "afternoon";
  if (hour >= 17 && hour <= 21) return "evening";
  return "night";
}

std::string_view partOfYesterday(int hour) {
  if (hour < 12) return "morning";
  if (hour <= 16) return "afternoon";
  return "evening";
}

std::string whole(double value) { return std::to_string(static_cast<long long>(value)); }

std::optional<std::string> summaryOf(const SearchCandidate& candidate) {
  if (auto description = metadataText(candidate, MetadataKey::description);
      description && !description->empty()) {
    return text::graphemePrefix(*description, kDescriptionSummaryCharacters);
  }
  if (const auto& subtitle = candidate.subtitle(); subtitle && !subtitle->empty()) {
    return text::graphemePrefix(*subtitle, kSubtitleSummaryCharacters);
  }
  if (const auto& clipboard = candidate.clipboardContent(); clipboard && !clipboard->empty()) {
    return text::graphemePrefix(text::trimmedWhitespace(*clipboard), kClipboardSummaryCharacters);
  }
  return std::nullopt;
}

}  // namespace

std::string humanRecencyPhrase(Date activity, Date referenceDate) {
  const double elapsed =
      std::max(0.0, std::chrono::duration<double>(referenceDate - activity).count());
  const double minutes = elapsed / kSecondsPerMinute;
  const double days = elapsed / kSecondsPerDay;
  if (minutes < kJustNowMinutes) return "just now";
  if (minutes < 60) return whole(minutes) + " minutes ago";
  if (days < 1) {
    return whole(minutes / 60) + " hours ago (today " +
           std::string(partOfToday(localHour(activity))) + ")";
  }
  if (days < 2) return "yesterday " + std::string(partOfYesterday(localHour(activity)));
  if (days < kDaysPerWeek) return whole(days) + " days ago";
  if (days < kDaysPerMonth) return "last week (" + whole(days / kDaysPerWeek) + " weeks ago)";
  return "last month (" + whole(days / kDaysPerMonth) + " months ago)";
}

CandidateFeature CandidateFeature::from(const SearchCandidate& candidate, Date referenceDate) {
  CandidateFeature feature;
  feature.id = candidate.id();
  feature.type = std::string(toString(candidate.type()));
  feature.name = candidate.title();
  feature.topics = distinctSorted(topicsOf(candidate), kMaxTopics);
  feature.sourceApps = distinctSorted(sourceAppsOf(candidate), kMaxListEntries);
  if (const auto& path = candidate.path()) {
    feature.importantFiles = distinctSorted({path->lastPathComponent()}, kMaxListEntries);
    if (std::string extension = text::lowercased(path->pathExtension()); !extension.empty()) {
      feature.fileExtension = std::move(extension);
    }
    feature.parentFolders = distinctSorted(parentFoldersOf(path->filePath()), kMaxListEntries);
  }
  if (const auto date = activityDate(candidate)) {
    feature.lastActive = isoDateTime(*date);
    feature.humanRecency = humanRecencyPhrase(*date, referenceDate);
  }
  feature.isDir = metadataText(candidate, MetadataKey::isDir) == "true";
  feature.summary = summaryOf(candidate);
  return feature;
}

nlohmann::json CandidateFeature::toDictionary() const {
  nlohmann::json object = nlohmann::json::object();
  object["id"] = id;
  object["type"] = isDir ? std::string("folder") : type;
  object["name"] = name;
  object["is_dir"] = isDir;
  if (isDir) object["is_folder"] = true;
  if (!topics.empty()) object["topics"] = topics;
  if (lastActive) object["last_active"] = *lastActive;
  if (humanRecency) {
    object["human_recency"] = *humanRecency;
    object["modified"] = *humanRecency;
  }
  if (!sourceApps.empty()) {
    object["source_apps"] = sourceApps;
    object["origin_app"] = sourceApps.front();
    object["downloaded_by"] = sourceApps.front();
  }
  if (!importantFiles.empty()) object["important_files"] = importantFiles;
  if (!parentFolders.empty()) object["parent_folders"] = parentFolders;
  if (fileExtension) object["file_extension"] = *fileExtension;
  if (summary && !summary->empty()) object["summary"] = *summary;
  return object;
}

void to_json(nlohmann::json& json, const CandidateFeature& feature) {
  json = nlohmann::json{{"id", feature.id},
                        {"type", feature.type},
                        {"name", feature.name},
                        {"topics", feature.topics},
                        {"sourceApps", feature.sourceApps},
                        {"importantFiles", feature.importantFiles},
                        {"parentFolders", feature.parentFolders},
                        {"isDir", feature.isDir}};
  if (feature.lastActive) json["lastActive"] = *feature.lastActive;
  if (feature.humanRecency) json["humanRecency"] = *feature.humanRecency;
  if (feature.fileExtension) json["fileExtension"] = *feature.fileExtension;
  if (feature.summary) json["summary"] = *feature.summary;
}

void from_json(const nlohmann::json& json, CandidateFeature& feature) {
  const auto optionalText = [&json](const char* key) -> std::optional<std::string> {
    if (!json.contains(key)) return std::nullopt;
    return json.at(key).get<std::string>();
  };
  feature.id = json.at("id").get<std::string>();
  feature.type = json.at("type").get<std::string>();
  feature.name = json.at("name").get<std::string>();
  feature.topics = json.at("topics").get<std::vector<std::string>>();
  feature.lastActive = optionalText("lastActive");
  feature.humanRecency = optionalText("humanRecency");
  feature.sourceApps = json.at("sourceApps").get<std::vector<std::string>>();
  feature.importantFiles = json.at("importantFiles").get<std::vector<std::string>>();
  feature.parentFolders = json.at("parentFolders").get<std::vector<std::string>>();
  feature.fileExtension = optionalText("fileExtension");
  feature.isDir = json.at("isDir").get<bool>();
  feature.summary = optionalText("summary");
}

}  // namespace mivora
