#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/understanding/analysis/CommonWords.h"
#include "probe/Commands.h"
#include "understanding/TemporalTestSupport.h"

// The probe commands that plan a query through the front door: `plan` prints the plan and its
// bridge forms, `plan-exec --query` runs it over the built-in capabilities.
namespace mivora {
namespace {

using nlohmann::json;
using probe::UsageError;
using Strings = std::vector<std::string>;

const std::string kApps = std::string(MIVORA_TEST_FIXTURES) + "/understanding/router-apps.json";
const std::string kNow = "2024-03-12T12:00:00-04:00";
const std::string kZone = "America/New_York";

class PlanCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    CommonWords::setShared(CommonWords::load(testing_support::shippedBundle()));
  }
  void TearDown() override { CommonWords::setShared(std::nullopt); }

  static json plan(const std::string& query) {
    return probe::planCommand({"plan", query, "--now", kNow, "--tz", kZone, "--apps", kApps});
  }
  static json planExec(const std::string& query) {
    return probe::planExecCommand(
        {"plan-exec", "--query", query, "--now", kNow, "--tz", kZone, "--apps", kApps});
  }
};

TEST_F(PlanCommands, planPrintsThePlanWithItsCapabilitiesAndIntent) {
  const json result = plan("open the budget report in libreoffice writer");
  const json& planned = result["plan"];
  EXPECT_EQ(planned["route"], "files");
  EXPECT_EQ(planned["task"], "openWith");
  EXPECT_EQ(planned["targetApp"], "LibreOffice Writer");
  EXPECT_EQ(planned["keywords"], json(Strings{"budget", "report"}));
  EXPECT_EQ(planned["planner"], "fast");
  for (const char* field : {"confidence", "alternative", "fileKind", "sourceApp", "folder",
                            "timeRange", "relation", "anchorTerms", "entities"}) {
    EXPECT_TRUE(planned.contains(field)) << field;
  }
  EXPECT_EQ(result["capabilityIDs"], json(Strings{"open_with", "file_search"}));

  const json& intent = result["searchIntent"];
  EXPECT_EQ(intent["openWithAppHint"], "LibreOffice Writer");
  EXPECT_EQ(intent["action"], "open");
  EXPECT_EQ(intent["objectType"], nullptr);
  EXPECT_EQ(intent["resourceType"], json::parse(R"({"kind": "file", "fileCategory": null})"));
  EXPECT_EQ(intent["confidence"], planned["confidence"]);
  EXPECT_EQ(result["contextualMivora"], nullptr);
}

TEST_F(PlanCommands, planPrintsTimesInTheGivenZone) {
  const json result = plan("pdf invoices from slack yesterday");
  EXPECT_EQ(result["plan"]["fileKind"], "pdf");
  EXPECT_EQ(result["plan"]["sourceApp"], "Slack");
  EXPECT_EQ(result["plan"]["timeRange"]["start"], "2024-03-11T00:00:00-04:00");
  EXPECT_EQ(result["searchIntent"]["timeRange"], result["plan"]["timeRange"]);
  EXPECT_EQ(result["searchIntent"]["resourceType"]["fileCategory"], "pdf");
  EXPECT_EQ(result["capabilityIDs"], json(Strings{"file_search"}));
}

TEST_F(PlanCommands, planOfAWebActivityQuestionShowsTheContextualRequest) {
  const json result = plan("youtube videos I watched yesterday");
  ASSERT_EQ(result["plan"]["route"], "activity");
  EXPECT_EQ(result["capabilityIDs"], json(Strings{"contextual_mivora"}));
  const json& request = result["contextualMivora"];
  EXPECT_EQ(request["kind"], "browser");
  EXPECT_EQ(request["notice"], "Checking recorded browser visits · yesterday");
  EXPECT_EQ(request["isWebsite"], true);
  EXPECT_EQ(request["intent"]["action"], "switchFocus");
  EXPECT_EQ(request["intent"]["keywords"], json(Strings{"youtube.com"}));
}

TEST_F(PlanCommands, planExecShowsWhichCapabilitiesWereAskedWithWhichSlots) {
  const json result = planExec("open the budget report in libreoffice writer");
  EXPECT_EQ(result["queryPlan"]["operation"], "open");
  EXPECT_EQ(result["queryPlan"]["cardinality"], "few");
  const json slots = json::parse(R"({"app": "LibreOffice Writer",
                                     "sources": "open_with,file_search",
                                     "target": "budget report"})");
  EXPECT_EQ(result["asked"], json::array({{{"id", "open_with"}, {"slots", slots}},
                                          {{"id", "file_search"}, {"slots", slots}}}));
  EXPECT_EQ(result["intent"]["confidence"], 1.0);
  EXPECT_EQ(result["candidates"], json::array()) << "the built-in sources are stand-ins";
}

TEST_F(PlanCommands, planExecOfAnActivityQuestionAsksOnlyTheContextualSource) {
  const json result = planExec("youtube videos I watched yesterday");
  ASSERT_EQ(result["asked"].size(), 1U);
  EXPECT_EQ(result["asked"][0]["id"], "contextual_mivora");
  EXPECT_EQ(result["queryPlan"]["evidenceRequirement"], "directObservation");
  EXPECT_EQ(result["queryPlan"]["minimumEvidenceStrength"], "inferredTimestamp");
}

TEST_F(PlanCommands, badArgumentsAreUsageErrors) {
  EXPECT_THROW(probe::planCommand({"plan"}), UsageError);
  EXPECT_THROW(probe::planCommand({"plan", "--now", kNow}), UsageError) << "no query";
  EXPECT_THROW(probe::planCommand({"plan", "x", "--bogus", "1"}), UsageError);
  EXPECT_THROW(probe::planCommand({"plan", "x", "--now"}), UsageError);
  EXPECT_THROW(probe::planCommand({"plan", "x", "--now", "noon"}), UsageError);
  EXPECT_THROW(probe::planCommand({"plan", "x", "--tz", "Nowhere/Atlantis"}), UsageError);
  EXPECT_THROW(probe::planExecCommand({"plan-exec", "--query", "x", "--fakes", "f.json"}),
               UsageError)
      << "fakes belong to a plan file";
  EXPECT_THROW(probe::planExecCommand({"plan-exec", "--query", "x", "--apps", "/nonexistent.json"}),
               UsageError);
}

}  // namespace
}  // namespace mivora
