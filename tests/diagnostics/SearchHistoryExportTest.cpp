#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "core/diagnostics/SearchHistoryExport.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "core/runtime/ManualMainLoop.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"
#include "platform/fake/FakeFileRevealer.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

Date at(std::int64_t secondsSince1970) {
  return Date(std::chrono::seconds(secondsSince1970));
}

std::string contents(const fs::path& file) {
  std::ifstream input(file, std::ios::binary);
  std::ostringstream text;
  text << input.rdbuf();
  return text.str();
}

TEST(SearchHistoryExportTest, threeSearchesWithOneEmptyQueryMakeTwoCompactSortedLines) {
  const std::vector<SearchHistory> newestFirst = {
      {.id = "C", .query = "budget", .selectedCandidateId = "/home/ana/Documents/budget.ods",
       .candidateType = "file", .timestamp = at(1765640700), .selectedRank = 0,
       .topCandidateId = "/home/ana/Documents/budget.ods"},
      {.id = "B", .query = "", .selectedCandidateId = "app:gimp", .candidateType = "application",
       .timestamp = at(1765640600), .selectedRank = 2, .topCandidateId = std::nullopt},
      {.id = "A", .query = "term", .selectedCandidateId = std::nullopt, .candidateType = std::nullopt,
       .timestamp = at(1765640500), .selectedRank = std::nullopt, .topCandidateId = "app:xterm"},
  };
  EXPECT_EQ(SearchHistoryExport::jsonLines(newestFirst),
            "{\"at\":\"2025-12-13T15:45:00Z\",\"picked\":\"/home/ana/Documents/budget.ods\","
            "\"q\":\"budget\",\"rank\":0,\"top\":\"/home/ana/Documents/budget.ods\",\"type\":\"file\"}\n"
            "{\"at\":\"2025-12-13T15:41:40Z\",\"q\":\"term\",\"top\":\"app:xterm\"}\n");
  EXPECT_EQ(SearchHistoryExport::jsonLines(std::vector<SearchHistory>{}), "");
}

TEST(SearchHistoryExportTest, theStoreHandsOutItsSearchesNewestFirst) {
  MivoraDataStore store(/*inMemory=*/true, std::make_shared<SystemClock>());
  store.recordSearch("first", "a", "file", 1, std::nullopt);
  store.recordSearch("", "b", "file", 0, std::nullopt);
  store.recordSearch("third", std::nullopt, std::nullopt, std::nullopt, "t");
  const auto rows = store.fetchSearchHistory(10);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].query, "third");
  EXPECT_EQ(rows[2].query, "first");
  EXPECT_EQ(rows[2].selectedRank, 1);
  EXPECT_EQ(store.fetchSearchHistory(1).size(), 1U);
  const std::string lines = SearchHistoryExport::jsonLines(store);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
  EXPECT_EQ(lines.rfind("{\"at\":", 0), 0U);
}

// The background jobs handed over, run by the test on a thread of their own.
struct HeldJobs {
  std::vector<std::function<void()>> jobs;
  void runEachOnAnotherThread() {
    for (auto& job : std::exchange(jobs, {})) std::thread(job).join();
  }
};

SearchHistoryExport::ExportServices servicesOver(const std::shared_ptr<MivoraDataStore>& store,
                                                 const std::shared_ptr<FakeFileRevealer>& revealer,
                                                 ManualMainLoop& loop, HeldJobs& held) {
  return {.store = store,
          .revealer = revealer,
          .mainLoop = &loop,
          .runInBackground = [&held](std::function<void()> job) {
            held.jobs.push_back(std::move(job));
          }};
}

TEST(SearchHistoryExportTest, theSearchesAreReadOffTheMainThreadAndTheFileWrittenOnIt) {
  auto store =
      std::make_shared<MivoraDataStore>(/*inMemory=*/true, std::make_shared<SystemClock>());
  auto revealer = std::make_shared<FakeFileRevealer>();
  ManualMainLoop loop;
  HeldJobs held;
  store->recordSearch("before", "a", "file", 0, std::nullopt);
  std::vector<std::optional<fs::path>> outcomes;
  const std::thread::id mainThread = std::this_thread::get_id();
  SearchHistoryExport::exportToDownloads(
      servicesOver(store, revealer, loop, held), at(1765640700),
      [&](std::optional<fs::path> file) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        outcomes.push_back(std::move(file));
      });
  ASSERT_EQ(held.jobs.size(), 1U);
  EXPECT_EQ(loop.runPending(), 0) << "nothing is read or written on the main thread yet";
  store->recordSearch("after", "b", "file", 0, std::nullopt);  // read when the job runs

  held.runEachOnAnotherThread();
  EXPECT_TRUE(revealer->revealed().empty()) << "the file is written from the main loop";
  EXPECT_EQ(loop.runPending(), 1);
  ASSERT_EQ(outcomes.size(), 1U);
  ASSERT_TRUE(outcomes[0]);
  const std::string written = contents(*outcomes[0]);
  EXPECT_NE(written.find("\"q\":\"after\""), std::string::npos);
  EXPECT_NE(written.find("\"q\":\"before\""), std::string::npos);
  EXPECT_EQ(revealer->revealed(), std::vector<fs::path>{*outcomes[0]});
  fs::remove(*outcomes[0]);
}

TEST(SearchHistoryExportTest, theFileGoesToDownloadsElseHomeIsShownAndOnlyTheUserMayReadIt) {
  const fs::path home = paths::home();
  const fs::path config = paths::xdgConfigHome() / "user-dirs.dirs";
  const fs::path downloads = home / "Fetched";
  fs::create_directories(config.parent_path());
  std::ofstream(config) << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  auto store =
      std::make_shared<MivoraDataStore>(/*inMemory=*/true, std::make_shared<SystemClock>());
  store->recordSearch("notes", "/home/ana/notes.txt", "file", 0, std::nullopt);
  auto revealer = std::make_shared<FakeFileRevealer>();
  ManualMainLoop loop;
  HeldJobs held;
  std::optional<fs::path> file;
  const auto exportAt = [&](std::int64_t seconds) {
    file.reset();
    SearchHistoryExport::exportToDownloads(servicesOver(store, revealer, loop, held), at(seconds),
                                           [&file](std::optional<fs::path> path) { file = path; });
    held.runEachOnAnotherThread();
    loop.runPending();
  };

  EXPECT_EQ(SearchHistoryExport::destinationFolder(), home) << "a Downloads folder that is not there";
  fs::create_directories(downloads);
  exportAt(1765640700);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->parent_path(), downloads);
  EXPECT_EQ(file->filename().string().rfind("mivora-search-history-2025-12-1", 0), 0U) << *file;
  EXPECT_EQ(file->extension(), ".jsonl");
  EXPECT_NE(contents(*file).find("\"picked\":\"/home/ana/notes.txt\""), std::string::npos);
  EXPECT_EQ(revealer->revealed(), std::vector<fs::path>{*file});
  struct stat status {};
  ASSERT_EQ(::stat(file->c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U) << "it holds every recorded search";

  // A folder that cannot be written: nothing is shown and the caller beeps.
  ::chmod(downloads.c_str(), 0500);
  if (::geteuid() != 0) {
    exportAt(1765640760);
    EXPECT_FALSE(file);
    EXPECT_EQ(revealer->revealed().size(), 1U);
  }
  ::chmod(downloads.c_str(), 0700);
  fs::remove_all(downloads);
  fs::remove(config);
}

}  // namespace
}  // namespace mivora
