#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/context/LiveServices.h"
#include "core/store/ActivityStore.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

using nlohmann::json;

class ContextCommand : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(readersFile_); }

  // The command over this test's timeline, and over the program's activity history.
  json run(const probe::Arguments& arguments) {
    return probe::contextCommand(
        arguments, {.history = LiveServices::activityHistory, .timeline = [this] { return timeline_; }});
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

TEST_F(ContextCommand, readPrintsTheLiveTimelineReaderNewestFirst) {
  const Date now = std::chrono::system_clock::now();
  timeline_->record({.time = now - std::chrono::hours(2), .app = "Code", .text = "budget"});
  timeline_->record({.time = now - std::chrono::hours(1), .app = "Firefox", .text = "budget"});
  const json read = run({"context", "read", "segments", "Budget"});
  ASSERT_EQ(read["answer"].size(), 2U);
  EXPECT_EQ(read["answer"][0]["app"], "Firefox");
  EXPECT_EQ(read["answer"][1]["app"], "Code");
  EXPECT_THROW(run({"context", "read", "everything"}), probe::UsageError);
}

TEST_F(ContextCommand, pipelinePrintsItsCallsAndTheExitItTook) {
  const std::string readers = readersFile(
      {{"meetings",
        {{"meetings",
          json::array({{{"title", "Standup"},
                        {"start", "2026-12-10T09:00:00Z"},
                        {"end", "2026-12-10T09:15:00Z"}}})}}}});
  probe::Arguments arguments = {"context", "pipeline", "what did I edit during the standup",
                                "--readers", readers, "--now", "2026-12-10T12:00:00", "--tz", "UTC"};

  // The one meeting anchors the question; the file evidence then reads files and work segments.
  const json asked = run(arguments);
  ASSERT_EQ(asked["calls"].size(), 3U);
  EXPECT_EQ(asked["calls"][0]["reader"], "meetings");
  EXPECT_EQ(asked["calls"][1]["reader"], "files");
  EXPECT_EQ(asked["calls"][2]["reader"], "segments");
  EXPECT_EQ(asked["contextualMivora"]["kind"], "meeting");
  EXPECT_EQ(asked["diagnostics"], json::array({"noEvidence"}));

  arguments.insert(arguments.end(), {"--off", "calendar"});
  const json off = run(arguments);
  EXPECT_TRUE(off["calls"].empty());
  EXPECT_EQ(off["notice"], "Enable Calendar context in Settings \u2192 Search");
  EXPECT_EQ(off["diagnostics"], json::array({"sourceDisabled"}));
  EXPECT_TRUE(off["candidates"].empty());
}

TEST_F(ContextCommand, planMatchesTheNamedMeetingAndScoreKeepsTheObservedDocument) {
  const std::string meetings = readersFile(json::array(
      {{{"title", "Budget review"}, {"start", "2026-12-10T10:00:00"}, {"end", "2026-12-10T10:30:00"}},
       {{"title", "Standup"}, {"start", "2026-12-10T10:30:00"}, {"end", "2026-12-10T10:45:00"}}}));
  const json plan = run(
      {"context", "plan", "what did I edit during the budget review meeting at 10", "--now",
       "2026-12-10T12:00:00", "--tz", "UTC", "--meetings", meetings});
  EXPECT_EQ(plan["meetingRange"]["start"], "2026-12-10T00:00:00+00:00");
  ASSERT_EQ(plan["matches"].size(), 1U);
  EXPECT_EQ(plan["matches"][0]["title"], "Budget review");
  EXPECT_EQ(plan["matches"][0]["interval"]["end"], "2026-12-10T10:30:00+00:00");

  const std::string candidates = readersFile(json::array(
      {{{"id", "file:///home/u/plan.md"}, {"title", "plan.md"}, {"path", "file:///home/u/plan.md"}},
       {{"id", "file:///home/u/other.md"}, {"title", "other.md"}, {"path", "file:///home/u/other.md"}}}));
  const std::filesystem::path observations = readersFile_.string() + ".observations";
  std::ofstream(observations) << json::array({{{"date", "2026-12-10T10:10:00Z"},
                                               {"app", "Text Editor"},
                                               {"documentPath", "/home/u/plan.md"},
                                               {"kind", "observed"}}})
                                     .dump();
  const json scored = run(
      {"context", "score", "what did I edit during the budget review", "--now",
       "2026-12-10T12:00:00", "--tz", "UTC", "--from", "2026-12-10T10:00:00", "--to",
       "2026-12-10T10:30:00", "--candidates", candidates, "--observations", observations});
  std::filesystem::remove(observations);
  ASSERT_EQ(scored["candidates"].size(), 1U);
  EXPECT_EQ(scored["candidates"][0]["id"], "file:///home/u/plan.md");
  EXPECT_EQ(scored["candidates"][0]["explanations"][0]["strength"], 70);
}

}  // namespace
}  // namespace mivora
