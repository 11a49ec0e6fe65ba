#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/files/MoveRecord.h"
#include "core/model/SearchAction.h"
#include "core/model/SearchCandidate.h"
#include "core/model/Url.h"
#include "core/shell/ActionOutcome.h"
#include "core/model/ResultAction.h"
#include "core/shell/ResultActionRegistry.h"

namespace mivora {

class AirDrop;
class ApplicationLauncher;
class FileUndoStack;
class Pasteboard;
class WindowManager;

// Carries out one result action on one result and answers what the launcher should show and
// do next. Opening, revealing, copying a result's text and opening its source page go to the
// action dispatcher (which also records the choice); trashing, moving, renaming and undoing go
// to FileOperations and the undo stack; the rest to the platform services. Every successful
// change on disk is followed by the reindex hook. Main thread; never throws, every failure is
// an outcome with `failed` set and the reason as its message.
class ResultActionExecutor {
 public:
  // The action dispatcher: performs the search action on the result for the query.
  using Dispatch =
      std::function<void(const SearchCandidate&, SearchAction, const std::string& query)>;

  // What the folder chooser shows: its message and the label of its accept button.
  struct FolderRequest {
    std::string message;      // "Choose where to move “report.pdf”"
    std::string acceptLabel;  // "Move Here"
    friend bool operator==(const FolderRequest&, const FolderRequest&) = default;
  };
  // Asks the user for a folder (may block in a modal loop); nothing when cancelled.
  using FolderChooser =
      std::function<std::optional<std::filesystem::path>(const FolderRequest& request)>;
  // Shows the share menu for the file; false when it could not be shown.
  using SharePresenter = std::function<bool(const std::filesystem::path& file)>;
  // Asks file search to bring its index up to date; returns at once.
  using ReindexHook = std::function<void()>;

  // What the executor works with. The reindex hook, the undo stack and the four platform
  // services are required; the three user-interface hooks left empty do nothing (a cancelled
  // folder choice, a share menu that cannot open, no dispatch).
  struct Dependencies {
    Dispatch dispatch;
    FolderChooser chooseFolder;
    SharePresenter presentShare;
    ReindexHook reindexHook;
    std::shared_ptr<ApplicationLauncher> launcher;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<WindowManager> windows;
    std::shared_ptr<AirDrop> airDrop;
    // Takes every change made here, and makes it through its operations.
    FileUndoStack* undoStack = nullptr;
    // The home folder of "Move To…"; empty: the user's.
    std::optional<std::filesystem::path> home;
    // Where the standard folders of "Move To…" are; empty: the user's XDG user folders.
    ResultActionRegistry::StandardFolderLocator standardFolders;
  };

  static constexpr const char* kUndoSuffix = " \u00B7 Ctrl+Z to undo";

  explicit ResultActionExecutor(Dependencies dependencies);

  // Carries out the action on the result; `query` only goes to the dispatcher.
  ActionOutcome perform(const ResultAction& action, const SearchCandidate& candidate,
                        const std::string& query) const;
  // Moves the result's file to the Trash (Ctrl+Backspace); only file results can be trashed.
  ActionOutcome trash(const SearchCandidate& candidate) const;
  // Undoes the newest record of the undo stack (Ctrl+Z).
  ActionOutcome undoLast() const;
  // Gives the result's file the new name as typed (an inline rename being committed).
  ActionOutcome rename(const SearchCandidate& candidate, const std::string& newName) const;
  // Asks where to move the result's file (the folder chooser, on the main thread): the folder
  // chosen; nothing when the result has no file, there is no chooser or none was chosen.
  std::optional<Url> askWhereToMove(const SearchCandidate& candidate) const;

 private:
  ActionOutcome move(const SearchCandidate& candidate, const Url& folder) const;
  ActionOutcome dispatch(const SearchCandidate& candidate, SearchAction action,
                         const std::string& query) const;
  ActionOutcome openWithApp(const SearchCandidate& candidate, const Url& application) const;
  ActionOutcome copyPath(const SearchCandidate& candidate) const;
  ActionOutcome copyName(const SearchCandidate& candidate) const;
  ActionOutcome copyFile(const SearchCandidate& candidate) const;
  ActionOutcome openWithMenu(const SearchCandidate& candidate) const;
  ActionOutcome moveToMenu(const SearchCandidate& candidate) const;
  ActionOutcome chooseFolder(const SearchCandidate& candidate) const;
  ActionOutcome share(const SearchCandidate& candidate) const;
  ActionOutcome airDrop(const SearchCandidate& candidate) const;
  ActionOutcome quitApp(const SearchCandidate& candidate) const;
  ActionOutcome hideApp(const SearchCandidate& candidate) const;

  // The shared tail of trash, move and rename: records the change unless nothing moved, asks
  // for a reindex and builds the outcome; a failure records nothing and asks for nothing.
  ActionOutcome changeFile(const std::function<MoveRecord()>& change,
                           const std::function<ActionOutcome(const MoveRecord&)>& success) const;
  // The id of the result's application when it runs now.
  std::optional<std::string> runningApp(const SearchCandidate& candidate) const;

  std::shared_ptr<ApplicationLauncher> launcher() const;
  std::shared_ptr<Pasteboard> pasteboard() const;
  std::shared_ptr<WindowManager> windows() const;
  std::shared_ptr<AirDrop> airDropService() const;
  FileUndoStack& undoStack() const;

  Dependencies dependencies_;
};

}  // namespace mivora
