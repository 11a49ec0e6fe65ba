#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/diagnostics/SearchHistoryExport.h"
#include "core/model/MivoraDataStore.h"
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
  MivoraDataStore store(/*inMemory=*/true);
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

TEST(SearchHistoryExportTest, theFileGoesToDownloadsElseHomeAndIsShown) {
  const fs::path home = paths::home();
  const fs::path config = paths::xdgConfigHome() / "user-dirs.dirs";
  const fs::path downloads = home / "Fetched";
  fs::create_directories(config.parent_path());
  std::ofstream(config) << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  MivoraDataStore store(/*inMemory=*/true);
  store.recordSearch("notes", "/home/ana/notes.txt", "file", 0, std::nullopt);
  FakeFileRevealer revealer;

  EXPECT_EQ(SearchHistoryExport::destinationFolder(), home) << "a Downloads folder that is not there";
  fs::create_directories(downloads);
  const auto file = SearchHistoryExport::exportToDownloads(store, revealer, at(1765640700));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->parent_path(), downloads);
  EXPECT_EQ(file->filename().string().rfind("mivora-search-history-2025-12-1", 0), 0U) << *file;
  EXPECT_EQ(file->extension(), ".jsonl");
  EXPECT_NE(contents(*file).find("\"picked\":\"/home/ana/notes.txt\""), std::string::npos);
  EXPECT_EQ(revealer.revealed(), std::vector<fs::path>{*file});

  // A folder that cannot be written: nothing is shown and the caller beeps.
  ::chmod(downloads.c_str(), 0500);
  FakeFileRevealer unused;
  if (::geteuid() != 0) {
    EXPECT_FALSE(SearchHistoryExport::exportToDownloads(store, unused, at(1765640760)));
    EXPECT_TRUE(unused.revealed().empty());
  }
  ::chmod(downloads.c_str(), 0700);
  fs::remove_all(downloads);
  fs::remove(config);
}

}  // namespace
}  // namespace mivora
