#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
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

namespace mivora::uitest {

// A file result titled with its name; `section` set when given.
inline SearchCandidate fileRow(const std::string& name, std::optional<std::string> section = {}) {
  SearchCandidate::Fields fields;
  fields.id = "/home/ana/" + name;
  fields.title = name;
  fields.path = Url::fromFilePath(fields.id);
  SearchCandidate candidate(std::move(fields));
  if (section) candidate.metadata()[std::string(MetadataKey::section)] = *section;
  return candidate;
}

// A launcher view model on a manual main loop and clock whose sources find nothing; its
// background work runs when the test calls `settle()`.
class LauncherViewModelFixture : public ::testing::Test {
 protected:
  LauncherServices services() {
    LauncherServices s;
    s.mainLoop = &loop;
    s.clock = clock;
    s.settings = settings;
    s.runInBackground = background.runner();
    s.plan = [](std::string_view query, Date) {
      MivoraPlan plan;
      plan.route = MivoraPlan::Route::files;
      plan.rawQuery = std::string(query);
      std::istringstream words{std::string(query)};
      for (std::string word; words >> word;) plan.keywords.push_back(word);
      return plan;
    };
    s.fetch = [](const MivoraQueryPlan&, const std::string&, const SearchContext&,
                 std::stop_token) { return std::vector<SearchCandidate>{}; };
    s.ranker = std::make_shared<const SearchRanker>(
        kLauncherRankingWeights,
        RankerSemantics{[] { return false; }, [] { return false; },
                        [](std::string_view, std::string_view) { return 0.0; }});
    s.purgeCandidates = [](std::string_view, const SearchIntent&) {
      return std::vector<SearchCandidate>{};
    };
    s.recentItems = [](const RecentItemQuery&, const IndexPolicy&, Date) {
      return std::vector<SearchCandidate>{};
    };
    s.fileForPath = [](std::string_view) -> std::optional<SearchCandidate> { return {}; };
    s.queryAffinities = [](std::string_view, Date) {
      return std::unordered_map<std::string, double>{};
    };
    s.workspaces = ActivityWorkspaces::standIn();
    s.anchors = ContextualAnchors::standIn();
    s.codeMail = CodeMailPlanner::standIn();
    s.dispatch = [this](const SearchCandidate& candidate, SearchAction, const std::string&,
                        std::optional<std::int64_t>, const std::optional<std::string>&) {
      dispatched.push_back(candidate.id());
      return ActionDispatcher::Outcome{};
    };
    return s;
  }

  LauncherViewModel& makeViewModel() {
    vm = std::make_unique<LauncherViewModel>(services(), /*onDismiss=*/nullptr,
                                             /*startsBackgroundWork=*/false,
                                             /*animatesLayout=*/false);
    return *vm;
  }

  // Runs queued background work and due main-thread jobs until neither has any left.
  void settle() {
    loop.advance(std::chrono::milliseconds(15));
    while (background.runAll() + loop.runPending() > 0) {
    }
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
      Date(std::chrono::sys_days(std::chrono::year(2026) / 3 / 2)));
  ManualMainLoop loop{clock.get()};
  shelltest::QueuedRunner background;
  std::shared_ptr<UserSettings> settings = settingsWith();
  std::unique_ptr<LauncherViewModel> vm;
  std::vector<std::string> dispatched;  // ids of the results opened
};

}  // namespace mivora::uitest
