#include <gtest/gtest.h>

#include <string>

#include "core/understanding/analysis/CommonWords.h"
#include "probe/Commands.h"
#include "understanding/TemporalTestSupport.h"

// `mivora-probe source <id> <query>`: one registered source asked with the planned intent.
namespace mivora {
namespace {

using nlohmann::json;
using probe::UsageError;

const std::string kApps = std::string(MIVORA_TEST_FIXTURES) + "/understanding/router-apps.json";

class SourceCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    CommonWords::setShared(CommonWords::load(testing_support::shippedBundle()));
  }
  void TearDown() override { CommonWords::setShared(std::nullopt); }
};

TEST_F(SourceCommand, asksTheNamedSourceWithThePlannedIntent) {
  const json answer = probe::sourceCommand({"source", "system_action", "2+2", "--apps", kApps});
  EXPECT_EQ(answer["source"], "system_action");
  EXPECT_TRUE(answer["plannedForQuery"].get<bool>());
  EXPECT_EQ(answer["intent"]["rawQuery"], "2+2");
  ASSERT_FALSE(answer["candidates"].empty());
  EXPECT_EQ(answer["candidates"][0]["title"], "= 4");
}

TEST_F(SourceCommand, saysWhenThePlanWouldNotHaveAskedTheSource) {
  const json answer =
      probe::sourceCommand({"source", "system_action", "dark mode", "--apps", kApps});
  EXPECT_TRUE(answer["plannedForQuery"].get<bool>());
  const json other = probe::sourceCommand({"source", "clipboard", "dark mode", "--apps", kApps});
  EXPECT_FALSE(other["plannedForQuery"].get<bool>());
}

TEST_F(SourceCommand, anUnknownSourceOrAMissingQueryIsAUsageError) {
  EXPECT_THROW(probe::sourceCommand({"source", "no_such_source", "x"}), UsageError);
  EXPECT_THROW(probe::sourceCommand({"source", "clipboard"}), UsageError);
  EXPECT_THROW(probe::sourceCommand({"source", "clipboard", "--apps", kApps}), UsageError);
}

}  // namespace
}  // namespace mivora
