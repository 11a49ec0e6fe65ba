#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

#include "core/store/ActivityStore.h"
#include "platform/fake/FakeBackupExclusion.h"
#include "runtime/FailureLines.h"
#include "store/ActivityTestSupport.h"

namespace mivora {
namespace {

using activitytest::column;
using activitytest::frame;
using storetest::freshFolder;
using storetest::RecordedPauses;
namespace fs = std::filesystem;

fs::perms modeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

class ActivityStoreOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override { BackupExclusion::setShared(exclusion); }
  void TearDown() override { BackupExclusion::setShared(nullptr); }

  std::shared_ptr<FakeBackupExclusion> exclusion = std::make_shared<FakeBackupExclusion>();
  RecordedPauses recorded;
};

TEST_F(ActivityStoreOpeningTest, missingFileGetsProtectedFilesAndTheSchemaInWalMode) {
  const fs::path folder = freshFolder() / "nested" / "Mivora";
  const fs::path file = folder / "activity.sqlite";
  {
    ActivityStore store(file, recorded.pause());
    store.record(frame(0, "Editor", "first words"));
    EXPECT_EQ(modeOf(folder), fs::perms::owner_all);
    EXPECT_EQ(modeOf(folder.parent_path()), fs::perms::owner_all) << "missing ancestors too";
    for (const char* suffix : {"", "-wal", "-shm"}) {
      EXPECT_EQ(modeOf(file.string() + suffix), fs::perms::owner_read | fs::perms::owner_write)
          << suffix;
    }
  }
  EXPECT_EQ(column(file, "PRAGMA user_version"), std::vector<std::string>{"1"});
  EXPECT_EQ(column(file, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  const auto objects = column(
      file,
      "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND name NOT LIKE '%fts_%'");
  EXPECT_EQ(
      std::set<std::string>(objects.begin(), objects.end()),
      (std::set<std::string>{"segments", "segments_time", "segments_fts", "frames", "frames_time",
                             "frames_segment", "frames_fts", "tabs", "tabs_time", "tabs_fts",
                             "frames_delete", "segments_delete", "tabs_delete"}));
  EXPECT_EQ(exclusion->excluded(), std::vector<fs::path>{file}) << "only the database file";
  EXPECT_TRUE(recorded.pauses.empty());
}

TEST_F(ActivityStoreOpeningTest, existingFolderKeepsItsMode) {
  const fs::path folder = freshFolder() / "Mivora";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ActivityStore store(folder / "activity.sqlite");
  EXPECT_EQ(modeOf(folder), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(ActivityStoreOpeningTest, otherUserVersionAddsWhatIsMissingAndKeepsEveryRow) {
  const fs::path file = freshFolder() / "activity.sqlite";
  {
    ActivityStore store(file);
    store.record(frame(0, "Editor", "kept words"));
  }
  {
    SQLiteDatabase old(file.string());
    old.execute("DROP INDEX frames_segment; DROP TRIGGER tabs_delete; PRAGMA user_version = 2;");
  }
  ActivityStore reopened(file, recorded.pause());
  EXPECT_EQ(reopened.frameCount(), 1);
  EXPECT_EQ(reopened.frames(std::nullopt, {"kept"}, false, {}, 10).size(), 1u);
  EXPECT_EQ(column(file, "PRAGMA user_version"), std::vector<std::string>{"1"});
  EXPECT_EQ(column(file,
                   "SELECT name FROM sqlite_master WHERE name IN ('frames_segment', "
                   "'tabs_delete') ORDER BY name"),
            (std::vector<std::string>{"frames_segment", "tabs_delete"}));
}

TEST_F(ActivityStoreOpeningTest, fileThatIsNotADatabaseIsCreatedAnewWithoutPause) {
  const fs::path file = freshFolder() / "activity.sqlite";
  std::mt19937 random(11);
  for (const char* suffix : {"", "-wal"}) {
    std::ofstream junk(file.string() + suffix, std::ios::binary);
    for (int i = 0; i < 8192; ++i) junk.put(static_cast<char>(random()));
  }
  ActivityStore store(file, recorded.pause());
  EXPECT_TRUE(recorded.pauses.empty());
  EXPECT_EQ(store.frameCount(), 0);
  store.record(frame(0));
  EXPECT_EQ(column(file, "SELECT COUNT(*) FROM frames"), std::vector<std::string>{"1"})
      << "the timeline lives in the file again, not in memory";
}

TEST_F(ActivityStoreOpeningTest, unwritableFolderFallsBackToMemoryAfterThreePauses) {
  const fs::path notAFolder = freshFolder() / "Mivora";
  std::ofstream(notAFolder) << "a regular file where the data folder should be";
  const testenv::FailureLines failures;
  ActivityStore store(notAFolder / "activity.sqlite", recorded.pause());
  EXPECT_EQ(recorded.pauses,
            std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(250)));
  std::vector<std::string> lines = failures.lines();
  std::erase_if(lines, [](const std::string& line) {
    return !line.starts_with("activity timeline: ");
  });
  ASSERT_EQ(lines.size(), 1u) << "one line for the whole opening";
  for (const char* told : {"attempt 1: unable to open database file (SQLite code 14)",
                           "attempt 2: ", "attempt 3: ", "kept in memory"}) {
    EXPECT_NE(lines.front().find(told), std::string::npos) << told << " in " << lines.front();
  }
  store.record(frame(0, "Editor", "remembered in memory"));
  EXPECT_EQ(store.frames(std::nullopt, {"remembered"}, false, {}, 10).size(), 1u);
  EXPECT_TRUE(exclusion->excluded().empty());
}

TEST_F(ActivityStoreOpeningTest, storeWithoutLocationWorksInMemory) {
  ActivityStore store(std::nullopt, recorded.pause());
  EXPECT_EQ(store.record(frame(0)).id, 1);
  EXPECT_EQ(store.frameCount(), 1);
  EXPECT_TRUE(recorded.pauses.empty());
}

TEST_F(ActivityStoreOpeningTest, programsStoreLivesInTheDataFolder) {
  EXPECT_EQ(ActivityStore::defaultLocation(), paths::dataFolder() / "activity.sqlite");
}

}  // namespace
}  // namespace mivora
