#include <gtest/gtest.h>

#include <fstream>

#include "EvidenceTestSupport.h"
#include "HistoryTestSupport.h"
#include "browser/HistoryDatabases.h"
#include "core/capture/ContextHealth.h"
#include "core/model/UserSettings.h"
#include "core/sqlite/SQLiteDatabase.h"
#include "model/TestSettings.h"

namespace mivora {
namespace {

using std::chrono::hours;

class ContextHealthTest : public ::testing::Test {
 protected:
  ContextHealth::Services services() {
    return {.settings = settings_,
            .evidence = history_.evidence,
            .timeline = history_.timeline,
            .screenCaptureAccess = [this] { return screenAccess_; },
            .calendarAccess = [this] { return calendarAccess_; },
            .browserHistoryReadable = [this] { return browserReadable_; }};
  }
  void switchEverythingOn() {
    settings_->setActivityContextEnabled(true);
    settings_->setVisualMivoraEnabled(true);
    settings_->setBrowserHistoryEnabled(true);
    settings_->setCalendarContextEnabled(true);
  }

  historytest::HistoryFixture history_;
  std::shared_ptr<UserSettings> settings_ = settingsWith();
  bool screenAccess_ = false;
  bool calendarAccess_ = false;
  bool browserReadable_ = false;
};

TEST_F(ContextHealthTest, everySwitchedOnSourceThatCannotWorkHasItsMessageInOrder) {
  switchEverythingOn();
  const ContextHealthSnapshot snapshot = ContextHealth::snapshot(services(), history_.now);
  EXPECT_EQ(snapshot.sourceErrors,
            (std::vector<std::string>{"On-screen text needs an X display",
                                      "No readable browser history",
                                      "Calendar permission unavailable"}));
  EXPECT_EQ(snapshot.lastEvidenceEvent, std::nullopt);
  EXPECT_EQ(snapshot.totalEvidenceCount, 0);
  EXPECT_EQ(snapshot.retentionDays, 30);
}

TEST_F(ContextHealthTest, switchedOffSourcesAddNoMessage) {
  settings_->setVisualMivoraEnabled(false);
  settings_->setBrowserHistoryEnabled(false);
  settings_->setCalendarContextEnabled(false);
  const ContextHealthSnapshot snapshot = ContextHealth::snapshot(services(), history_.now);
  EXPECT_FALSE(snapshot.screenCapturePermission);
  EXPECT_FALSE(snapshot.calendarAvailable);
  EXPECT_TRUE(snapshot.sourceErrors.empty());
}

TEST_F(ContextHealthTest, countsEvidenceAndEveryTimelineFrame) {
  switchEverythingOn();
  screenAccess_ = calendarAccess_ = browserReadable_ = true;
  const Date older = history_.now - hours(3);
  const Date newer = history_.now - hours(1);
  history_.evidence->record({capturetest::documentEvent("a", older, "/home/u/a.md"),
                             capturetest::documentEvent("b", newer, "/home/u/b.md")},
                            IndexPolicy::defaultPolicy(), history_.now);
  history_.timeline->record({.time = older, .app = "Text Editor", .text = "recognised"});
  history_.timeline->record({.time = newer, .app = "Files"});
  const ContextHealthSnapshot snapshot = ContextHealth::snapshot(services(), history_.now);
  EXPECT_EQ(snapshot.lastEvidenceEvent, newer);
  EXPECT_EQ(snapshot.totalEvidenceCount, 2);
  EXPECT_EQ(snapshot.visualEvidenceCount, 2);
  EXPECT_TRUE(snapshot.sourceErrors.empty());
}

TEST_F(ContextHealthTest, browserHistoryCountsOnlyWhenItOpensReadOnly) {
  const auto config = history_.folder / "config";
  const BrowserHomes homes{history_.folder / "home", config};
  EXPECT_FALSE(ContextHealth::anyHistoryOpensReadOnly(homes));
  std::filesystem::create_directories(config / "google-chrome/Default");
  std::ofstream(config / "google-chrome/Default/History") << "not a database, only a name";
  EXPECT_FALSE(ContextHealth::anyHistoryOpensReadOnly(homes));
  testenv::writeHistory(config / "chromium/Default/History",
                            testenv::HistoryWriter::Kind::chromium, {});
  EXPECT_TRUE(ContextHealth::anyHistoryOpensReadOnly(homes));
  // A running browser holds its history locked; it is read past the lock, as search does.
  SQLiteDatabase browser((config / "chromium/Default/History").string());
  browser.execute("BEGIN EXCLUSIVE");
  EXPECT_TRUE(ContextHealth::anyHistoryOpensReadOnly(homes));
}

}  // namespace
}  // namespace mivora
