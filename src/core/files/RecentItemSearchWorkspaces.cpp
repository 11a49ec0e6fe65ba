#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/files/RecentItemSearch.h"
#include "core/model/Url.h"
#include "core/runtime/Text.h"
#include "platform/FileEnumerator.h"
#include "platform/SafeFileReader.h"

namespace mivora::RecentItemSearch {
namespace {

constexpr std::string_view kStateFile = "User/globalStorage/storage.json";
constexpr std::string_view kCodeFolderName = "Code";
constexpr std::string_view kCodeDisplayName = "Visual Studio Code";
constexpr std::string_view kCodeNormalizedName = "code";
// Editors keep their window state, recent lists and more here; a much larger file is not one.
constexpr std::size_t kMaxStateFileBytes = 16 * 1024 * 1024;

// Lower-case letters only (any script), with the names of Visual Studio Code made one.
std::string normalizedAppName(std::string_view name) {
  std::u32string letters;
  for (const char32_t codePoint : text::codePoints(text::lowercased(name))) {
    if (text::isLetter(codePoint)) letters.push_back(codePoint);
  }
  std::string normalized = text::utf8(letters);
  if (normalized == "vscode" || normalized == "visualstudiocode")
    return std::string(kCodeNormalizedName);
  return normalized;
}

// A name without letters matches no other name.
bool namesMatch(const std::string& editor, const std::string& wanted) {
  if (editor.empty() || wanted.empty()) return false;
  return editor.find(wanted) != std::string::npos || wanted.find(editor) != std::string::npos;
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The "folder" of the last active window, else its workspace's "configPath".
std::optional<std::string> lastWorkspaceText(const nlohmann::json& state) {
  const nlohmann::json* windows = member(state, "windowsState");
  const nlohmann::json* window = windows ? member(*windows, "lastActiveWindow") : nullptr;
  if (window == nullptr || !window->is_object()) return std::nullopt;
  if (const nlohmann::json* folder = member(*window, "folder"); folder && folder->is_string()) {
    return folder->get<std::string>();
  }
  const nlohmann::json* workspace = member(*window, "workspace");
  const nlohmann::json* configPath = workspace ? member(*workspace, "configPath") : nullptr;
  if (configPath == nullptr || !configPath->is_string()) return std::nullopt;
  return configPath->get<std::string>();
}

// The local path the editor's state file names as its last workspace; nothing for a remote
// workspace, a relative path or a file that is no such state.
std::optional<std::string> workspacePath(const std::filesystem::path& stateFile) {
  const std::optional<std::string> bytes = readWholeRegularFile(stateFile, kMaxStateFileBytes);
  if (!bytes) return std::nullopt;
  const nlohmann::json state = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (!state.is_object()) return std::nullopt;
  const std::optional<std::string> named = lastWorkspaceText(state);
  if (!named) return std::nullopt;
  std::string path = *named;
  if (const std::optional<Url> url = Url::parse(*named); url && url->isFileUrl()) {
    path = url->filePath();
  } else if (url) {
    return std::nullopt;
  }
  if (!path.starts_with('/')) return std::nullopt;
  return path;
}

Date modificationDate(const std::filesystem::path& file, FileEnumerator& files) {
  const std::optional<FileValues> values = files.values(file.string());
  return values && values->modified ? *values->modified : kDistantPast;
}

std::vector<std::filesystem::path> visibleEntries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  std::filesystem::directory_iterator listing(folder, error);
  for (; !error && listing != std::filesystem::directory_iterator() &&
         entries.size() < kMaxConfigEntries;
       listing.increment(error)) {
    if (!listing->path().filename().string().starts_with('.')) entries.push_back(listing->path());
  }
  if (error) return {};
  return entries;
}

}  // namespace

std::vector<WorkspaceObservation> discoverWorkspaceObservations(
    const std::optional<std::string>& application, const std::filesystem::path& configFolder,
    FileEnumerator& files) {
  const std::optional<std::string> wanted =
      application ? std::optional(normalizedAppName(*application)) : std::nullopt;
  std::vector<WorkspaceObservation> observations;
  for (const std::filesystem::path& entry : visibleEntries(configFolder)) {
    const std::string folderName = entry.filename().string();
    const std::string shownName =
        folderName == kCodeFolderName ? std::string(kCodeDisplayName) : folderName;
    if (wanted && !namesMatch(normalizedAppName(shownName), *wanted)) continue;
    const std::filesystem::path stateFile = entry / kStateFile;
    const std::optional<std::string> path = workspacePath(stateFile);
    std::error_code error;
    if (!path || !std::filesystem::exists(*path, error)) continue;
    observations.push_back({*path, shownName, modificationDate(stateFile, files)});
  }
  std::stable_sort(
      observations.begin(), observations.end(),
      [](const WorkspaceObservation& a, const WorkspaceObservation& b) { return a.date > b.date; });
  return observations;
}

}  // namespace mivora::RecentItemSearch
