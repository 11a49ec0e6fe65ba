#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/model/SearchAction.h"
#include "core/model/SearchCandidate.h"
#include "core/shell/BackgroundRunner.h"

namespace mivora {

class AccessibilityTree;
class ApplicationLauncher;
class BrowserTabFocuser;
class Clock;
class CodeEditorLauncher;
class DownloadsPurgeService;
class FileRevealer;
class MainLoop;
class MivoraDataStore;
class OpenedResultRecorder;
class Pasteboard;
class PasteKeystroke;
struct RunningApplication;
class ShortcutRunner;
class StandardApplications;
class SystemTogglePerformer;
class UserSettings;
class WindowManager;

// What moving clean-up files to the Trash came to, for the launcher's message.
struct TrashOutcome {
  // The Downloads folder no longer holds exactly the duplicates that were shown, so nothing
  // was moved; the launcher shows the fresh rows and asks again.
  bool listChanged = false;
  int movedCount = 0;      // files now in the Trash (one undo step)
  int requestedCount = 0;  // files that were to be moved

  // The status line after the clean-up summary: nothing when the list changed.
  std::optional<std::string> purgeMessage() const;

  friend bool operator==(const TrashOutcome&, const TrashOutcome&) = default;
};

// Turns a request to act on a result into the desktop calls that open, switch to, copy, paste
// or trash it, and records the choice for ranking and the activity history. It never runs a
// shell command, and text that came from outside (a page or event link) only ever opens as a
// plain web address.
class ActionDispatcher {
 public:
  // Everything the dispatcher reaches; the program fills it in its composition root
  // (`LiveServices::actionDispatcher`).
  struct Services {
    MainLoop* mainLoop = nullptr;
    // Runs the shortcuts, whose tools may never exit, off the main thread.
    BackgroundRunner background;
    // Writes what was chosen (usage, search history, the opened activity) off the main thread,
    // one job after another in the order given: a store another process holds makes a write
    // wait, never the panel.
    BackgroundRunner recordsWriter;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<MivoraDataStore> store;
    std::shared_ptr<UserSettings> settings;
    DownloadsPurgeService* purge = nullptr;
    std::shared_ptr<ApplicationLauncher> launcher;
    std::shared_ptr<FileRevealer> revealer;
    std::shared_ptr<WindowManager> windows;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<PasteKeystroke> pasteKeystroke;
    std::shared_ptr<StandardApplications> standardApplications;
    std::shared_ptr<ShortcutRunner> shortcuts;
    std::shared_ptr<BrowserTabFocuser> tabs;
    std::shared_ptr<SystemTogglePerformer> toggles;
    std::shared_ptr<OpenedResultRecorder> activity;
    std::shared_ptr<CodeEditorLauncher> editor;
    std::shared_ptr<AccessibilityTree> accessibility;
  };

  // What a request came to; only the clean-up rows and system toggles report anything.
  struct Outcome {
    std::optional<TrashOutcome> trash;
    // A system toggle that could not be done, in words for the status line.
    std::optional<std::string> toggleFailure;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // The delay before the paste keystroke, so the launcher panel is gone when it is typed.
  static constexpr std::chrono::milliseconds kPasteDelay{100};

  explicit ActionDispatcher(Services services);

  // Main thread, except for the clean-up rows (the duplicates' summary, a "trash_file" row),
  // which block on the file system and may be sent from any thread, and the system toggles,
  // which block until their tool has ended and are sent from a worker (the permission rows
  // among them are handed to the main loop). Carries out `action` on
  // the result and hands the recording of the choice to the records writer: never for a
  // web page; a usage count always; a search-history
  // row with `originalQuery` as typed when learning is on and the query is not blank; an
  // "opened" event when activity context is on. `rank` is the result's 0-based row and
  // `topCandidateId` the first row's id, when the caller knows them.
  Outcome execute(const SearchCandidate& candidate, SearchAction action,
                  const std::string& originalQuery, std::optional<std::int64_t> rank = std::nullopt,
                  const std::optional<std::string>& topCandidateId = std::nullopt);

  // Main thread. Types the paste shortcut `kPasteDelay` from now.
  void synthesizePasteCommand();

  // The line of an "openWithLine" value: an optional sign, then decimal digits and nothing
  // else, within 64 bits.
  static std::optional<std::int64_t> parseLine(const std::string& text);

 private:
  void postRecording(const SearchCandidate& candidate, const std::string& originalQuery,
                     std::optional<std::int64_t> rank,
                     const std::optional<std::string>& topCandidateId);
  bool openSourcePage(const SearchCandidate& candidate);
  TrashOutcome purgeDuplicates(const SearchCandidate& summary);
  std::optional<TrashOutcome> trashOneFile(const SearchCandidate& candidate);
  bool focusBrowserTab(const SearchCandidate& candidate);
  void executeByType(const SearchCandidate& candidate, SearchAction action);

  void executeAppAction(const SearchCandidate& candidate);
  void executeWindowAction(const SearchCandidate& candidate);
  bool focusAccessibilityTab(const RunningApplication& application,
                             const SearchCandidate& candidate);
  void openClipboard(const SearchCandidate& candidate);
  void openWebPage(const SearchCandidate& candidate);
  void copyCalculation(const SearchCandidate& candidate);
  std::optional<std::string> performToggle(const SearchCandidate& candidate);
  void runShortcut(const SearchCandidate& candidate);
  void openCalendarEvent(const SearchCandidate& candidate);
  void openTerminalCommand(const SearchCandidate& candidate, SearchAction action);
  void openFile(const SearchCandidate& candidate, SearchAction action);
  void copyText(const std::string& text);

  Services services_;
};

}  // namespace mivora
