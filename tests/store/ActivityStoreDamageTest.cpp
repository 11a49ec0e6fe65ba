#include <gtest/gtest.h>

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "DamagedDatabase.h"
#include "NamedRows.h"
#include "core/store/ActivityStore.h"
#include "platform/fake/FakeBackupExclusion.h"
#include "runtime/FailureLines.h"
#include "store/ActivityTestSupport.h"

namespace mivora {
namespace {

using activitytest::frame;
using testenv::damageTable;
using testenv::fileHolds;
namespace fs = std::filesystem;

constexpr const char* kOldWord = "zanzibarquartz";

bool anyFileHolds(const fs::path& file, const std::string& text) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (fileHolds(file.string() + suffix, text)) return true;
  }
  return false;
}

std::size_t framesWith(ActivityStore& store, const std::string& word) {
  return store.frames(std::nullopt, {word}, /*matchingAny=*/false, {}, 10).size();
}

// A timeline file holding the text of a frame and a tab, written and closed.
class ActivityStoreDamageTest : public testing::Test {
 protected:
  void SetUp() override {
    BackupExclusion::setShared(std::make_shared<FakeBackupExclusion>());
    ActivityStore earlier(file_, recorded_.pause());
    earlier.record(frame(0, "Editor", std::string(kOldWord) + " ledger"));
    earlier.recordTabs({{.time = storetest::at(activitytest::kBase), .browser = "Web",
                         .title = std::string(kOldWord) + " tab", .url = "https://example.org"}});
  }
  void TearDown() override { BackupExclusion::setShared(nullptr); }

  const fs::path file_ = storetest::freshFolder() / "activity.sqlite";
  storetest::RecordedPauses recorded_;
};

struct DamageRow {
  const char* name;
  const char* table;
  // The first use of the timeline after opening, which meets the damaged table.
  std::function<void(ActivityStore&)> firstUse;
};

class ActivityStoreDamageFoundLater : public ActivityStoreDamageTest,
                                      public testing::WithParamInterface<DamageRow> {};

TEST_P(ActivityStoreDamageFoundLater, deletesTheFileWithAllItsTextAndRecordsIntoAFreshOne) {
  ASSERT_TRUE(anyFileHolds(file_, kOldWord));
  damageTable(file_, GetParam().table);
  ActivityStore store(file_, recorded_.pause());

  GetParam().firstUse(store);

  EXPECT_FALSE(anyFileHolds(file_, kOldWord)) << "no text of the damaged timeline survives";
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_TRUE(recorded_.pauses.empty());
  EXPECT_NE(store.record(frame(120, "Editor", "fresh notes")).id, 0);
  EXPECT_EQ(framesWith(store, "fresh"), 1u);
  EXPECT_EQ(framesWith(store, kOldWord), 0u);
  EXPECT_TRUE(anyFileHolds(file_, "fresh notes"));
}

INSTANTIATE_TEST_SUITE_P(
    ActivityStoreDamageTest, ActivityStoreDamageFoundLater,
    testing::Values(
        DamageRow{"FrameSearch", "frames",
                  [](ActivityStore& store) { EXPECT_EQ(framesWith(store, kOldWord), 0u); }},
        DamageRow{"Recording", "segments",
                  [](ActivityStore& store) {
                    EXPECT_EQ(store.record(frame(60, "Editor", "lost")).id, 0);
                  }},
        // The file holding the text is gone, so the wipe is done.
        DamageRow{"Wipe", "frames", [](ActivityStore& store) { EXPECT_TRUE(store.clear()); }}),
    rowName);

// The timeline's failures noted so far (other tests' background work may note its own).
std::vector<std::string> timelineLines(const testenv::FailureLines& failures) {
  std::vector<std::string> lines = failures.lines();
  std::erase_if(lines, [](const std::string& line) {
    return !line.starts_with("activity timeline: ");
  });
  return lines;
}

// Folds the log into the file, so the file alone holds every page.
void foldLog(const fs::path& file) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(database, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_close(database), SQLITE_OK);
}

void overwrite(const fs::path& file, std::uintmax_t from, std::uintmax_t bytes) {
  std::mt19937 random(7);
  std::string garbage(bytes, '\0');
  for (char& byte : garbage) byte = static_cast<char>(random());
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(from));
  out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

struct SpoiledRow {
  const char* name;
  std::function<void(const fs::path&)> spoil;
};

class ActivityStoreSpoiledFile : public ActivityStoreDamageTest,
                                 public testing::WithParamInterface<SpoiledRow> {};

TEST_P(ActivityStoreSpoiledFile, isDeletedWithOneLineThatSaysHowMuchWentAndNoText) {
  foldLog(file_);
  GetParam().spoil(file_);
  const std::uintmax_t spoiledBytes = fs::file_size(file_);
  const testenv::FailureLines failures;
  ActivityStore store(file_, recorded_.pause());
  framesWith(store, kOldWord);  // meets damage the opening could not see

  // The statement that met damage the opening could not see has a line of its own.
  std::vector<std::string> lines = timelineLines(failures);
  std::erase_if(lines, [](const std::string& line) {
    return line.find(" was damaged (") == std::string::npos;
  });
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(timelineLines(failures));
  EXPECT_THAT(lines.front(), testing::HasSubstr("the store " + file_.string() + " was damaged ("));
  EXPECT_THAT(lines.front(), testing::ContainsRegex("SQLite code (11|26)"));
  EXPECT_THAT(lines.front(), testing::HasSubstr(" bytes were deleted"));
  const auto counted = lines.front().find("); its ");
  ASSERT_NE(counted, std::string::npos);
  EXPECT_GE(std::stoull(lines.front().substr(counted + 7)), spoiledBytes);
  EXPECT_THAT(lines.front(), testing::Not(testing::HasSubstr(kOldWord)));
  EXPECT_FALSE(anyFileHolds(file_, kOldWord)) << "no text of the damaged timeline survives";
  EXPECT_NE(store.record(frame(120, "Editor", "fresh notes")).id, 0);
  EXPECT_EQ(framesWith(store, "fresh"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ActivityStoreDamageTest, ActivityStoreSpoiledFile,
    testing::Values(SpoiledRow{"BadHeader", [](const fs::path& file) { overwrite(file, 0, 100); }},
                    SpoiledRow{"Truncated",
                               [](const fs::path& file) {
                                 fs::resize_file(file, fs::file_size(file) / 3);
                               }},
                    SpoiledRow{"GarbagePages",
                               [](const fs::path& file) {
                                 overwrite(file, 4096, fs::file_size(file) - 4096);
                               }},
                    SpoiledRow{"DamagedTable",
                               [](const fs::path& file) { damageTable(file, "frames"); }}),
    rowName);

TEST_F(ActivityStoreDamageTest, aFreshTimelineDamagedAgainInTheSameRunIsLeftFailing) {
  damageTable(file_, "frames");
  ActivityStore store(file_, recorded_.pause());
  framesWith(store, kOldWord);
  store.record(frame(120, "Editor", "fresh notes"));
  damageTable(file_, "frames");

  EXPECT_EQ(framesWith(store, "fresh"), 0u);
  EXPECT_EQ(store.record(frame(180, "Editor", "more notes")).id, 0);
  EXPECT_FALSE(store.clear());
  EXPECT_TRUE(fileHolds(file_, "fresh notes")) << "the fresh file stays in place";
}

}  // namespace
}  // namespace mivora
