#include <gtest/gtest.h>

#include "probe/Commands.h"

namespace mivora {
namespace {

using nlohmann::json;

TEST(TemporalCommand, printsTheIntervalInTheZoneWithTokensAndClock) {
  const json result =
      probe::temporalCommand({"temporal", "yesterday at 3pm", "--now", "2024-03-12T16:00:00Z",
                              "--tz", "America/New_York", "--locale", "en_US"});
  EXPECT_EQ(result, json::parse(R"({
    "start": "2024-03-11T14:30:00-04:00",
    "end": "2024-03-11T15:30:00-04:00",
    "consumedTokens": ["3pm", "at", "yesterday"],
    "clock": {"hour": 15, "minute": 0}
  })"));
}

TEST(TemporalCommand, readsANowWithoutOffsetAsWallTimeInTheZone) {
  const json result = probe::temporalCommand(
      {"temporal", "last month", "--now", "2024-03-12T12:00:00", "--tz", "Europe/Berlin"});
  EXPECT_EQ(result["start"], "2024-02-01T00:00:00+01:00");
  EXPECT_EQ(result["end"], "2024-02-29T23:59:59+01:00");
  EXPECT_EQ(result["clock"], nullptr);
}

TEST(TemporalCommand, printsNullWhenTheTextNamesNoTime) {
  EXPECT_EQ(probe::temporalCommand(
                {"temporal", "7:5", "--now", "2024-03-12T12:00:00+01:00", "--tz", "Europe/Berlin"}),
            nullptr);
}

TEST(TemporalCommand, badArgumentsAreUsageErrors) {
  using probe::temporalCommand;
  using probe::UsageError;
  EXPECT_THROW(temporalCommand({"temporal"}), UsageError);
  EXPECT_THROW(temporalCommand({"temporal", "today"}), UsageError) << "no --now";
  EXPECT_THROW(temporalCommand({"temporal", "today", "--now", "yesterday"}), UsageError);
  EXPECT_THROW(temporalCommand({"temporal", "today", "--now", "2024-02-30T12:00:00Z"}), UsageError);
  EXPECT_THROW(temporalCommand({"temporal", "today", "--now", "2024-03-12T12:00:00Z", "--tz",
                                "Nowhere/Atlantis"}),
               UsageError);
  EXPECT_THROW(temporalCommand({"temporal", "today", "--now", "2024-03-12T12:00:00Z", "--tz"}),
               UsageError);
  EXPECT_THROW(temporalCommand({"temporal", "today", "--when", "2024-03-12T12:00:00Z"}),
               UsageError);
}

}  // namespace
}  // namespace mivora
