#include "core/shell/ResultActionExecutor.h"

#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files/FileOperationError.h"
#include "core/files/FileOperations.h"
#include "core/files/FileUndoStack.h"
#include "platform/AirDrop.h"
#include "platform/ApplicationLauncher.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"
#include "platform/WindowManager.h"

namespace mivora {
namespace {

using Case = ResultAction::Kind::Case;

constexpr const char* kNothingToOpen = "Nothing to open";
constexpr const char* kNothingToMove = "Nothing to move";
constexpr const char* kNothingToRename = "Nothing to rename";
constexpr const char* kNothingToShare = "Nothing to share";
constexpr const char* kNoPathToCopy = "No path to copy";
constexpr const char* kNoFileToCopy = "No file to copy";
constexpr const char* kNoApplication = "No app can open this";
constexpr const char* kShareMenuFailed = "Couldn\u2019t open the share menu";
constexpr const char* kOnlyFilesToTrash = "Only files can be moved to the Trash from here";
constexpr const char* kMoveHere = "Move Here";

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

std::optional<std::filesystem::path> fileOf(const SearchCandidate& candidate) {
  if (!candidate.path()) return std::nullopt;
  return std::filesystem::path(candidate.path()->filePath());
}

Url urlOf(const std::filesystem::path& path) { return Url::fromFilePath(path.string()); }

// What the desktop offers for the file: its default application and all that can open it,
// each named by its desktop entry.
ResultActionRegistry::ApplicationsForFile desktopApplicationsFor(
    const ApplicationLauncher& launcher, const Url& file) {
  const std::filesystem::path path(file.filePath());
  ResultActionRegistry::ApplicationsForFile found;
  if (const auto preferred = launcher.defaultApplicationFor(path)) {
    found.defaultApplication = urlOf(preferred->path);
  }
  for (const InstalledApplication& application : launcher.applicationsFor(path)) {
    found.applications.push_back({urlOf(application.path), application.name});
  }
  return found;
}

// The user's standard folders as their XDG configuration names them, read once.
ResultActionRegistry::StandardFolderLocator userFolderLocator() {
  return [folders = userFolders()](std::string_view title) -> std::optional<Url> {
    for (const UserFolder& folder : folders) {
      if (folder.title == title) return urlOf(folder.path);
    }
    return std::nullopt;
  };
}

}  // namespace

ResultActionExecutor::ResultActionExecutor(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {}

ActionOutcome ResultActionExecutor::perform(const ResultAction& action,
                                            const SearchCandidate& candidate,
                                            const std::string& query) const {
  const ResultAction::Kind& kind = action.kind();
  switch (kind.value()) {
    case Case::openWithApp: return openWithApp(candidate, *kind.url());
    case Case::moveToFolder: return move(candidate, *kind.url());
    case Case::open: return dispatch(candidate, SearchAction::open, query);
    case Case::reveal: return dispatch(candidate, SearchAction::showInFinder, query);
    case Case::copyText: return dispatch(candidate, SearchAction::copyToClipboard, query);
    case Case::openSourcePage: return dispatch(candidate, SearchAction::openSourceUrl, query);
    case Case::copyPath: return copyPath(candidate);
    case Case::copyName: return copyName(candidate);
    case Case::copyFile: return copyFile(candidate);
    case Case::openWithMenu: return openWithMenu(candidate);
    case Case::rename:
      if (!candidate.path()) return ActionOutcome::failure(kNothingToRename);
      return ActionOutcome::followUp(ActionOutcome::Next::rename());
    case Case::moveToMenu: return moveToMenu(candidate);
    case Case::chooseFolder: return chooseFolder(candidate);
    case Case::share: return share(candidate);
    case Case::airDrop: return airDrop(candidate);
    case Case::trash: return trash(candidate);
    case Case::undoLast: return undoLast();
    case Case::quitApp: return quitApp(candidate);
    case Case::hideApp: return hideApp(candidate);
  }
  return ActionOutcome::stays();
}

// --- File changes ---

ActionOutcome ResultActionExecutor::trash(const SearchCandidate& candidate) const {
  if (candidate.type() != SearchCandidateType::file || !candidate.path()) {
    return ActionOutcome::failure(kOnlyFilesToTrash);
  }
  return changeFile([&] { return undoStack().operations().trash(*candidate.path()); },
                    [&](const MoveRecord&) {
                      ActionOutcome outcome;
                      outcome.message =
                          "Moved " + quoted(candidate.title()) + " to Trash" + kUndoSuffix;
                      outcome.removedCandidateId = candidate.id();
                      return outcome;
                    });
}

ActionOutcome ResultActionExecutor::rename(const SearchCandidate& candidate,
                                           const std::string& newName) const {
  if (!candidate.path()) return ActionOutcome::failure(kNothingToRename);
  return changeFile([&] { return undoStack().operations().rename(*candidate.path(), newName); },
                    [&](const MoveRecord& record) {
                      ActionOutcome outcome;
                      outcome.message = "Renamed to " +
                                        quoted(record.current.lastPathComponent()) + kUndoSuffix;
                      outcome.removedCandidateId = candidate.id();
                      outcome.refreshResults = true;
                      return outcome;
                    });
}

ActionOutcome ResultActionExecutor::move(const SearchCandidate& candidate,
                                         const Url& folder) const {
  if (!candidate.path()) return ActionOutcome::failure(kNothingToMove);
  return changeFile([&] { return undoStack().operations().move(*candidate.path(), folder); },
                    [&](const MoveRecord& record) {
                      ActionOutcome outcome;
                      outcome.message = (record.partial
                                             ? FileOperations::partlyMovedMessage(record)
                                             : "Moved to " + folder.lastPathComponent()) +
                                        kUndoSuffix;
                      outcome.removedCandidateId = candidate.id();
                      outcome.refreshResults = true;
                      return outcome;
                    });
}

ActionOutcome ResultActionExecutor::undoLast() const {
  std::optional<MoveRecord> record;
  try {
    record = undoStack().undoLatest();
  } catch (const FileOperationError& error) {
    return ActionOutcome::failure(error.errorDescription());
  } catch (const std::exception& error) {
    return ActionOutcome::failure(error.what());
  }
  dependencies_.reindexHook();
  ActionOutcome outcome;
  outcome.message = "Restored " + quoted(record->origin.lastPathComponent());
  outcome.refreshResults = true;
  return outcome;
}

ActionOutcome ResultActionExecutor::changeFile(
    const std::function<MoveRecord()>& change,
    const std::function<ActionOutcome(const MoveRecord&)>& success) const {
  std::optional<MoveRecord> record;
  try {
    record = change();
  } catch (const FileOperationError& error) {
    return ActionOutcome::failure(error.errorDescription());
  } catch (const std::exception& error) {
    return ActionOutcome::failure(error.what());
  }
  if (record->origin != record->current) undoStack().record(*record);
  dependencies_.reindexHook();
  return success(*record);
}

// --- Dispatcher and platform ---

ActionOutcome ResultActionExecutor::dispatch(const SearchCandidate& candidate,
                                             SearchAction action,
                                             const std::string& query) const {
  if (dependencies_.dispatch) dependencies_.dispatch(candidate, action, query);
  return ActionOutcome::closes();
}

// Like the other starts handed to the desktop, a failed launch is not reported: the panel
// closes either way.
ActionOutcome ResultActionExecutor::openWithApp(const SearchCandidate& candidate,
                                                const Url& application) const {
  if (!candidate.path()) return ActionOutcome::failure(kNothingToOpen);
  launcher()->openWith(std::filesystem::path(application.filePath()),
                       {candidate.path()->string()});
  return ActionOutcome::closes();
}

ActionOutcome ResultActionExecutor::copyPath(const SearchCandidate& candidate) const {
  const auto file = fileOf(candidate);
  if (!file) return ActionOutcome::failure(kNoPathToCopy);
  pasteboard()->setText(file->string());
  return ActionOutcome::reportsAndCloses("Path copied");
}

ActionOutcome ResultActionExecutor::copyName(const SearchCandidate& candidate) const {
  pasteboard()->setText(candidate.title());
  return ActionOutcome::reportsAndCloses("Name copied");
}

ActionOutcome ResultActionExecutor::copyFile(const SearchCandidate& candidate) const {
  const auto file = fileOf(candidate);
  if (!file) return ActionOutcome::failure(kNoFileToCopy);
  pasteboard()->setFiles({*file});
  return ActionOutcome::reportsAndCloses("File copied");
}

ActionOutcome ResultActionExecutor::openWithMenu(const SearchCandidate& candidate) const {
  if (!candidate.path()) return ActionOutcome::failure(kNothingToOpen);
  const std::shared_ptr<ApplicationLauncher> desktop = launcher();
  std::vector<ResultAction> applications = ResultActionRegistry::openWithApps(
      *candidate.path(),
      [&desktop](const Url& file) { return desktopApplicationsFor(*desktop, file); },
      ResultActionRegistry::kOpenWithLimit);
  if (applications.empty()) return ActionOutcome::failure(kNoApplication);
  return ActionOutcome::followUp(ActionOutcome::Next::submenu(
      "Open " + quoted(candidate.title()) + " with", std::move(applications)));
}

// Offered even without a file, so the menu opens the same for every result; choosing a
// destination then reports that there is nothing to move.
ActionOutcome ResultActionExecutor::moveToMenu(const SearchCandidate& candidate) const {
  const Url home = urlOf(dependencies_.home.value_or(paths::home()));
  std::optional<Url> excluding;
  if (const auto file = fileOf(candidate)) excluding = urlOf(file->parent_path());
  const auto locate =
      dependencies_.standardFolders ? dependencies_.standardFolders : userFolderLocator();
  return ActionOutcome::followUp(ActionOutcome::Next::submenu(
      "Move " + quoted(candidate.title()) + " to",
      ResultActionRegistry::moveDestinations(home, excluding, locate)));
}

ActionOutcome ResultActionExecutor::chooseFolder(const SearchCandidate& candidate) const {
  if (!candidate.path()) return ActionOutcome::failure(kNothingToMove);
  const std::optional<Url> folder = askWhereToMove(candidate);
  if (!folder) return ActionOutcome::stays();
  return move(candidate, *folder);
}

std::optional<Url> ResultActionExecutor::askWhereToMove(const SearchCandidate& candidate) const {
  if (!candidate.path() || !dependencies_.chooseFolder) return std::nullopt;
  const FolderRequest request{"Choose where to move " + quoted(candidate.title()), kMoveHere};
  const std::optional<std::filesystem::path> folder = dependencies_.chooseFolder(request);
  if (!folder) return std::nullopt;
  return urlOf(*folder);
}

ActionOutcome ResultActionExecutor::share(const SearchCandidate& candidate) const {
  const auto file = fileOf(candidate);
  if (!file) return ActionOutcome::failure(kNothingToShare);
  if (!dependencies_.presentShare || !dependencies_.presentShare(*file)) {
    return ActionOutcome::failure(kShareMenuFailed);
  }
  return ActionOutcome::stays();
}

ActionOutcome ResultActionExecutor::airDrop(const SearchCandidate& candidate) const {
  const auto file = fileOf(candidate);
  const std::shared_ptr<AirDrop> sender = airDropService();
  if (!file || !sender->isAvailable()) {
    return ActionOutcome::failure(std::string(AirDrop::kUnavailableMessage));
  }
  sender->send(*file);
  return ActionOutcome::closes();
}

// Asks politely, as the window's close button would; the application may still ask the user.
ActionOutcome ResultActionExecutor::quitApp(const SearchCandidate& candidate) const {
  const auto application = runningApp(candidate);
  if (!application || !windows()->quit(*application)) {
    return ActionOutcome::failure(candidate.title() + " isn\u2019t running");
  }
  return ActionOutcome::reportsAndCloses("Asked " + candidate.title() + " to quit");
}

ActionOutcome ResultActionExecutor::hideApp(const SearchCandidate& candidate) const {
  if (const auto application = runningApp(candidate)) windows()->hide(*application);
  return ActionOutcome::closes();
}

std::optional<std::string> ResultActionExecutor::runningApp(
    const SearchCandidate& candidate) const {
  const auto& application = candidate.appBundleIdentifier();
  if (!application || !windows()->isRunning(*application)) return std::nullopt;
  return application;
}

// --- Services ---

std::shared_ptr<ApplicationLauncher> ResultActionExecutor::launcher() const {
  return dependencies_.launcher;
}

std::shared_ptr<Pasteboard> ResultActionExecutor::pasteboard() const {
  return dependencies_.pasteboard;
}

std::shared_ptr<WindowManager> ResultActionExecutor::windows() const {
  return dependencies_.windows;
}

std::shared_ptr<AirDrop> ResultActionExecutor::airDropService() const {
  return dependencies_.airDrop;
}

FileUndoStack& ResultActionExecutor::undoStack() const {
  return *dependencies_.undoStack;
}

}  // namespace mivora
