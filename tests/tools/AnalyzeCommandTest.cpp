#include <gtest/gtest.h>

#include <string>

#include "probe/Commands.h"

namespace mivora {
namespace {

using nlohmann::json;

const std::string kApps = std::string(MIVORA_TEST_FIXTURES) + "/probe/analyze-apps.json";

json analyze(const std::string& query) {
  return probe::analyzeCommand({"analyze", query, "--now", "2024-03-12T12:00:00-04:00", "--tz",
                                "America/New_York", "--apps", kApps});
}

TEST(AnalyzeCommand, printsEveryFieldOfTheAnalysisWithTheFixedCatalog) {
  const json result = analyze("open report.pdf in pages");
  EXPECT_EQ(result.size(), 29U + 3U) << "29 fields and the three derived applications";
  EXPECT_EQ(result["delexicalized"], "open FILENAME in APP");
  EXPECT_EQ(result["task"], "open");
  EXPECT_EQ(result["fileKind"], "pdf");
  EXPECT_EQ(result["filenames"], json::array({"report.pdf"}));
  EXPECT_EQ(result["targetApp"]["name"], "Pages");
  EXPECT_EQ(result["apps"][0]["tokenRange"], json::array({3, 4}));
  EXPECT_EQ(result["sourceApp"], nullptr);
  EXPECT_EQ(result["time"], nullptr);
}

TEST(AnalyzeCommand, printsTheTimeInTheZoneAndTheFilter) {
  const json result = analyze("@pdf yesterday");
  EXPECT_EQ(result["explicitFilter"], json::parse(R"({"kind": "file", "fileCategory": "pdf"})"));
  EXPECT_EQ(result["time"]["start"], "2024-03-11T00:00:00-04:00");
  EXPECT_EQ(result["time"]["consumedTokens"], json::array({"yesterday"}));
  EXPECT_EQ(result["delexicalized"], "TIME");
}

TEST(AnalyzeCommand, badArgumentsAreUsageErrors) {
  using probe::analyzeCommand;
  using probe::UsageError;
  EXPECT_THROW(analyzeCommand({"analyze"}), UsageError);
  EXPECT_THROW(analyzeCommand({"analyze", "budget"}), UsageError) << "no --now";
  EXPECT_THROW(analyzeCommand({"analyze", "budget", "--now", "2024-03-12T12:00:00Z", "--apps"}),
               UsageError);
  EXPECT_THROW(analyzeCommand({"analyze", "budget", "--now", "2024-03-12T12:00:00Z", "--apps",
                               "/nonexistent.json"}),
               UsageError);
  EXPECT_THROW(analyzeCommand({"analyze", "budget", "--now", "2024-03-12T12:00:00Z", "--tz",
                               "Nowhere/Atlantis"}),
               UsageError);
}

}  // namespace
}  // namespace mivora
