// Reads past a running browser's lock: the immutable retry, the read budget and Firefox's
// write-ahead log read from a private copy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "browser/HistoryDatabases.h"
#include "core/browser/FrequentSites.h"
#include "core/browser/HistorySearch.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testenv::FixtureVisit;
using testenv::HistoryWriter;

const Date kNoon = dateFromSecondsSince1970(1700000000);
const DateInterval kDay = {kNoon - 12h, kNoon + 12h};

struct Open {
  fs::path file;
  bool immutable;
};

class HistoryRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(std::getenv("HOME")) / "retry-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    limits_.opened = [this](const fs::path& file, bool immutable) {
      opens_.push_back({file, immutable});
    };
  }
  void TearDown() override { fs::remove_all(folder_); }

  BrowserHistoryResult find(const BrowserProfile& profile, const std::vector<std::string>& terms) {
    return BrowserHistory::search({profile}, kDay, terms, IndexPolicy::defaultPolicy(), {},
                                  limits_);
  }

  fs::path folder_;
  std::vector<Open> opens_;
  BrowserHistory::HistoryReadLimits limits_;
};

TEST_F(HistoryRetryTest, aHistoryLockedByAnotherConnectionIsReadImmutable) {
  const fs::path file = folder_ / "History";
  testenv::writeHistory(file, HistoryWriter::Kind::chromium,
                        {{"https://example.org/locked", "locked page", kNoon}});
  SQLiteDatabase browser(file.string());
  browser.execute("BEGIN EXCLUSIVE");
  const BrowserProfile profile = {"Chromium", "Default", file, BrowserProfile::Format::chromium};

  const auto result = find(profile, {"locked"});
  ASSERT_EQ(result.visits.size(), 1U);
  EXPECT_EQ(result.visits[0].url, "https://example.org/locked");
  EXPECT_TRUE(result.notices.empty());
  ASSERT_EQ(opens_.size(), 2U);
  EXPECT_FALSE(opens_[0].immutable);
  EXPECT_TRUE(opens_[1].immutable);

  const auto sites = BrowserHistory::frequentSites({profile}, 10, limits_);
  ASSERT_EQ(sites.size(), 1U);
  EXPECT_EQ(sites[0].title, "locked page");
  browser.execute("ROLLBACK");
}

TEST_F(HistoryRetryTest, aReadOverItsBudgetIsIncompleteAndReadOnceMore) {
  // The only match is the oldest of many visits, so the budget runs out before any row.
  std::vector<FixtureVisit> visits;
  for (int i = 0; i < 5000; ++i) {
    visits.push_back({"https://example.org/" + std::to_string(i), i == 0 ? "needle" : "hay",
                      kNoon + std::chrono::seconds(i)});
  }
  const fs::path file = folder_ / "History";
  testenv::writeHistory(file, HistoryWriter::Kind::chromium, visits);
  const BrowserProfile profile = {"Chromium", "Default", file, BrowserProfile::Format::chromium};

  limits_.readBudget = -1ms;
  const auto late = find(profile, {"needle"});
  EXPECT_TRUE(late.visits.empty());
  EXPECT_EQ(late.notices, (std::vector<std::string>{
                              "Chromium results incomplete; history is busy or query timed out"}));
  ASSERT_EQ(opens_.size(), 2U);
  EXPECT_TRUE(opens_[1].immutable);

  limits_.readBudget = 5s;  // ample even in a sanitized build on a loaded machine
  EXPECT_EQ(find(profile, {"needle"}).visits.size(), 1U);

  limits_.searchBudget = -1ms;
  EXPECT_EQ(find(profile, {"needle"}).notices,
            (std::vector<std::string>{"Browser query time limit reached; narrow the date"}));
}

TEST_F(HistoryRetryTest, visitsOnlyInFirefoxsLogAreFoundThroughACopyDeletedAfter) {
  const fs::path file = folder_ / "places.sqlite";
  SQLiteDatabase browser(file.string());
  browser.useWriteAheadLog();
  browser.setCheckpointOnClose(false);
  HistoryWriter::create(browser, HistoryWriter::Kind::firefox);
  HistoryWriter writer(browser, HistoryWriter::Kind::firefox);
  writer.add({"https://example.org/old", "old visit", kNoon - 1h});
  browser.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  fs::last_write_time(file, fs::last_write_time(file) - 1min);
  // The browser keeps its file locked and its newest visits in the log.
  browser.execute("PRAGMA locking_mode=EXCLUSIVE");
  writer.add({"https://example.org/new", "new visit", kNoon});
  ASSERT_GT(fs::file_size(file.string() + "-wal"), 0U);
  const BrowserProfile profile = {"Firefox", "a1.default", file, BrowserProfile::Format::firefox};

  const auto result = find(profile, {"visit"});
  ASSERT_EQ(result.visits.size(), 2U);
  EXPECT_EQ(result.visits[0].title, "new visit");
  ASSERT_EQ(opens_.size(), 2U);
  const fs::path copy = opens_[1].file;
  EXPECT_FALSE(opens_[1].immutable);
  EXPECT_TRUE(copy.string().starts_with(std::getenv("XDG_RUNTIME_DIR")));
  EXPECT_FALSE(fs::exists(copy.parent_path()));

  const auto sites = BrowserHistory::frequentSites({profile}, 10, limits_);
  EXPECT_EQ(sites.size(), 2U);
  EXPECT_FALSE(fs::exists(opens_.back().file.parent_path()));
}

}  // namespace
}  // namespace mivora
