#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NamedRows.h"
#include "core/runtime/Clock.h"
#include "core/understanding/planning/IntentRouter.h"
#include "core/understanding/planning/UserRouteExamples.h"
#include "platform/Paths.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Route = IntentRouter::Route;

class UserRouteExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (paths::xdgDataHome() / "route-examples-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path location() const { return folder_ / "Mivora" / "router-examples.json"; }

  void writeFile(const std::string& contents) const {
    fs::create_directories(location().parent_path());
    std::ofstream(location()) << contents;
  }
  std::string fileContents() const {
    std::ifstream file(location());
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
  }
  json fileJson() const { return json::parse(fileContents()); }

  static json stored(const std::string& text, const std::string& route) {
    return {{"text", text}, {"route", route}};
  }

  fs::path folder_;
  IntentRouter router_{{{"beta", Route::mail}}, /*embedding=*/nullptr};
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(UserRouteExamplesTest, recordingTeachesTheRouterEveryTimeButStoresOnce) {
  UserRouteExamples store(location(), clock_);
  store.record("alpha", Route::files, router_);
  store.record("alpha", Route::files, router_);

  EXPECT_EQ(fileJson(), json::array({stored("alpha", "files")}));
  const IntentRouter twice(
      {{"beta", Route::mail}, {"alpha", Route::files}, {"alpha", Route::files}}, nullptr);
  EXPECT_EQ(router_.predict("alpha beta zeta"), twice.predict("alpha beta zeta"));
}

TEST_F(UserRouteExamplesTest, sameTextUnderTwoRoutesIsStoredTwiceAndLoadsInOrder) {
  UserRouteExamples store(location(), clock_);
  store.record("the APP folder", Route::folders, router_);
  store.record("the APP folder", Route::projects, router_);
  EXPECT_EQ(store.load(),
            (std::vector<IntentRouter::Example>{{"the APP folder", Route::folders},
                                                {"the APP folder", Route::projects}}));
}

TEST_F(UserRouteExamplesTest, routeAnyAndEmptyTextChangeNothing) {
  UserRouteExamples store(location(), clock_);
  const auto before = router_.predict("open APP");
  store.record("open APP", Route::any, router_);
  store.record("", Route::apps, router_);
  EXPECT_FALSE(fs::exists(location()));
  EXPECT_EQ(router_.predict("open APP"), before);
}

TEST_F(UserRouteExamplesTest, blankTextIsStoredAsRecordedButNotLearned) {
  UserRouteExamples store(location(), clock_);
  const auto before = router_.predict("x");
  store.record("   ", Route::files, router_);
  EXPECT_EQ(router_.predict("x"), before);
  EXPECT_EQ(fileJson(), json::array({stored("   ", "files")}));
}

TEST_F(UserRouteExamplesTest, fileKeepsTheNewestTwoThousand) {
  json full = json::array();
  for (int i = 0; i < 2000; ++i) full.push_back(stored("example " + std::to_string(i), "files"));
  writeFile(full.dump());

  UserRouteExamples(location(), clock_).record("example 2000", Route::files, router_);
  const json kept = fileJson();
  ASSERT_EQ(kept.size(), UserRouteExamples::kMaximum);
  EXPECT_EQ(kept.front(), stored("example 1", "files")) << "the oldest is gone";
  EXPECT_EQ(kept.back(), stored("example 2000", "files"));
}

TEST_F(UserRouteExamplesTest, unknownRouteNamesAreSkippedOnLoadButKeptInTheFile) {
  writeFile(R"([{"text": "my screen", "route": "screens"},
                {"text": "stuff", "route": "any", "extra": 1}])");
  UserRouteExamples store(location(), clock_);
  EXPECT_EQ(store.load(), (std::vector<IntentRouter::Example>{{"stuff", Route::any}}));

  store.record("open APP", Route::apps, router_);
  EXPECT_EQ(fileJson(), json::array({stored("my screen", "screens"), stored("stuff", "any"),
                                     stored("open APP", "apps")}));
}

struct DamagedFileRow {
  const char* name;
  std::string contents;
};

class UserRouteExamplesDamagedFile : public UserRouteExamplesTest,
                                     public ::testing::WithParamInterface<DamagedFileRow> {};

TEST_P(UserRouteExamplesDamagedFile, loadsEmptyAndIsSetAsideBeforeTheNextRecording) {
  writeFile(GetParam().contents);
  UserRouteExamples store(location(), clock_);
  EXPECT_TRUE(store.load().empty());
  store.record("open APP", Route::apps, router_);
  EXPECT_EQ(fileJson(), json::array({stored("open APP", "apps")}));

  std::vector<std::string> keptAside;
  for (const auto& entry : std::filesystem::directory_iterator(location().parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(location().filename().string() + ".corrupt-")) {
      std::ifstream file(entry.path());
      keptAside.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      std::filesystem::remove(entry.path());
    }
  }
  EXPECT_EQ(keptAside, std::vector<std::string>{GetParam().contents}) << "the damaged file is kept";
}

INSTANTIATE_TEST_SUITE_P(
    UserRouteExamples, UserRouteExamplesDamagedFile,
    ::testing::Values(DamagedFileRow{"halfAnArray", R"([{"text": "open APP", "route": "ap)"},
                      DamagedFileRow{"notAnArray", R"({"text": "open APP", "route": "apps"})"},
                      DamagedFileRow{"objectWithoutRoute",
                                     R"([{"text": "a", "route": "apps"}, {"text": "b"}])"},
                      DamagedFileRow{"textNotAString", R"([{"text": 3, "route": "apps"}])"},
                      DamagedFileRow{"elementNotAnObject", R"([["open APP", "apps"]])"},
                      DamagedFileRow{"empty", ""}),
    rowName);

TEST_F(UserRouteExamplesTest, missingFileLoadsEmpty) {
  EXPECT_TRUE(UserRouteExamples(location(), clock_).load().empty());
  EXPECT_FALSE(fs::exists(location().parent_path())) << "loading creates nothing";
}

TEST_F(UserRouteExamplesTest, fileIsPrivateCompactAndWrittenWithoutLeftovers) {
  UserRouteExamples(location(), clock_).record("find TIME screenshot", Route::files, router_);
  EXPECT_EQ(fileContents(), R"([{"route":"files","text":"find TIME screenshot"}])");
  EXPECT_EQ(fs::status(location()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(location().parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left beside it";
}

TEST_F(UserRouteExamplesTest, failedWriteKeepsTheExampleLearnedForThisRun) {
  std::ofstream(folder_ / "blocker") << "a file where the folder should be";
  UserRouteExamples store(folder_ / "blocker" / "router-examples.json", clock_);
  store.record("alpha", Route::files, router_);
  EXPECT_EQ(router_.predict("alpha").route, Route::files);
  EXPECT_TRUE(store.load().empty());
}

TEST_F(UserRouteExamplesTest, concurrentRecordingsLoseNoExample) {
  UserRouteExamples store(location(), clock_);
  std::vector<std::jthread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&, thread] {
      for (int i = 0; i < 10; ++i) {
        store.record("example " + std::to_string(thread * 10 + i), Route::files, router_);
      }
    });
  }
  threads.clear();
  EXPECT_EQ(store.load().size(), 40U);
}

TEST(UserRouteExamples, programsStoreLivesInTheDataFolder) {
  EXPECT_EQ(UserRouteExamples::defaultLocation(), paths::dataFolder() / "router-examples.json");
}

// The program's router learns the bundle's examples first and the user's learned ones after.
TEST_F(UserRouteExamplesTest, routerLoadsTheLearnedExamples) {
  writeFile(R"([{"text": "zorblax quux", "route": "terminal"}])");

  const auto prediction =
      UserRouteExamples(location(), clock_).router(/*embedding=*/nullptr)->predict("zorblax quux");
  EXPECT_EQ(prediction.route, Route::terminal);
  EXPECT_GT(prediction.ranked.size(), 1U) << "the bundle's routes are known too";
}

}  // namespace
}  // namespace mivora
