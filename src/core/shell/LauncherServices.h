#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/files/IndexChangeFeed.h"
#include "core/model/ChoiceRecord.h"
#include "core/model/IndexPolicy.h"
#include "core/model/MivoraQueryPlan.h"
#include "core/model/RecentItemQuery.h"
#include "core/model/SearchAction.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchContext.h"
#include "core/model/SearchIntent.h"
#include "core/ranking/SearchRanker.h"
#include "core/runtime/Date.h"
#include "core/shell/ActionDispatcher.h"
#include "core/shell/ResultActionExecutor.h"
#include "core/understanding/MivoraPlan.h"

namespace mivora {

class ActivityWorkspaces;
class Clock;
class CodeMailPlanner;
class ContextualAnchors;
class FileUndoStack;
class MainLoop;
class QuickLookPreviewManager;
class ResultActionExecutor;
class UserSettings;

// Everything the launcher view model asks of the rest of the program, each replaceable in
// tests; the program fills it in its composition root (`LiveServices::launcher`). Members marked "blocking" are only ever called off the main thread, through
// `runInBackground`; the others are called on the main thread.
struct LauncherServices {
  using Candidates = std::vector<SearchCandidate>;

  MainLoop* mainLoop = nullptr;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<UserSettings> settings;
  // Runs a job off the main thread (the shared pool).
  std::function<void(std::function<void()>)> runInBackground;

  // The rule plan of the typed text (query understanding's plan cache).
  std::function<MivoraPlan(std::string_view query, Date now)> plan;
  // Blocking: reads what `plan` reads besides the text (the commands of the shell histories),
  // once at start-up; a query planned before it has ended is planned again once it has.
  std::function<void()> preparePlanning;
  // Blocking: the capability-level plan fanned out to the sources.
  std::function<Candidates(const MivoraQueryPlan& plan, const std::string& rawQuery,
                           const SearchContext& context, std::stop_token stop)>
      fetch;
  // The lexical ranker every search uses (the launcher's weights, the shared semantic matcher).
  std::shared_ptr<const SearchRanker> ranker;
  // Blocking: warms the semantic matcher for the texts; nobody waits for it.
  std::function<void(std::vector<std::string> targets)> prewarmSemantic;

  // Blocking: the clean-up rows of the Downloads folder.
  std::function<Candidates(std::string_view query, const SearchIntent& intent)> purgeCandidates;
  // Blocking: the item an application used most recently.
  std::function<Candidates(const RecentItemQuery& query, const IndexPolicy& policy, Date now)>
      recentItems;
  // Blocking: the file result for an absolute path on disk now, or nothing.
  std::function<std::optional<SearchCandidate>(std::string_view path)> fileForPath;
  // Blocking: makes sure the file index is ready (start-up).
  std::function<void()> prepareIndex;
  // Tells of the changes the file index took in, so that the rows on screen are searched
  // again when a change could alter them. Unset: only typing searches again.
  std::shared_ptr<IndexChangeFeed> indexChanges;
  // Calls its argument (any thread) after each read of a calendar file, while the handle it
  // returns is kept, so that rows shown while the calendars were read are searched again.
  // Unset: calendar reads are not heard.
  std::function<std::shared_ptr<void>(std::function<void()>)> listenToCalendarReads;
  // Calls its argument (any thread) with each path shown by its name (its storage did not
  // answer in time) that a check after the search found gone, while the handle it returns is
  // kept, so that the row leaves the list at once. Unset: such rows leave at the next search.
  std::function<std::shared_ptr<void>(std::function<void(const std::string&)>)>
      listenToPathsFoundGone;
  // Off the main thread: refreshes the application catalogue and the router's embeddings.
  std::function<void()> warmUpCatalogs;

  // Blocking: the per-query context sources.
  std::function<std::unordered_map<std::string, std::int64_t>()> usageCounts;
  std::function<std::unordered_map<std::string, Date>()> usageLastOpened;
  std::function<std::vector<ChoiceRecord>()> choiceRecords;
  // How closely each remembered result id is tied to the query by past choices (0…1).
  std::function<std::unordered_map<std::string, double>(std::string_view query, Date now)>
      queryAffinities;
  std::function<std::unordered_map<std::string, Date>(const IndexPolicy& policy, Date now)>
      lastUsedDates;
  // The frontmost application's display name; nothing when none or unknown.
  std::function<std::optional<std::string>()> frontmostAppName;
  std::shared_ptr<ActivityWorkspaces> workspaces;
  std::shared_ptr<ContextualAnchors> anchors;
  std::shared_ptr<CodeMailPlanner> codeMail;
  // The user's home folder (for the mail index rebuild).
  std::string home;

  // --- The commands on the shown results; each may stay empty, the command then does
  // nothing. ---
  // Opens, reveals or trashes the result and records the choice (`ActionDispatcher::execute`).
  // Blocking for the clean-up rows (the duplicates' summary, a "trash_file" row), which are
  // sent off the main thread; any other result is sent on the main thread.
  std::function<ActionDispatcher::Outcome(const SearchCandidate& candidate, SearchAction action,
                                          const std::string& query,
                                          std::optional<std::int64_t> rank,
                                          const std::optional<std::string>& topCandidateId)>
      dispatch;
  // The actions menu's, Ctrl+Backspace's, Ctrl+Z's and the rename's executor.
  std::shared_ptr<const ResultActionExecutor> actions;
  // The stack `actions` records its changes on.
  FileUndoStack* undoStack = nullptr;
  // Whether the application with this id runs now.
  std::function<bool(const std::string& applicationId)> isAppRunning;
  QuickLookPreviewManager* quickLook = nullptr;
  // Blocking: teaches the intent router that the typed text asks for the route.
  std::function<void(const std::string& rawQuery, MivoraPlan::Route route, Date now)>
      recordRouteExample;

  // What only a window can do for the result actions; empty members do nothing (headless).
  struct UserInterface {
    ResultActionExecutor::FolderChooser chooseFolder;
    ResultActionExecutor::SharePresenter presentShare;
  };
};

}  // namespace mivora
