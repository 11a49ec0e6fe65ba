#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/shell/settings/SearchPageModel.h"
#include "diagnostics/ProgramRun.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/linux/JsonDefaultsStore.h"
#include "store/ScratchFolder.h"

// The Search page's folder list as the program reads it: a folder added on the page, outside
// the home folder, is crawled by the next run and its file found.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace evaltest;

std::vector<std::string> resultPaths(const Json& report) {
  std::vector<std::string> paths;
  if (!report.is_array() || report.empty()) return paths;
  for (const Json& result : report[0].value("results", Json::array())) {
    paths.push_back(result.value("path", ""));
  }
  return paths;
}

TEST(SearchSettingsLiveEval, aFolderAddedOutsideTheHomeFolderIsSearched) {
  storetest::ScratchFolder folder;
  const fs::path outside = folder / "external-disk/ledgers";
  write(outside / "zebra-quartz-ledger.txt", "the ledger of the zebra farm", secondsAgo(std::chrono::hours(2)));

  const auto ask = [&](const std::string& name) {
    ProgramRun run(folder / name);
    for (const char* hidden : {".local/share", ".config", ".cache", ".local/state"}) {
      fs::create_directories(run.home() / hidden);
    }
    return run;
  };
  const auto search = [&](ProgramRun& run) {
    std::ofstream(run.path("queries.jsonl")) << "{\"id\":\"ledger\",\"q\":\"zebra quartz ledger\"}\n";
    run.start({"--live-eval", run.path("queries.jsonl").string(), run.path("report.json").string()});
    EXPECT_EQ(run.wait(), 0) << run.output("stderr");
    const auto text = fileContents(run.path("report.json"));
    return resultPaths(text ? Json::parse(*text, nullptr, false) : Json());
  };
  const std::string expected = (outside / "zebra-quartz-ledger.txt").string();

  ProgramRun before = ask("before");
  EXPECT_EQ(std::ranges::count(search(before), expected), 0) << "not searched by default";

  ProgramRun after = ask("after");
  auto settings = std::make_shared<UserSettings>(
      std::make_shared<JsonDefaultsStore>(after.home() / ".config/mivora/defaults.json"),
      std::make_shared<FakeLoginItemService>());
  auto page = SearchPageModel::make({.settings = settings,
                                     .background = inlineRunner(),
                                     .toMain = [](std::function<void()> step) { step(); }});
  page->addFolder(SearchPageModel::FolderList::searched, outside.string());
  ASSERT_EQ(settings->indexExtraFolders(), std::vector<std::string>{outside.string()});
  EXPECT_EQ(std::ranges::count(search(after), expected), 1);
}

}  // namespace
}  // namespace mivora
