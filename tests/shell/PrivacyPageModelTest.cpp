#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>

#include "capture/EvidenceTestSupport.h"
#include "core/capture/ActivityHistory.h"
#include "core/capture/EvidenceIndex.h"
#include "core/model/MivoraDataStore.h"
#include "core/runtime/Clock.h"
#include "core/shell/settings/PrivacyPageModel.h"
#include "core/store/ActivityStore.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using ClearRow = PrivacyPageModel::ClearRow;
using capturetest::documentEvent;
using capturetest::kNow;

// One number a statement reads from a database file, through a connection of its own.
std::int64_t scalar(const fs::path& file, const std::string& sql) {
  sqlite3* database = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(database);
  return value;
}

void execute(const fs::path& file, const std::string& sql) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(database);
}

// Every store a clear row reaches, in files of their own, each holding a little of
// everything: two searches (one with a choice), usage, a clipboard entry, evidence of
// on-screen capture and of an opened document, a screen frame in a segment and a tab.
class PrivacyClearRows : public ::testing::Test {
 protected:
  PrivacyClearRows() {
    records = std::make_shared<MivoraDataStore>(folder / "records.sqlite",
                                                std::make_shared<SystemClock>());
    records->recordSearch("budget", "file::/a.txt", "file", 0, "file::/a.txt");
    records->recordSearch("notes", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    records->recordUsage("file::/a.txt", "file");
    records->recordClipboard("copied words", std::nullopt, std::nullopt, std::nullopt, 50);

    evidence = std::make_shared<EvidenceIndex>(evidenceFile);
    auto seen = documentEvent("seen", kNow - std::chrono::minutes(2), "/tmp/seen.txt");
    seen.source = EvidenceSource::visualMivora;
    evidence->record(seen, IndexPolicy::defaultPolicy(), kNow);
    evidence->record(documentEvent("opened", kNow - std::chrono::minutes(1), "/tmp/opened.txt"),
                     IndexPolicy::defaultPolicy(), kNow);

    timeline = std::make_shared<ActivityStore>(timelineFile);
    timeline->record({.time = kNow,
                      .app = "Text Editor",
                      .title = "Quarterly plan",
                      .documentPath = "/tmp/plan.txt",
                      .text = "secret roadmap words"});
    timeline->recordTabs({{.time = kNow, .browser = "firefox", .title = "News",
                           .url = "https://news.example/"}});
    fs::create_directories(folder / "ring-folder");
    history = std::make_shared<ActivityHistory>(folder / "ring-folder/context.ring", 16, evidence,
                                                timeline);
  }

  PrivacyPageModel::Stores stores() const { return {records, history, evidence, timeline}; }
  std::int64_t evidenceOf(std::string_view source) const {
    return scalar(evidenceFile, "SELECT count(*) FROM evidence_events WHERE source='" +
                                    std::string(source) + "'");
  }
  std::int64_t timelineCount(const std::string& sql) const { return scalar(timelineFile, sql); }

  storetest::ScratchFolder folder;
  fs::path evidenceFile = folder / "evidence.sqlite";
  fs::path timelineFile = folder / "activity.sqlite";
  std::shared_ptr<MivoraDataStore> records;
  std::shared_ptr<EvidenceIndex> evidence;
  std::shared_ptr<ActivityStore> timeline;
  std::shared_ptr<ActivityHistory> history;
};

TEST_F(PrivacyClearRows, searchHistoryAndLearnedChoicesGoUsageAndClipboardStay) {
  ASSERT_EQ(records->choiceCount(), 1u);
  EXPECT_EQ(PrivacyPageModel::clear(ClearRow::searchHistory, stores()),
            "Search history and learned choices cleared.");
  EXPECT_EQ(records->choiceCount(), 0u);
  EXPECT_TRUE(records->fetchQueryAffinities("budget").empty());
  EXPECT_EQ(scalar(folder / "records.sqlite", "SELECT count(*) FROM SearchHistory"), 0);
  EXPECT_EQ(records->fetchUsageCounts().at("file::/a.txt"), 1);
  EXPECT_EQ(records->fetchRecentClipboard(10).size(), 1u);
}

TEST_F(PrivacyClearRows, activityContextEmptiesTheEvidenceAndTheWholeTimeline) {
  EXPECT_EQ(PrivacyPageModel::clear(ClearRow::activityContext, stores()),
            "Activity context cleared.");
  EXPECT_EQ(scalar(evidenceFile, "SELECT count(*) FROM evidence_events"), 0);
  for (const char* table : {"frames", "segments", "tabs", "frames_fts", "tabs_fts"}) {
    EXPECT_EQ(timelineCount(std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
  EXPECT_EQ(records->fetchRecentClipboard(10).size(), 1u);
}

TEST_F(PrivacyClearRows, visibleContentTakesOnlyScreenEvidenceAndTheFramesScreenText) {
  EXPECT_EQ(PrivacyPageModel::clear(ClearRow::visibleContent, stores()),
            "Remembered visible content cleared.");
  EXPECT_EQ(evidenceOf("visualMivora"), 0);
  EXPECT_EQ(evidenceOf("mivoraAction"), 1);
  EXPECT_EQ(timelineCount("SELECT count(*) FROM frames_fts WHERE text <> ''"), 0);
  EXPECT_EQ(timeline->frames(std::nullopt, {"roadmap"}, false, {}, 10).size(), 0u);
  // What the frame was, its segment and the tab stay findable.
  EXPECT_EQ(timelineCount("SELECT count(*) FROM frames WHERE app='Text Editor' AND "
                          "title='Quarterly plan' AND document_path='/tmp/plan.txt'"),
            1);
  EXPECT_EQ(timeline->frames(std::nullopt, {"quarterly"}, false, {}, 10).size(), 1u);
  EXPECT_EQ(timelineCount("SELECT count(*) FROM segments"), 1);
  EXPECT_EQ(timelineCount("SELECT count(*) FROM tabs"), 1);
}

TEST_F(PrivacyClearRows, clipboardEntriesGoEverythingElseStays) {
  for (int press = 0; press < 2; ++press) {
    EXPECT_EQ(PrivacyPageModel::clear(ClearRow::clipboard, stores()), "Clipboard history cleared.");
  }
  EXPECT_TRUE(records->fetchRecentClipboard(10).empty());
  EXPECT_EQ(records->choiceCount(), 1u);
  EXPECT_EQ(records->fetchUsageCounts().size(), 1u);
}

TEST_F(PrivacyClearRows, aFailingStepGivesTheFailureNoticeAndTheOtherStepsStillRun) {
  // An evidence store that cannot be opened: its folder is a regular file.
  const fs::path blocked = folder.write("not-a-folder", "x");
  auto broken = stores();
  broken.evidence = std::make_shared<EvidenceIndex>(blocked / "evidence.sqlite");
  broken.history = std::make_shared<ActivityHistory>(folder / "ring-folder/context.ring", 16,
                                                     broken.evidence, timeline);
  EXPECT_EQ(PrivacyPageModel::clear(ClearRow::visibleContent, broken),
            "Couldn't clear all remembered visible content; what could be deleted is gone.");
  EXPECT_EQ(timelineCount("SELECT count(*) FROM frames_fts WHERE text <> ''"), 0);

  EXPECT_EQ(PrivacyPageModel::clear(ClearRow::activityContext, broken),
            "Couldn't clear all activity context; what could be deleted is gone.");
  EXPECT_EQ(timelineCount("SELECT count(*) FROM frames"), 0);

  // A records store whose tables went missing under it.
  execute(folder / "records.sqlite", "DROP TABLE SearchHistory; DROP TABLE ClipboardEntry;");
  EXPECT_EQ(PrivacyPageModel::clear(ClearRow::searchHistory, stores()),
            "Couldn't clear search history and learned choices.");
  EXPECT_EQ(PrivacyPageModel::clear(ClearRow::clipboard, stores()),
            "Couldn't clear clipboard history.");
}

TEST(PrivacyPageModel, everyPermissionRowNamesALinuxTestAndNoOtherSystem) {
  for (const auto permission : allCases<SystemPermission>()) {
    const auto text = PrivacyPageModel::text(permission);
    const std::string words = std::string(text.title) + " " + std::string(text.detail);
    SCOPED_TRACE(words);
    EXPECT_FALSE(text.title.empty());
    for (const char* foreign : {"Mac", "macOS", "Safari", "System Settings", "Full Disk"}) {
      EXPECT_EQ(words.find(foreign), std::string::npos) << foreign;
    }
  }
}

}  // namespace
}  // namespace mivora
