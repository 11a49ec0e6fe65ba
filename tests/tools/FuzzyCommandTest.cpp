#include <gtest/gtest.h>

#include "probe/Commands.h"

namespace mivora {
namespace {

TEST(FuzzyCommand, reportsScoreInitialsAndByteEditDistance) {
  const nlohmann::json json = probe::fuzzyCommand({"fuzzy", "Visual Studio Code", "vsc"});
  EXPECT_EQ(json["name"], "Visual Studio Code");
  EXPECT_EQ(json["query"], "vsc");
  EXPECT_NEAR(json["score"].get<double>(), 0.4025, 1e-4);
  EXPECT_EQ(json["initials"], true);
  EXPECT_EQ(json["editDistance"], 15) << "the byte-length gap of the texts as given";
}

TEST(FuzzyCommand, wrongArgumentCountsAreUsageErrors) {
  EXPECT_THROW(probe::fuzzyCommand({"fuzzy"}), probe::UsageError);
  EXPECT_THROW(probe::fuzzyCommand({"fuzzy", "Safari"}), probe::UsageError);
  EXPECT_THROW(probe::fuzzyCommand({"fuzzy", "Safari", "saf", "extra"}), probe::UsageError);
}

}  // namespace
}  // namespace mivora
