#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RecordingHandler.h"
#include "platform/FileUri.h"
#include "platform/Paths.h"
#include "platform/linux/GioApplicationLauncher.h"
#include "platform/linux/XdgStandardApplications.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using platformtest::RecordingHandler;
using platformtest::eventually;
using platformtest::recordedLines;
using ::testing::ElementsAre;

// Two applications that open text in the test's own data folder: "Mivora Recorder", the
// default for text, folders and calendars, and "Mivora Other", which the user's associations
// list first for text.
class GioApplicationLauncherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = paths::home() / "launcher-test";
    fs::create_directories(folder_);
    recorder_ = std::make_unique<RecordingHandler>(
        kRecorderId, "Mivora Recorder", output(),
        std::vector<std::string>{"text/plain", "inode/directory", "text/calendar"});
    other_ = std::make_unique<RecordingHandler>(kOtherId, "Mivora Other", folder_ / "other.out",
                                                std::vector<std::string>{"text/plain"});
    RecordingHandler::writeMimeApps(
        {"text/plain=" + std::string(kRecorderId) + ".desktop",
         "inode/directory=" + std::string(kRecorderId) + ".desktop",
         "text/calendar=" + std::string(kRecorderId) + ".desktop"},
        {"text/plain=" + std::string(kOtherId) + ".desktop;" + kRecorderId + ".desktop;"});
    std::ofstream(textFile()) << "some words\n";
    // GIO notices new desktop entries through a file monitor, so it may take a moment.
    GioApplicationLauncher launcher;
    eventually([&] {
      const auto found = launcher.defaultApplicationFor(textFile());
      return found && found->id == kRecorderId && launcher.applicationsFor(textFile()).size() >= 2;
    });
  }
  static void TearDownTestSuite() {
    recorder_.reset();
    other_.reset();
    fs::remove_all(folder_);
    fs::remove(paths::xdgConfigHome() / "mimeapps.list");
  }
  void SetUp() override { fs::remove(output()); }

  static fs::path output() { return folder_ / "recorder.out"; }
  static fs::path textFile() { return folder_ / "notes and ideas.txt"; }
  static std::string uriOf(const fs::path& path) { return fileUri(path).value(); }

  static constexpr const char* kRecorderId = "mivora-test-recorder";
  static constexpr const char* kOtherId = "mivora-test-other";
  static inline fs::path folder_;
  static inline std::unique_ptr<RecordingHandler> recorder_;
  static inline std::unique_ptr<RecordingHandler> other_;
  GioApplicationLauncher launcher_;
};

TEST_F(GioApplicationLauncherTest, opensAFileWithItsDefaultApplicationInASessionOfItsOwn) {
  ASSERT_TRUE(launcher_.openWithDefault(uriOf(textFile())));

  const auto lines = recordedLines(output());
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], "session-leader");
  EXPECT_EQ(lines[2], textFile().string());
}

TEST_F(GioApplicationLauncherTest, opensAFolderWithTheFolderApplication) {
  ASSERT_TRUE(launcher_.openWithDefault(uriOf(folder_)));

  const auto lines = recordedLines(output());
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[2], folder_.string());
}

TEST_F(GioApplicationLauncherTest, startsAChosenEntryWithEveryFileAsItsOwnArgument) {
  const fs::path second = folder_ / "second.txt";
  std::ofstream(second) << "more\n";

  ASSERT_TRUE(launcher_.openWith(recorder_->entry(), {uriOf(textFile()), uriOf(second)}));

  const auto lines = recordedLines(output());
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0], "session-leader");
  EXPECT_EQ(lines[2], textFile().string());
  EXPECT_EQ(lines[3], second.string());
}

TEST_F(GioApplicationLauncherTest, startsAChosenEntryWithoutFiles) {
  ASSERT_TRUE(launcher_.openWith(recorder_->entry(), {}));

  EXPECT_EQ(recordedLines(output()).size(), 2U);  // session and folder, no argument
}

TEST_F(GioApplicationLauncherTest, refusesWhatItCannotStart) {
  const fs::path notAnEntry = folder_ / "plain.desktop";
  std::ofstream(notAnEntry) << "no entry here\n";

  EXPECT_FALSE(launcher_.openWith(folder_ / "missing.desktop", {}));
  EXPECT_FALSE(launcher_.openWith(notAnEntry, {}));
  EXPECT_FALSE(launcher_.openWithDefault("mivora-no-handler:anything"));
  EXPECT_FALSE(launcher_.openWithDefault(uriOf(folder_ / "missing file.txt")));
}

TEST_F(GioApplicationLauncherTest, describesTheDefaultApplicationByItsEntry) {
  const auto found = launcher_.defaultApplicationFor(textFile());

  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, kRecorderId);
  EXPECT_EQ(found->path, recorder_->entry());
  EXPECT_EQ(found->name, "Mivora Recorder");
}

TEST_F(GioApplicationLauncherTest, listsTheDefaultApplicationFirstAheadOfTheUsersOrder) {
  std::vector<std::string> ids;
  for (const auto& application : launcher_.applicationsFor(textFile())) {
    ids.push_back(application.id);
  }

  ASSERT_GE(ids.size(), 2U);
  EXPECT_EQ(ids[0], kRecorderId);
  EXPECT_EQ(ids[1], kOtherId);
}

TEST_F(GioApplicationLauncherTest, knowsNoApplicationForAMissingFile) {
  EXPECT_FALSE(launcher_.defaultApplicationFor(folder_ / "missing.txt").has_value());
  EXPECT_TRUE(launcher_.applicationsFor(folder_ / "missing.txt").empty());
}

TEST_F(GioApplicationLauncherTest, opensTheCalendarWithTheCalendarApplication) {
  XdgStandardApplications applications;

  ASSERT_TRUE(applications.openCalendar());

  const auto lines = recordedLines(output());
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], "session-leader");
}

}  // namespace
}  // namespace mivora
