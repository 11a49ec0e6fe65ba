#include "core/store/ProjectRoots.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "core/runtime/Text.h"
#include "platform/Paths.h"
#include "platform/SafeFileReader.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

using nlohmann::json;

// A word list, not a document: anything larger is not the lexicon.
constexpr std::size_t kMaxLexiconBytes = 1024 * 1024;
// The start folder and at most seven ancestors.
constexpr std::size_t kCachedWalkLevels = 8;
// Past this many entries the root cache is emptied whole rather than trimmed.
constexpr std::size_t kMaxCachedRoots = 4096;

std::optional<std::vector<std::string>> textList(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const json& item : value) {
    if (!item.is_string()) return std::nullopt;
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

std::optional<std::vector<std::string>> requiredList(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  return textList(*found);
}

// A project's folders are the user's: every look at them goes through the door to the user's
// storage, and storage that waits holds nothing known now.
bool entryExists(const std::filesystem::path& path) {
  return UserStorage::shared()->status(path.string(), /*followLinks=*/false).value.has_value();
}

bool containsMarker(const std::filesystem::path& folder, const ProjectRoots::Lexicon& lexicon) {
  return std::ranges::any_of(lexicon.markers, [&folder](const std::string& marker) {
    return entryExists(folder / marker);
  });
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::ranges::find(list, value) != list.end();
}

// The names of the folder's entries, hidden ones included, or nothing when it cannot be listed.
std::optional<std::vector<std::string>> entryNames(const std::filesystem::path& folder) {
  auto listing = UserStorage::shared()->list(folder.string());
  if (!listing.value) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(listing.value->size());
  for (UserStorage::Entry& entry : *listing.value) names.push_back(std::move(entry.name));
  return names;
}

// Folder names are mostly ASCII, which needs no Unicode case mapping.
std::string lowercasedName(std::string_view name) {
  const bool ascii = std::ranges::all_of(name, [](unsigned char c) { return c < 0x80; });
  if (!ascii) return text::lowercased(name);
  std::string lower(name);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lower;
}

// "/a/b/" and "/a/b" name the same folder; only the second has a file name and parent.
std::filesystem::path withoutTrailingSlash(std::filesystem::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// Where a walk upwards from the location starts: the location when it is a folder, else the
// folder holding it, whether or not that exists.
std::filesystem::path walkStart(const std::filesystem::path& location) {
  const std::filesystem::path start = withoutTrailingSlash(location);
  const auto status = UserStorage::shared()->status(start.string());
  return status.value && status.value->kind == UserStorage::Kind::folder ? start
                                                                        : start.parent_path();
}

// The walk of `ProjectRoots::root` from its start folder upwards. Neither the home folder nor
// "/" is ever examined.
std::optional<std::filesystem::path> rootAbove(std::filesystem::path folder, bool scanContents,
                                               std::size_t maxLevels) {
  const std::filesystem::path home = withoutTrailingSlash(paths::home());
  std::optional<std::filesystem::path> answer;
  for (std::size_t level = 0; level < maxLevels; ++level) {
    if (folder == home || folder == "/" || folder.empty()) break;
    if (entryExists(folder / ".git")) return folder;
    if (ProjectRoots::isProjectRoot(folder, scanContents)) answer = folder;
    const std::filesystem::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = parent;
  }
  return answer;
}

std::mutex cacheLock;
// Start folder path → root path; the empty text records that there is no root.
std::unordered_map<std::string, std::string>& rootCache() {  // guarded by cacheLock
  static std::unordered_map<std::string, std::string> cache;
  return cache;
}

std::optional<std::string> presentOrNothing(const std::string& rootPath) {
  if (rootPath.empty()) return std::nullopt;
  return rootPath;
}

std::mutex lexiconMutex;
std::optional<ProjectRoots::Lexicon>& installedLexicon() {  // guarded by lexiconMutex
  static std::optional<ProjectRoots::Lexicon> lexicon;
  return lexicon;
}

}  // namespace

ProjectRoots::Lexicon ProjectRoots::builtInLexicon() { return Lexicon{.markers = {".git"}}; }

std::optional<ProjectRoots::Lexicon> ProjectRoots::lexiconFromJson(std::string_view jsonText) {
  const json document = json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  auto markers = requiredList(document, "markers");
  auto bundleSuffixes = requiredList(document, "bundleSuffixes");
  auto components = requiredList(document, "componentSubdirectories");
  auto platforms = requiredList(document, "platformSubdirectories");
  if (!markers || !bundleSuffixes || !components || !platforms) return std::nullopt;
  Lexicon lexicon{.markers = std::move(*markers),
                  .bundleSuffixes = std::move(*bundleSuffixes),
                  .componentSubdirectories = std::move(*components),
                  .platformSubdirectories = std::move(*platforms)};
  if (const auto found = document.find("boilerplateDescriptions");
      found != document.end() && !found->is_null()) {
    lexicon.boilerplateDescriptions = textList(*found);
    if (!lexicon.boilerplateDescriptions) return std::nullopt;
  }
  return lexicon;
}

ProjectRoots::Lexicon ProjectRoots::loadLexicon(const MivoraResources::Bundle& bundle) {
  const auto location = bundle.url("project-markers", "json", "lexicon");
  if (!location) return builtInLexicon();
  const auto contents = readWholeRegularFile(*location, kMaxLexiconBytes);
  if (!contents) return builtInLexicon();
  return lexiconFromJson(*contents).value_or(builtInLexicon());
}

const ProjectRoots::Lexicon& ProjectRoots::lexicon() {
  std::lock_guard lock(lexiconMutex);
  std::optional<Lexicon>& lexicon = installedLexicon();
  if (!lexicon) lexicon = loadLexicon(MivoraResources::bundle());
  return *lexicon;
}

void ProjectRoots::setLexicon(std::optional<Lexicon> lexicon) {
  std::lock_guard lock(lexiconMutex);
  installedLexicon() = std::move(lexicon);
}

bool ProjectRoots::isProjectRoot(const std::filesystem::path& folder, bool scanContents) {
  const Lexicon& rules = lexicon();
  const std::string name = withoutTrailingSlash(folder).filename().string();
  if (contains(rules.platformSubdirectories, lowercasedName(name))) return false;
  if (!scanContents) return containsMarker(folder, rules);
  // The crawl asks this of every folder: one listing answers the marker test as well, instead
  // of a look-up per marker.
  const auto names = entryNames(folder);
  if (!names) return containsMarker(folder, rules);
  const auto listed = [&names](const std::string& entry) { return contains(*names, entry); };
  if (std::ranges::any_of(rules.markers, listed)) return true;
  for (const std::string& entryName : *names) {
    const bool bundle = std::ranges::any_of(rules.bundleSuffixes, [&](const std::string& suffix) {
      return entryName.ends_with(suffix);
    });
    if (bundle) return true;
    if (contains(rules.componentSubdirectories, lowercasedName(entryName)) &&
        containsMarker(folder / entryName, rules)) {
      return true;
    }
  }
  return false;
}

std::optional<std::filesystem::path> ProjectRoots::root(const std::filesystem::path& location,
                                                        bool scanContents, std::size_t maxLevels) {
  return rootAbove(walkStart(location), scanContents, maxLevels);
}

std::optional<std::string> ProjectRoots::cachedRootPath(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path location =
      std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return std::nullopt;
  // On storage that waits nothing is known now, and nothing is kept as known.
  if (UserStorage::shared()->waits(location.string())) return std::nullopt;
  // Keyed by the start folder, not by the folder holding the path: two sibling folders of
  // different projects must not share one answer.
  const std::filesystem::path start = walkStart(location.lexically_normal());
  const std::string key = start.string();
  {
    std::lock_guard lock(cacheLock);
    if (const auto hit = rootCache().find(key); hit != rootCache().end()) {
      return presentOrNothing(hit->second);
    }
  }
  const auto found = rootAbove(start, /*scanContents=*/false, kCachedWalkLevels);
  if (!found && UserStorage::shared()->waits(location.string())) return std::nullopt;
  std::string rootPath = found ? found->string() : std::string();
  {
    std::lock_guard lock(cacheLock);
    auto& cache = rootCache();
    if (cache.size() > kMaxCachedRoots) cache.clear();
    cache.insert_or_assign(key, rootPath);
  }
  return presentOrNothing(rootPath);
}

void ProjectRoots::forgetCachedRoots() {
  std::lock_guard lock(cacheLock);
  rootCache().clear();
}

}  // namespace mivora
