#include <algorithm>
#include <system_error>

#include "core/files/RecentItemSearch.h"
#include "core/model/Url.h"
#include "core/runtime/FailureOnce.h"
#include "core/runtime/JsonScanner.h"
#include "core/runtime/Text.h"
#include "platform/FileEnumerator.h"
#include "platform/SafeFileReader.h"
#include "platform/UserStorage.h"

namespace mivora::RecentItemSearch {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStateFile = "User/globalStorage/storage.json";
constexpr std::string_view kCodeFolderName = "Code";
constexpr std::string_view kCodeDisplayName = "Visual Studio Code";
constexpr std::string_view kCodeNormalizedName = "code";

// Editors keep their window state, recent lists and more here: tens of KB, a few MB with long
// recent lists. Read whole (and scanned, never built into a tree), so the cap is what one
// search may read per editor.
constexpr std::size_t kMaxStateFileBytes = 8 * 1024 * 1024;
// The state nests a handful of levels (windowsState.openedWindows[].uiState…); far deeper is
// no editor's state.
constexpr int kMaxStateDepth = 32;

FailureOnce& refusals() {
  static FailureOnce* const once = new FailureOnce("recent items");  // lives until the end
  return *once;
}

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

// The text at the cursor, else nothing (the value is passed over).
void readText(JsonScanner& json, std::optional<std::string>& text) {
  if (std::optional<std::string> read = json.string()) text = std::move(read);
}

// The "folder" of the last active window, else its workspace's "configPath". A member met
// twice counts with its last value.
struct LastWindow {
  std::optional<std::string> folder;
  std::optional<std::string> configPath;
};

void readWorkspace(JsonScanner& json, LastWindow& window) {
  json.forEachMember([&](std::string_view key) {
    if (key != "configPath") return false;
    readText(json, window.configPath);
    return true;
  });
}

void readLastWindow(JsonScanner& json, LastWindow& window) {
  json.forEachMember([&](std::string_view key) {
    if (key == "folder") {
      window.folder.reset();
      readText(json, window.folder);
      return true;
    }
    if (key != "workspace") return false;
    window.configPath.reset();
    readWorkspace(json, window);
    return true;
  });
}

std::optional<std::string> lastWorkspaceText(std::string_view state, const fs::path& stateFile) {
  JsonScanner json(state, kMaxStateDepth);
  std::optional<LastWindow> window;
  json.forEachMember([&](std::string_view key) {
    if (key != "windowsState") return false;
    window.reset();
    json.forEachMember([&](std::string_view windowsKey) {
      if (windowsKey != "lastActiveWindow") return false;
      window.emplace();
      readLastWindow(json, *window);
      return true;
    });
    return true;
  });
  if (json.tooDeep()) {
    refusals().note(stateFile.string(), "the editor state file " + stateFile.string() +
                                            " nests deeper than " + std::to_string(kMaxStateDepth) +
                                            " levels: its last workspace is left out of recent items");
  }
  if (!json.finished() || !window) return std::nullopt;
  return window->folder ? window->folder : window->configPath;
}

// The state file's text, or nothing when it cannot be read or is past the size cap.
std::optional<std::string> stateText(const fs::path& stateFile) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(stateFile, error);
  if (error) return std::nullopt;
  if (size > kMaxStateFileBytes) {
    refusals().note(stateFile.string(), "the editor state file " + stateFile.string() + " is " +
                                            megabytesText(size) + ", more than " +
                                            megabytesText(kMaxStateFileBytes) +
                                            ": its last workspace is left out of recent items");
    return std::nullopt;
  }
  return readWholeRegularFile(stateFile, kMaxStateFileBytes);
}

// The local path the editor's state file names as its last workspace; nothing for a remote
// workspace, a relative path or a file that is no such state.
std::optional<std::string> workspacePath(const fs::path& stateFile) {
  const std::optional<std::string> bytes = stateText(stateFile);
  if (!bytes) return std::nullopt;
  const std::optional<std::string> named = lastWorkspaceText(*bytes, stateFile);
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
    // The workspace is the user's: asked through the door to the user's storage, and kept by
    // its name while its storage waits.
    if (!path || UserStorage::shared()->status(*path).absent()) continue;
    observations.push_back({*path, shownName, modificationDate(stateFile, files)});
  }
  std::stable_sort(
      observations.begin(), observations.end(),
      [](const WorkspaceObservation& a, const WorkspaceObservation& b) { return a.date > b.date; });
  return observations;
}

}  // namespace mivora::RecentItemSearch
