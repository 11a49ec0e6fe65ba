#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/MetadataKey.h"
#include "core/ranking/RankingWeights.h"
#include "core/ranking/SearchRanker.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "core/shell/ActivityWorkspaces.h"
#include "core/shell/CodeMailPlanner.h"
#include "core/shell/ContextualAnchors.h"
#include "core/shell/LauncherViewModel.h"
#include "model/TestSettings.h"
#include "shell/QueuedRunner.h"
#include "shell/ShellStandIns.h"
#include "shell/ShellTestCandidates.h"

namespace mivora::shelltest {

// A file in the test user's home folder whose title is its name, so that the ranker finds
// the query's words in it.
inline SearchCandidate namedFile(const std::string& name) {
  SearchCandidate::Fields fields;
  fields.id = "/home/ana/" + name;
  fields.title = name;
  fields.path = Url::fromFilePath(fields.id);
  return SearchCandidate(std::move(fields));
}

inline std::vector<SearchCandidate> numberedFiles(const std::string& stem, int count) {
  std::vector<SearchCandidate> files;
  for (int i = 1; i <= count; ++i) {
    files.push_back(namedFile(stem + "-" + std::to_string(i) + ".txt"));
  }
  return files;
}

inline SearchCandidate inSection(SearchCandidate candidate, std::string_view section) {
  candidate.metadata()[std::string(MetadataKey::section)] = std::string(section);
  return candidate;
}

// A launcher view model on a manual main loop and clock. Its background work waits in a queue
// until `settle()` (or `background.runAll()`) runs it, so a test can type while a search is in
// flight. The sources answer from the fields below, which a test fills before `make()` or
// between searches.
class LauncherViewModelTest : public ::testing::Test {
 protected:
  using Field = LauncherViewModel::Field;
  using Candidates = std::vector<SearchCandidate>;

  // Every word of the text is a keyword of a plain file search; "clean up downloads" asks for
  // the duplicate-downloads clean-up.
  static MivoraPlan plainPlan(std::string_view query) {
    MivoraPlan plan;
    plan.route = MivoraPlan::Route::files;
    plan.rawQuery = std::string(query);
    std::istringstream words{std::string(query)};
    for (std::string word; words >> word;) plan.keywords.push_back(word);
    if (query == "clean up downloads") {
      plan.route = MivoraPlan::Route::system;
      plan.task = MivoraPlan::Task::system;
      plan.folder = "Downloads";
    }
    return plan;
  }

  LauncherServices services() {
    LauncherServices s;
    s.mainLoop = &loop;
    s.clock = clock;
    s.settings = settings;
    s.runInBackground = background.runner();
    s.plan = [this](std::string_view query, Date) {
      plannedQueries.emplace_back(query);
      return planOf(query);
    };
    s.fetch = [this](const MivoraQueryPlan& plan, const std::string& rawQuery,
                     const SearchContext&, std::stop_token) {
      fetchedQueries.push_back(rawQuery);
      fetchedPlans.push_back(plan);
      if (sources) return sources(plan, rawQuery);
      const auto found = rowsFor.find(rawQuery);
      return found == rowsFor.end() ? Candidates{} : found->second;
    };
    s.ranker = std::make_shared<const SearchRanker>(
        kLauncherRankingWeights,
        RankerSemantics{[] { return false; }, [] { return false; },
                        [](std::string_view, std::string_view) { return 0.0; }});
    s.purgeCandidates = [this](std::string_view, const SearchIntent&) { return purgeRows; };
    s.recentItems = [this](const RecentItemQuery&, const IndexPolicy&, Date) {
      return recentRows;
    };
    s.fileForPath = [this](std::string_view path) -> std::optional<SearchCandidate> {
      if (!filesOnDisk.contains(std::string(path))) return std::nullopt;
      return namedFile(std::string(path).substr(std::string("/home/ana/").size()));
    };
    s.queryAffinities = [this](std::string_view, Date) { return affinities; };
    s.workspaces = std::make_shared<NoActivityWorkspaces>();
    s.anchors = ContextualAnchors::fromChoices();
    s.codeMail = std::make_shared<SilentCodeMailPlanner>();
    s.indexChanges = indexChanges;
    s.listenToPathsFoundGone = [this](std::function<void(const std::string&)> heard) {
      tellFoundGone = std::move(heard);
      return std::make_shared<int>(0);
    };
    return s;
  }

  LauncherViewModel& make(bool animatesLayout = false) {
    vm = std::make_unique<LauncherViewModel>(services(), /*onDismiss=*/nullptr,
                                             /*startsBackgroundWork=*/false, animatesLayout);
    vm->observe([this](Field field) { ++writes[field]; });
    vm->layoutWillChange = [this](double width, double height) {
      layoutCalls.push_back({width, height});
    };
    return *vm;
  }

  // Runs queued background work and due main-thread jobs until neither has any left.
  void settle() {
    while (background.runAll() + loop.runPending() > 0) {
    }
  }

  // Types the text and lets its search run to the end.
  void search(const std::string& text) {
    vm->setQuery(text);
    loop.advance(std::chrono::milliseconds(15));
    settle();
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
      Date(std::chrono::sys_days(std::chrono::year(2026) / 3 / 2)));
  ManualMainLoop loop{clock.get()};
  QueuedRunner background;
  std::shared_ptr<UserSettings> settings = settingsWith();
  std::unique_ptr<LauncherViewModel> vm;

  std::function<MivoraPlan(std::string_view query)> planOf = &plainPlan;
  std::map<std::string, Candidates> rowsFor;  // what the sources find, by query text
  // When set, answers every fetch instead of `rowsFor`, by the plan it is asked with (a real
  // file provider, say).
  std::function<Candidates(const MivoraQueryPlan& plan, const std::string& rawQuery)> sources;
  // Where the test reports what the file index took in.
  std::shared_ptr<IndexChangeFeed> indexChanges = std::make_shared<IndexChangeFeed>();
  // Where the test tells of a path shown by name that a check after the search found gone.
  std::function<void(const std::string&)> tellFoundGone;
  Candidates purgeRows;
  Candidates recentRows;  // what an application opened last
  std::set<std::string> filesOnDisk;
  std::unordered_map<std::string, double> affinities;

  std::vector<std::string> plannedQueries;
  std::vector<std::string> fetchedQueries;
  std::vector<MivoraQueryPlan> fetchedPlans;
  std::map<Field, int> writes;
  struct Size {
    double width;
    double height;
    friend bool operator==(const Size&, const Size&) = default;
  };
  std::vector<Size> layoutCalls;
};

}  // namespace mivora::shelltest
