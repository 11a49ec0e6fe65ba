#include <gtest/gtest.h>

#include <chrono>

#include "capture/HistoryTestSupport.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

class ActivityCommand : public ::testing::Test {
 protected:
  nlohmann::json run(const probe::Arguments& arguments) {
    return probe::activityCommand(arguments, *f.history);
  }
  historytest::HistoryFixture f;
};

TEST_F(ActivityCommand, searchListsEvidenceAndFramesNewestFirstWithinTheRange) {
  f.history->append({.date = f.now - 2h,
                     .app = "Text Editor",
                     .documentPath = "/d/notes.md",
                     .kind = MivoraActivity::Kind::opened},
                    f.now);
  f.timeline->record({.time = f.now - 1h, .app = "Text Editor", .documentPath = "/d/plan.md"});
  f.timeline->record({.time = f.now - 1h, .app = "Terminal"});

  const auto all = run({"activity", "search", "Editor"})["activities"];
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[0]["documentPath"], "/d/plan.md");
  EXPECT_EQ(all[0]["kind"], "observed");
  EXPECT_EQ(all[1]["documentPath"], "/d/notes.md");
  EXPECT_EQ(all[1]["kind"], "opened");

  const auto recent = run(
      {"activity", "search", "--from", "2000-01-01T00:00:00Z", "--to", "2000-01-02T00:00:00Z"});
  EXPECT_TRUE(recent["activities"].empty());
}

TEST_F(ActivityCommand, wrongInvocationsAreUsageErrors) {
  EXPECT_THROW(run({"activity"}), probe::UsageError);
  EXPECT_THROW(run({"activity", "list"}), probe::UsageError);
  EXPECT_THROW(run({"activity", "search", "--from"}), probe::UsageError);
  EXPECT_THROW(run({"activity", "search", "--limit", "3"}), probe::UsageError);
}

}  // namespace
}  // namespace mivora
