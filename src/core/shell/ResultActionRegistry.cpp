#include "core/shell/ResultActionRegistry.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/browser/BrowserHistory.h"
#include "core/model/CandidateId.h"
#include "core/model/KeyHint.h"
#include "core/model/MetadataKey.h"
#include "core/model/ResultKinds.h"
#include "core/shell/OpenWithResolver.h"
#include "platform/UserStorage.h"

namespace mivora {
namespace {

using Case = ResultAction::Kind::Case;
using Type = SearchCandidateType;

constexpr std::string_view kActionIdPrefix = "action::";
constexpr std::string_view kTrashFileAction = "trash_file";

constexpr std::string_view kHintReturn = KeyHint::kReturn;
constexpr std::string_view kHintUndo = KeyHint::kCommandZ;

constexpr std::string_view kOpenTitle = "Open";
constexpr std::string_view kMoveToTrashTitle = "Move to Trash";
constexpr std::string_view kSwitchToTabTitle = "Switch to Tab";
constexpr std::string_view kDefaultSuffix = " (default)";

struct StandardFolder {
  std::string_view title;
  std::string_view systemImage;
};
constexpr std::array<StandardFolder, 6> kStandardFolders = {{
    {"Desktop", "menubar.dock.rectangle"},
    {"Documents", "doc.text"},
    {"Downloads", "arrow.down.circle"},
    {"Pictures", "photo"},
    {"Movies", "film"},
    {"Music", "music.note"},
}};

ResultAction entry(ResultAction::Kind kind, std::string_view title, std::string_view symbol,
                   std::optional<std::string_view> hint = std::nullopt) {
  return ResultAction::entry(std::move(kind), title, symbol, hint);
}

bool isSynthetic(const SearchCandidate& candidate) {
  return candidate.id().starts_with(kActionIdPrefix) ||
         candidate.id().starts_with(CandidateId::purge) ||
         candidate.metadata().contains(std::string(MetadataKey::action));
}

bool hasSafeSourcePage(const SearchCandidate& candidate) {
  return candidate.sourceUrl() && BrowserHistory::safeURL(*candidate.sourceUrl());
}

// "/usr/share/applications/Viewer.desktop" and "/Applications/Viewer.app/" both give "Viewer".
std::string fileNameWithoutExtension(std::string_view path) {
  std::filesystem::path name(path);
  while (name.has_relative_path() && !name.has_filename()) name = name.parent_path();
  return name.stem().string();
}

std::vector<ResultAction> typeActions(const SearchCandidate& candidate, bool isAppRunning) {
  const ResultKind::ActionContext context{.isAppRunning = isAppRunning,
                                          .hasSafeSourcePage = hasSafeSourcePage(candidate)};
  return ResultKinds::of(candidate.type()).actions(candidate, context);
}

// The title of a rule that decides Return before the actions list does, if one applies.
std::optional<std::string> specialPrimaryTitle(const SearchCandidate& candidate) {
  if (candidate.id() == CandidateId::purgeSummary) return std::string(kMoveToTrashTitle);
  if (candidate.metadataValue(std::string(MetadataKey::action)) == kTrashFileAction) {
    return std::string(kMoveToTrashTitle);
  }
  if (candidate.metadataValue(std::string(MetadataKey::browserTab)) == "true" ||
      candidate.id().starts_with(CandidateId::tab)) {
    return std::string(kSwitchToTabTitle);
  }
  if (candidate.type() == Type::file || candidate.type() == Type::webPage) {
    if (auto appPath = candidate.metadataValue(std::string(MetadataKey::openWithAppPath))) {
      // A stamped row carries the name already, so the entry is not read on every selection.
      auto name = candidate.metadataValue(std::string(OpenWithResolver::kAppNameKey));
      if (!name || name->empty()) name = OpenWithResolver::applicationName(*appPath);
      return "Open in " + *name;
    }
  }
  return std::nullopt;
}

// Folders compare as their paths with "." and ".." resolved and no trailing slash.
std::filesystem::path standardized(const Url& folder) {
  std::filesystem::path path = std::filesystem::path(folder.filePath()).lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

bool isDirectory(const Url& folder) {
  const auto status = UserStorage::shared()->status(folder.filePath());
  return status.value && status.value->kind == UserStorage::Kind::folder;
}

}  // namespace

ResultAction ResultActionRegistry::undoEntry(const MoveRecord& undo) {
  return entry(Case::undoLast, undo.undoTitle(), "arrow.uturn.backward", kHintUndo);
}

std::vector<ResultAction> ResultActionRegistry::actions(const SearchCandidate& candidate,
                                                        const std::optional<MoveRecord>& undo,
                                                        bool isAppRunning) {
  std::vector<ResultAction> list;
  if (undo) list.push_back(undoEntry(*undo));
  if (isSynthetic(candidate)) return list;
  for (ResultAction& action : typeActions(candidate, isAppRunning)) {
    list.push_back(std::move(action));
  }
  return list;
}

std::string ResultActionRegistry::primaryTitle(const SearchCandidate& candidate,
                                               bool isAppRunning) {
  if (auto title = specialPrimaryTitle(candidate)) return *title;
  for (const ResultAction& action : actions(candidate, std::nullopt, isAppRunning)) {
    if (action.hint == kHintReturn) return action.title();
  }
  return std::string(kOpenTitle);
}

std::vector<ResultAction> ResultActionRegistry::quickActions(const SearchCandidate& candidate) {
  if (isSynthetic(candidate)) return {};
  return ResultKinds::of(candidate.type()).quickActions;
}

std::vector<ResultAction> ResultActionRegistry::moveDestinations(
    const Url& home, const std::optional<Url>& excluding, const StandardFolderLocator& locate) {
  std::vector<ResultAction> list;
  const std::optional<std::filesystem::path> excluded =
      excluding ? std::optional(standardized(*excluding)) : std::nullopt;
  for (const StandardFolder& standard : kStandardFolders) {
    const std::optional<Url> folder = locate(standard.title);
    if (!folder || !isDirectory(*folder)) continue;
    if (excluded && standardized(*folder) == *excluded) continue;
    list.push_back(
        entry(ResultAction::Kind::moveToFolder(*folder), standard.title, standard.systemImage));
  }
  list.push_back(entry(ResultAction::Kind::moveToFolder(home), "Home", "house"));
  list.push_back(entry(Case::chooseFolder, "Choose Folder\u2026", "folder.badge.questionmark"));
  return list;
}

std::vector<ResultAction> ResultActionRegistry::moveDestinations(
    const Url& home, const std::optional<Url>& excluding) {
  const std::filesystem::path homePath(home.filePath());
  return moveDestinations(home, excluding, [&homePath](std::string_view title) {
    return std::optional(Url::fromFilePath((homePath / title).string()));
  });
}

std::vector<ResultAction> ResultActionRegistry::openWithApps(const Url& file,
                                                             const ApplicationLookup& lookup,
                                                             int limit) {
  ApplicationsForFile found = lookup(file);
  std::vector<Application>& apps = found.applications;
  const auto isDefault = [&found](const Application& app) {
    return found.defaultApplication && app.location == *found.defaultApplication;
  };
  if (auto it = std::find_if(apps.begin(), apps.end(), isDefault); it != apps.end()) {
    std::rotate(apps.begin(), it, it + 1);
  }
  const auto kept = static_cast<std::size_t>(std::max(limit, 0));
  if (apps.size() > kept) apps.erase(apps.begin() + static_cast<std::ptrdiff_t>(kept), apps.end());

  std::vector<ResultAction> list;
  list.reserve(apps.size());
  for (const Application& app : apps) {
    std::string title = app.name.empty() ? fileNameWithoutExtension(app.location.filePath())
                                         : app.name;
    if (isDefault(app)) title += kDefaultSuffix;
    list.push_back(entry(ResultAction::Kind::openWithApp(app.location), title, "app"));
  }
  return list;
}

}  // namespace mivora
