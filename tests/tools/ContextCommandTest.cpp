#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/store/ActivityStore.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

using nlohmann::json;

class ContextCommand : public ::testing::Test {
 protected:
  void SetUp() override { ActivityStore::setShared(timeline_); }
  void TearDown() override {
    ActivityStore::setShared(nullptr);
    std::filesystem::remove(readersFile_);
  }

  std::string readersFile(const json& readers) {
    std::ofstream(readersFile_) << readers.dump();
    return readersFile_.string();
  }

  std::shared_ptr<ActivityStore> timeline_ = std::make_shared<ActivityStore>(std::nullopt);
  std::filesystem::path readersFile_ =
      std::filesystem::temp_directory_path() /
      ("mivora-context-readers-" + std::to_string(::getpid()) + ".json");
};

TEST_F(ContextCommand, ReadPrintsTheLiveTimelineReaderNewestFirst) {
  const Date now = std::chrono::system_clock::now();
  timeline_->record({.time = now - std::chrono::hours(2), .app = "Code", .text = "budget"});
  timeline_->record({.time = now - std::chrono::hours(1), .app = "Firefox", .text = "budget"});
  const json read = probe::contextCommand({"context", "read", "segments", "Budget"});
  ASSERT_EQ(read["answer"].size(), 2U);
  EXPECT_EQ(read["answer"][0]["app"], "Firefox");
  EXPECT_EQ(read["answer"][1]["app"], "Code");
  EXPECT_THROW(probe::contextCommand({"context", "read", "everything"}), probe::UsageError);
}

TEST_F(ContextCommand, PipelinePrintsItsCallsAndTheExitItTook) {
  const std::string readers = readersFile(
      {{"meetings",
        {{"meetings",
          json::array({{{"title", "Standup"},
                        {"start", "2026-12-10T09:00:00Z"},
                        {"end", "2026-12-10T09:15:00Z"}}})}}}});
  probe::Arguments arguments = {"context", "pipeline", "what did I edit during the standup",
                                "--readers", readers, "--now", "2026-12-10T12:00:00", "--tz", "UTC"};

  // The one meeting anchors the question; the file evidence then reads files and work segments.
  const json asked = probe::contextCommand(arguments);
  ASSERT_EQ(asked["calls"].size(), 3U);
  EXPECT_EQ(asked["calls"][0]["reader"], "meetings");
  EXPECT_EQ(asked["calls"][1]["reader"], "files");
  EXPECT_EQ(asked["calls"][2]["reader"], "segments");
  EXPECT_EQ(asked["contextualMivora"]["kind"], "meeting");
  EXPECT_EQ(asked["diagnostics"], json::array({"noEvidence"}));

  arguments.insert(arguments.end(), {"--off", "calendar"});
  const json off = probe::contextCommand(arguments);
  EXPECT_TRUE(off["calls"].empty());
  EXPECT_EQ(off["notice"], "Enable Calendar context in Settings \u2192 Search");
  EXPECT_EQ(off["diagnostics"], json::array({"sourceDisabled"}));
  EXPECT_TRUE(off["candidates"].empty());
}

}  // namespace
}  // namespace mivora
