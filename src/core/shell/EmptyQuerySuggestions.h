#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/SearchCandidate.h"
#include "core/model/UsageRecord.h"
#include "core/model/UserSettings.h"
#include "core/runtime/Clock.h"
#include "core/runtime/Date.h"
#include "core/runtime/MainLoop.h"
#include "core/shell/ApplicationSource.h"
#include "core/shell/BackgroundRunner.h"
#include "core/shell/ShellServices.h"
#include "core/shell/WorkHolds.h"

namespace mivora {

// What the launcher offers while the query is empty: files recently opened through it,
// applications opened often, and the newest files of the index, in three sections. Showing
// paints the previous suggestions at once and refreshes them in the background; a refresh
// that comes back after the user typed, or after a newer refresh started, is dropped.
//
// `show()` and the callbacks run on the main thread; `build()` blocks and runs anywhere.
class EmptyQuerySuggestions {
 public:
  static constexpr std::size_t kRecentRecordsRead = 12;
  static constexpr std::size_t kRecentRows = 4;
  static constexpr std::size_t kFrequentRecordsRead = 12;
  static constexpr int kFrequentRows = 4;
  static constexpr int kNewFileRows = 3;

  static constexpr std::string_view kRecentSection = "Recent";
  static constexpr std::string_view kFrequentAppsSection = "Frequent apps";
  static constexpr std::string_view kNewFilesSection = "New files";
  static constexpr std::string_view kSuggestedStatus = "Suggested for you";
  static constexpr std::string_view kTypeToSearchStatus = "Type to search";

  // Where suggestions come from. Each function may block.
  struct Sources {
    std::function<std::vector<UsageRecord>()> usage;
    // The result for a file on disk now; nothing when it no longer exists.
    std::function<std::optional<SearchCandidate>(const std::string& path)> fileAtPath;
    std::shared_ptr<const ApplicationSource> applications;  // may be null: no applications
    // The newest indexed files whose ids are not excluded.
    std::function<std::vector<SearchCandidate>(int limit, const std::set<std::string>& excluding)>
        newFiles;
    std::shared_ptr<UserSettings> settings;
  };

  // The program's data store, file provider and settings, the given applications, and the
  // launcher's reading of a path on disk.
  static Sources live(std::shared_ptr<const ApplicationSource> applications,
                      const ShellServices& services,
                      std::function<std::optional<SearchCandidate>(std::string_view path)> fileAtPath);

  // At most 11 suggestions, in the order Recent, Frequent apps, New files, no id twice.
  static std::vector<SearchCandidate> build(const Sources& sources, Date now);

  // The launcher's side.
  struct Host {
    std::function<std::vector<std::string>()> candidateIds;  // ids of the rows shown
    // Shows the rows (the launcher schedules a preview and lays the panel out).
    std::function<void(std::vector<SearchCandidate>)> setCandidates;
    std::function<void()> selectFirstRow;
    std::function<std::string()> statusMessage;
    std::function<void(std::string)> setStatusMessage;
    std::function<std::uint64_t()> searchGeneration;
    // The query trimmed of white space and newlines is empty.
    std::function<bool()> queryIsEmpty;
    // A hold on the settling of the launcher's search (`SearchDriver::holdSettling`), which a
    // refresh keeps until it has published or dropped its rows. Unset: no hold.
    std::function<WorkHolds::Hold()> holdSettling;
  };

  struct Environment {
    MainLoop* mainLoop = nullptr;
    BackgroundRunner runInBackground;
    std::shared_ptr<const Clock> clock;
    Sources sources;
  };

  EmptyQuerySuggestions(Environment environment, Host host);
  // A refresh in flight is dropped.
  ~EmptyQuerySuggestions();
  EmptyQuerySuggestions(const EmptyQuerySuggestions&) = delete;
  EmptyQuerySuggestions& operator=(const EmptyQuerySuggestions&) = delete;

  // `showSuggestions()`.
  void show();

  // The suggestions built last; empty until the first refresh came back.
  const std::vector<SearchCandidate>& lastSuggestions() const;

 private:
  struct State;
  static void publish(const std::shared_ptr<State>& state, std::vector<SearchCandidate> built);

  std::shared_ptr<State> state_;
};

}  // namespace mivora
