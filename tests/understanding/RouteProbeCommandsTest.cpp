#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/understanding/analysis/CommonWords.h"
#include "platform/Paths.h"
#include "probe/Commands.h"
#include "understanding/TemporalTestSupport.h"

// The probe commands that make the router's examples file and show how a query is routed.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using probe::UsageError;

const std::string kApps = std::string(MIVORA_TEST_FIXTURES) + "/understanding/router-apps.json";
const std::string kPeople = std::string(MIVORA_TEST_FIXTURES) + "/understanding/router-people.json";

class RouteProbeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    CommonWords::setShared(CommonWords::load(testing_support::shippedBundle()));
    std::string pattern = (paths::xdgDataHome() / "route-probe-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override {
    CommonWords::setShared(std::nullopt);
    fs::remove_all(folder_);
  }

  std::string file(const std::string& name, const std::string& contents) const {
    const fs::path path = folder_ / name;
    std::ofstream(path) << contents;
    return path.string();
  }

  json examples(const std::string& contents) const {
    return probe::routeExamplesCommand(
        {"route-examples", file("examples.txt", contents), "--apps", kApps, "--people", kPeople});
  }

  fs::path folder_;
};

TEST_F(RouteProbeCommands, examplesAreDelexicalisedOncePerRouteWithoutComments) {
  const json made = examples(
      "# a comment\n"
      "files\topen report.pdf in writer\n"
      "\n"
      "files\topen notes.txt in text editor\r\n"
      "mail\temail from Anna Schmidt yesterday\n"
      "apps\tlaunch slack\n");
  EXPECT_EQ(made["routes"], json::parse(R"({"files": ["open FILENAME in APP"],
                                            "mail": ["email from PERSON TIME"],
                                            "apps": ["launch APP"]})"));
}

TEST_F(RouteProbeCommands, malformedExampleFilesAreUsageErrors) {
  EXPECT_THROW(examples("screens\tmy screen\n"), UsageError) << "unknown route";
  EXPECT_THROW(examples("files open report.pdf\n"), UsageError) << "no tab";
  EXPECT_THROW(examples("files\t  \n"), UsageError) << "no request";
  EXPECT_THROW(probe::routeExamplesCommand(
                   {"route-examples", (folder_ / "none.txt").string(), "--apps", kApps}),
               UsageError);
  EXPECT_THROW(probe::routeExamplesCommand({"route-examples", file("e.txt", "apps\tx\n")}),
               UsageError)
      << "the catalog is required, so the examples never depend on the machine";
}

TEST_F(RouteProbeCommands, routePrintsThePredictionOfTheAnalysedQuery) {
  const std::string routes = file("routes.json", R"({"routes": {
      "windows": ["switch to the APP window"], "apps": ["open APP"],
      "calendar": ["meetings TIME"]}})");
  const json result = probe::routeCommand({"route", "switch to the slack window", "--apps", kApps,
                                           "--now", "2024-03-12T12:00:00Z", "--routes", routes});
  EXPECT_EQ(result["delexicalized"], "switch to the APP window");
  EXPECT_EQ(result["route"], "windows");
  EXPECT_EQ(result["runnerUp"]["route"], "apps");
  ASSERT_EQ(result["ranked"].size(), 3U);
  EXPECT_EQ(result["ranked"][0]["probability"], result["probability"]);
  EXPECT_GE(result["ranked"][1]["probability"], result["ranked"][2]["probability"]);
}

TEST_F(RouteProbeCommands, routeRejectsBadArguments) {
  EXPECT_THROW(probe::routeCommand({"route"}), UsageError);
  EXPECT_THROW(probe::routeCommand({"route", "x", "--bogus", "1"}), UsageError);
  EXPECT_THROW(probe::routeCommand({"route", "x", "--apps"}), UsageError);
  EXPECT_THROW(probe::routeCommand(
                   {"route", "x", "--apps", kApps, "--routes", file("r.json", R"({"routes": 1})")}),
               UsageError)
      << "a routes file without examples";
}

}  // namespace
}  // namespace mivora
