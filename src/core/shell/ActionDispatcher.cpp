#include "core/shell/ActionDispatcher.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <set>
#include <utility>
#include <vector>

#include "core/browser/BrowserHistory.h"
#include "core/files/DownloadsPurgeService.h"
#include "core/model/MetadataKey.h"
#include "core/model/MivoraDataStore.h"
#include "core/model/ResultKinds.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/MainLoop.h"
#include "core/runtime/Text.h"
#include "core/shell/AccessibilityTabSearch.h"
#include "core/shell/BrowserTabFocuser.h"
#include "core/shell/CodeEditorLauncher.h"
#include "core/shell/OpenedResultRecorder.h"
#include "core/shell/SearchedRequest.h"
#include "core/shell/SystemTogglePerformer.h"
#include "core/sources/ClipboardCandidateProvider.h"
#include "platform/AccessibilityTree.h"
#include "platform/ApplicationLauncher.h"
#include "platform/FileRevealer.h"
#include "platform/PasteKeystroke.h"
#include "platform/Pasteboard.h"
#include "platform/ShortcutRunner.h"
#include "platform/StandardApplications.h"
#include "platform/WindowManager.h"

namespace mivora {
namespace {

constexpr std::string_view kPurgeAction = "purge_downloads";
constexpr std::string_view kTrashFileAction = "trash_file";
constexpr std::string_view kTabIdPrefix = "tab::";

std::optional<std::string> metadata(const SearchCandidate& candidate, std::string_view key) {
  return candidate.metadataValue(std::string(key));
}

bool isBrowserTab(const SearchCandidate& candidate) {
  return metadata(candidate, MetadataKey::browserTab) == "true";
}

// The candidate's path when it names a local file; any other URL counts as no path, so a
// custom scheme handler is never started from it.
std::optional<Url> filePath(const SearchCandidate& candidate) {
  const auto& path = candidate.path();
  if (!path || !path->isFileUrl()) return std::nullopt;
  return path;
}

// The candidate's link when it is a plain web address; anything else counts as no link.
std::optional<Url> safeSourceUrl(const SearchCandidate& candidate) {
  if (!candidate.sourceUrl()) return std::nullopt;
  return BrowserHistory::safeURL(*candidate.sourceUrl());
}

std::set<std::string> pathsOf(const std::vector<Url>& urls) {
  std::set<std::string> paths;
  for (const Url& url : urls) paths.insert(url.filePath());
  return paths;
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> TrashOutcome::purgeMessage() const {
  if (listChanged) return std::nullopt;
  if (movedCount == 0) return "Couldn’t move the duplicates to Trash";
  if (movedCount < requestedCount) {
    return "Moved " + std::to_string(movedCount) + " of " + std::to_string(requestedCount) +
           " duplicates to Trash · Ctrl+Z to undo";
  }
  return "Moved the duplicates to Trash · Ctrl+Z to undo";
}

ActionDispatcher::ActionDispatcher(Services services) : services_(std::move(services)) {}

ActionDispatcher::Outcome ActionDispatcher::execute(
    const SearchCandidate& candidate, SearchAction action, const std::string& originalQuery,
    std::optional<std::int64_t> rank, const std::optional<std::string>& topCandidateId) {
  postRecording(candidate, originalQuery, rank, topCandidateId);

  if (action == SearchAction::openSourceUrl && openSourcePage(candidate)) return {};
  const auto cleanUpAction = metadata(candidate, MetadataKey::action);
  if (cleanUpAction == kPurgeAction || action == SearchAction::purgeDownloads) {
    return {.trash = purgeDuplicates(candidate)};
  }
  if (cleanUpAction == kTrashFileAction) {
    if (auto outcome = trashOneFile(candidate)) return {.trash = outcome};
  }
  if (focusBrowserTab(candidate)) return {};
  if (candidate.type() == SearchCandidateType::systemToggle) {
    return {.toggleFailure = performToggle(candidate)};
  }
  executeByType(candidate, action);
  return {};
}

void ActionDispatcher::postRecording(const SearchCandidate& candidate,
                                     const std::string& originalQuery,
                                     std::optional<std::int64_t> rank,
                                     const std::optional<std::string>& topCandidateId) {
  const bool learn =
      services_.settings->learnFromChoices() && !text::trimmedWhitespace(originalQuery).empty();
  services_.recordsWriter([store = services_.store, settings = services_.settings,
                           activity = services_.activity, clock = services_.clock, candidate,
                           learn, originalQuery, rank, topCandidateId] {
    if (candidate.type() == SearchCandidateType::webPage) return;
    const std::string type(toString(candidate.type()));
    store->recordUsage(candidate.id(), type);
    // What was searched is remembered, so a pasted page of text is never compared whole with
    // every later request.
    if (learn) {
      store->recordSearch(SearchedRequest::searchedPart(originalQuery), candidate.id(), type,
                          rank, topCandidateId);
    }
    if (!settings->activityContextEnabled()) return;
    try {
      activity->recordOpened(candidate, clock->now());
    } catch (const std::exception& error) {
      // Evidence is a nicety; the choice itself was recorded above.
      FailureReport::shared().note("action dispatcher",
                                   "recording the opened item threw " + failureCause(error));
    }
  });
}

bool ActionDispatcher::openSourcePage(const SearchCandidate& candidate) {
  const auto url = safeSourceUrl(candidate);
  if (!url) return false;
  services_.launcher->openWithDefault(url->string());
  return true;
}

// Trashes the duplicates a fresh scan finds, but only when they are exactly the ones the
// summary row showed: the user confirmed those files, not whatever the folder holds now.
TrashOutcome ActionDispatcher::purgeDuplicates(const SearchCandidate& summary) {
  const PurgeAnalysis analysis = services_.purge->analyzeDownloads();
  std::vector<Url> fresh;
  for (const DuplicateGroup& group : analysis.duplicateGroups) {
    fresh.insert(fresh.end(), group.duplicates.begin(), group.duplicates.end());
  }
  const std::set<std::string> shown = pathsOf(DownloadsPurgeService::summaryTargets(summary));
  if (shown.empty() || pathsOf(fresh) != shown) return {.listChanged = true};

  // A copy of an installer goes with the installer rows, one by one, never wholesale.
  const std::set<std::string> installers = pathsOf(analysis.staleInstallers);
  std::erase_if(fresh, [&](const Url& url) { return installers.contains(url.filePath()); });
  const auto result = services_.purge->trashFiles(fresh);
  return {.movedCount = result.trashedCount, .requestedCount = static_cast<int>(fresh.size())};
}

std::optional<TrashOutcome> ActionDispatcher::trashOneFile(const SearchCandidate& candidate) {
  const auto path = filePath(candidate);
  if (!path) return std::nullopt;
  const auto result = services_.purge->trashFiles({*path});
  return TrashOutcome{.movedCount = result.trashedCount, .requestedCount = 1};
}

// A result flagged as a browser tab is tried by script once here; when that fails, window
// switching tries again. A "tab::" result without the flag gets only this attempt.
bool ActionDispatcher::focusBrowserTab(const SearchCandidate& candidate) {
  if (isBrowserTab(candidate) || candidate.id().starts_with(kTabIdPrefix)) {
    return services_.tabs->focusTab(candidate);
  }
  return false;
}

void ActionDispatcher::executeByType(const SearchCandidate& candidate, SearchAction action) {
  using Opening = ResultKind::Opening;
  switch (ResultKinds::of(candidate.type()).opening) {
    case Opening::switchToApplication: return executeAppAction(candidate);
    case Opening::focusWindow: return executeWindowAction(candidate);
    case Opening::copyClipboardEntry: return openClipboard(candidate);
    case Opening::openWebPage: return openWebPage(candidate);
    case Opening::copyCalculation: return copyCalculation(candidate);
    case Opening::runSystemAction: return;  // `execute` runs it
    case Opening::runShortcut: return runShortcut(candidate);
    case Opening::openCalendarEvent: return openCalendarEvent(candidate);
    case Opening::runTerminalCommand: return openTerminalCommand(candidate, action);
    case Opening::openFile: return openFile(candidate, action);
  }
}

void ActionDispatcher::executeAppAction(const SearchCandidate& candidate) {
  if (const auto& id = candidate.appBundleIdentifier()) {
    if (services_.windows->isRunning(*id)) {
      services_.windows->activate(*id);
      return;
    }
  }
  if (const auto entry = filePath(candidate)) services_.launcher->openWith(entry->filePath(), {});
}

void ActionDispatcher::executeWindowAction(const SearchCandidate& candidate) {
  if (isBrowserTab(candidate) && services_.tabs->focusTab(candidate)) return;

  const std::string name = candidate.originApp().value_or(candidate.title());
  const auto running = services_.windows->runningApplications();
  std::optional<RunningApplication> application;
  if (const auto& id = candidate.appBundleIdentifier()) {
    const auto found = std::ranges::find(running, *id, &RunningApplication::id);
    if (found != running.end()) application = *found;
  } else if (!name.empty()) {
    const std::string wanted = text::lowercased(name);
    const auto found = std::ranges::find_if(running, [&](const RunningApplication& app) {
      return text::lowercased(app.name) == wanted;
    });
    if (found != running.end()) application = *found;
  }
  if (!application) return;

  services_.windows->activate(application->id);
  if (isBrowserTab(candidate) && focusAccessibilityTab(*application, candidate)) return;
  if (const auto& title = candidate.windowTitle()) {
    services_.windows->raiseWindow(application->id, *title);
  }
}

bool ActionDispatcher::focusAccessibilityTab(const RunningApplication& application,
                                             const SearchCandidate& candidate) {
  const auto key = metadata(candidate, MetadataKey::axTabKey);
  if (!key || key->empty()) return false;
  const auto window = metadata(candidate, MetadataKey::parentWindowTitle);
  // The tab's own window when it is still open (an application may run several processes,
  // one per window), else the application's whole tree.
  std::shared_ptr<AccessibilityElement> root;
  if (window) {
    for (const DesktopWindow& open : services_.windows->windows()) {
      if (open.applicationId != application.id || open.title != *window) continue;
      root = services_.accessibility->windowElement(open);
      if (root) break;
    }
  }
  if (!root) root = services_.accessibility->applicationElement(application);
  if (!root) return false;
  if (window) services_.windows->raiseWindow(application.id, *window);
  const auto tab = AccessibilityTabSearch::find(root, *key);
  return tab && AccessibilityTabSearch::select(*tab);
}

void ActionDispatcher::openClipboard(const SearchCandidate& candidate) {
  // A long copy's candidate holds only its opening: the whole text comes from the history.
  const auto content = ClipboardCandidateProvider::wholeContent(candidate, *services_.store);
  if (!content) return;
  copyText(*content);
  if (services_.settings->autoPasteClipboard()) synthesizePasteCommand();
}

void ActionDispatcher::synthesizePasteCommand() {
  services_.mainLoop->postAfter(kPasteDelay,
                                [keystroke = services_.pasteKeystroke] { keystroke->send(); });
}

void ActionDispatcher::openWebPage(const SearchCandidate& candidate) {
  const auto url = safeSourceUrl(candidate);
  if (!url) return;
  if (const auto application = metadata(candidate, MetadataKey::openWithAppPath)) {
    services_.launcher->openWith(*application, {url->string()});
  } else {
    services_.launcher->openWithDefault(url->string());
  }
}

void ActionDispatcher::copyCalculation(const SearchCandidate& candidate) {
  if (const auto result = metadata(candidate, MetadataKey::calculationResult)) copyText(*result);
}

std::optional<std::string> ActionDispatcher::performToggle(const SearchCandidate& candidate) {
  const auto value = metadata(candidate, MetadataKey::systemToggle);
  if (!value) return std::nullopt;
  const auto toggle = enumFromString<SystemToggle>(*value);
  if (!toggle) return std::nullopt;
  if (*toggle == SystemToggle::allowFullDiskAccess || *toggle == SystemToggle::allowCalendarAccess) {
    services_.mainLoop->post([toggles = services_.toggles, toggle = *toggle] {
      toggles->performToggle(toggle);
    });
    return std::nullopt;
  }
  return services_.toggles->performToggle(*toggle);
}

void ActionDispatcher::runShortcut(const SearchCandidate& candidate) {
  const auto name = metadata(candidate, MetadataKey::shortcutName);
  if (!name) return;
  services_.background([shortcuts = services_.shortcuts, name = *name] { shortcuts->run(name); });
}

void ActionDispatcher::openCalendarEvent(const SearchCandidate& candidate) {
  if (const auto url = safeSourceUrl(candidate)) {
    if (services_.launcher->openWithDefault(url->string())) return;
  }
  services_.standardApplications->openCalendar();
}

void ActionDispatcher::openTerminalCommand(const SearchCandidate& candidate,
                                           SearchAction action) {
  if (action != SearchAction::copyToClipboard) {
    if (const auto folder = filePath(candidate)) {
      if (services_.standardApplications->openTerminal(folder->filePath())) return;
    }
  }
  if (const auto& command = candidate.clipboardContent()) copyText(*command);
}

void ActionDispatcher::openFile(const SearchCandidate& candidate, SearchAction action) {
  const auto file = filePath(candidate);
  if (!file) return;
  if (action == SearchAction::showInFinder) {
    services_.revealer->reveal(file->filePath());
    return;
  }
  if (const auto application = metadata(candidate, MetadataKey::openWithAppPath)) {
    services_.launcher->openWith(*application, {file->string()});
    return;
  }
  if (const auto lineText = metadata(candidate, MetadataKey::openWithLine)) {
    const auto line = parseLine(*lineText);
    if (line && services_.editor->open(file->filePath(), *line)) return;
  }
  services_.launcher->openWithDefault(file->string());
}

void ActionDispatcher::copyText(const std::string& text) { services_.pasteboard->setText(text); }

std::optional<std::int64_t> ActionDispatcher::parseLine(const std::string& text) {
  const bool signed_ = !text.empty() && (text.front() == '+' || text.front() == '-');
  const std::string_view digits = std::string_view(text).substr(signed_ ? 1 : 0);
  if (digits.empty() || !std::ranges::all_of(digits, isAsciiDigit)) return std::nullopt;
  // from_chars takes a minus but not a plus.
  const std::string_view number = text.front() == '-' ? std::string_view(text) : digits;
  std::int64_t line = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), line);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return line;
}

}  // namespace mivora
