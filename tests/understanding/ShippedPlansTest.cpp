#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/understanding/analysis/CommonWords.h"
#include "probe/Commands.h"
#include "understanding/TemporalTestSupport.h"

// Plain requests read through the front door with the shipped lexicon and route
// examples, as the launcher reads them: where they go, what they do, which kind
// of file they want, which words are left to match and which sources are asked.
namespace mivora {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

const Strings kWordFormat = {"docx", "doc", "odt", "rtf"};
const Strings kSpreadsheetFormat = {"xlsx", "xls", "ods", "csv", "tsv"};
const Strings kSlidesFormat = {"pptx", "ppt", "odp"};

const std::string kApps = std::string(MIVORA_TEST_FIXTURES) + "/understanding/router-apps.json";
const std::string kPeople = std::string(MIVORA_TEST_FIXTURES) + "/understanding/router-people.json";

struct PlannedRequest {
  std::string query;
  std::string route;
  std::string task;
  std::optional<std::string> fileKind;
  Strings keywords;
  bool asksFileSearch = true;
  std::optional<std::string> folder = std::nullopt;
  Strings fileExtensions = {};  // the format the kind is narrowed to

  friend std::ostream &operator<<(std::ostream &out, const PlannedRequest &row) {
    return out << '"' << row.query << '"';
  }
};

std::string rowName(const std::string &text) {
  std::string name;
  for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

template <typename Row>
class WithShippedWords : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    CommonWords::setShared(CommonWords::load(testing_support::shippedBundle()));
  }
  void TearDown() override { CommonWords::setShared(std::nullopt); }
};

class ShippedPlans : public WithShippedWords<PlannedRequest> {};

TEST_P(ShippedPlans, routeTaskKindAndKeywords) {
  const PlannedRequest &row = GetParam();
  const json result = probe::planCommand({"plan", row.query, "--now", "2024-03-12T12:00:00Z",
                                          "--tz", "UTC", "--apps", kApps, "--people", kPeople});
  const json &plan = result["plan"];
  EXPECT_EQ(plan["route"], row.route);
  EXPECT_EQ(plan["task"], row.task);
  EXPECT_EQ(plan["fileKind"], row.fileKind ? json(*row.fileKind) : json(nullptr));
  EXPECT_EQ(plan["keywords"], json(row.keywords));
  EXPECT_EQ(plan["folder"], row.folder ? json(*row.folder) : json(nullptr));
  EXPECT_EQ(plan["fileExtensions"], json(row.fileExtensions));
  EXPECT_EQ(result["searchIntent"]["fileExtensions"], json(row.fileExtensions));
  const Strings ids = result["capabilityIDs"].get<Strings>();
  EXPECT_EQ(std::ranges::find(ids, "file_search") != ids.end(), row.asksFileSearch);
}

INSTANTIATE_TEST_SUITE_P(
    PlainRequests, ShippedPlans,
    testing::Values(
        PlannedRequest{"passwords", "files", "find", std::nullopt, {"passwords"}},
        PlannedRequest{"reveal the report in downloads",
                       "files",
                       "reveal",
                       std::nullopt,
                       {"report"},
                       true,
                       "Downloads"},
        PlannedRequest{"reveal report.pdf", "files", "reveal", "pdf", {"report", "pdf"}},
        PlannedRequest{"my rust project", "projects", "find", "project", {"rust", "cargo"}},
        PlannedRequest{"my python project",
                       "projects",
                       "find",
                       "project",
                       {"python", "pyproject", "setup.py", "pipfile"}},
        PlannedRequest{"the go project", "projects", "find", "project", {"go", "go.mod"}},
        PlannedRequest{"node project", "projects", "find", "project", {"node", "package.json"}},
        PlannedRequest{
            "java project", "projects", "find", "project", {"java", "pom.xml", "build.gradle"}},
        PlannedRequest{"word documents", "files", "find", "document", {}, true, std::nullopt,
                       kWordFormat},
        PlannedRequest{"my word files", "files", "find", "document", {}, true, std::nullopt,
                       kWordFormat},
        PlannedRequest{"docx", "files", "find", "document", {}, true, std::nullopt, {"docx"}},
        PlannedRequest{
            "odt letters", "files", "find", "document", {"letters"}, true, std::nullopt, {"odt"}},
        PlannedRequest{"documents", "files", "find", "document", {}},
        PlannedRequest{"docs about the trip", "files", "find", "document", {"trip"}},
        PlannedRequest{"spreadsheets from last week", "files", "find", "csv", {}, true,
                       std::nullopt, kSpreadsheetFormat},
        PlannedRequest{"ods", "files", "find", "csv", {}, true, std::nullopt, {"ods"}},
        PlannedRequest{"csv", "files", "find", "csv", {}, true, std::nullopt, {"csv"}},
        PlannedRequest{"pdf of spreadsheets", "files", "find", "pdf", {}},
        PlannedRequest{"slides", "files", "find", "document", {}, true, std::nullopt,
                       kSlidesFormat},
        PlannedRequest{"powerpoint slides about the roadmap", "files", "find", "document",
                       {"roadmap"}, true, std::nullopt, kSlidesFormat},
        PlannedRequest{"pptx about the roadmap", "files", "find", "document", {"roadmap"}, true,
                       std::nullopt, {"pptx"}},
        PlannedRequest{"word list", "files", "find", std::nullopt, {"word"}},
        PlannedRequest{"open report.pdf", "files", "open", "pdf", {"report", "pdf"}},
        PlannedRequest{"find invoice", "files", "find", std::nullopt, {"invoice"}},
        PlannedRequest{"tax return pdf", "files", "find", "pdf", {"tax", "return"}},
        PlannedRequest{
            "the password i copied", "clipboard", "copy", std::nullopt, {"password"}, false},
        // Recorded activity holds no future: a day ahead is asked of the calendar.
        PlannedRequest{"what is on next friday", "calendar", "find", std::nullopt, {}, false},
        PlannedRequest{"what was on last friday", "activity", "mivora", std::nullopt, {}, false}),
    [](const auto& info) { return rowName(info.param.query); });

// Requests about days in everyday words, read on Tuesday 15 December 2026 at noon (or at the
// row's own moment): the source that answers and the first day of the time asked about.
// Only the calendar holds what is to come, so there a month date without a year is the coming
// one; elsewhere it is the latest such day.
const std::string kNow = "2026-12-15T12:00:00Z";
// A fresh home's applications: none named Calendar.
const std::string kNoApps = std::string(MIVORA_TEST_FIXTURES) + "/understanding/no-apps.json";

struct DayRequest {
  std::string query;
  std::string route;
  std::optional<std::string> firstDay;  // "2026-12-16"; nothing: no time
  std::string now = kNow;
  Strings keywords = {};  // the words of the day are none of them
  std::string apps = kApps;

  friend std::ostream &operator<<(std::ostream &out, const DayRequest &row) {
    return out << '"' << row.query << "\" at " << row.now;
  }
};

class DayPlans : public WithShippedWords<DayRequest> {};

TEST_P(DayPlans, routeAndFirstDay) {
  const DayRequest &row = GetParam();
  const json result = probe::planCommand({"plan", row.query, "--now", row.now, "--tz", "UTC",
                                          "--apps", row.apps, "--people", kPeople});
  const json &plan = result["plan"];
  EXPECT_EQ(plan["route"], row.route);
  EXPECT_EQ(plan["keywords"], json(row.keywords));
  if (!row.firstDay) {
    EXPECT_EQ(plan["timeRange"], json(nullptr));
    return;
  }
  ASSERT_TRUE(plan["timeRange"].is_object()) << plan.dump();
  EXPECT_EQ(plan["timeRange"]["start"].get<std::string>().substr(0, 10), *row.firstDay);
}

INSTANTIATE_TEST_SUITE_P(
    EverydayWords, DayPlans,
    testing::Values(DayRequest{"what's on today", "calendar", "2026-12-15"},
                    DayRequest{"what’s on tomorrow", "calendar", "2026-12-16"},
                    DayRequest{"what's on this week", "calendar", "2026-12-13"},
                    DayRequest{"what's on friday", "calendar", "2026-12-11"},
                    DayRequest{"what is on friday", "calendar", "2026-12-11"},
                    DayRequest{"whats on today", "calendar", "2026-12-15"},
                    DayRequest{"next wednesday", "calendar", "2026-12-16"},
                    DayRequest{"tomorrow", "calendar", "2026-12-16"},
                    DayRequest{"calendar", "calendar", std::nullopt, kNow, {}, kNoApps},
                    // Where the Calendar application is installed, the word alone names it.
                    DayRequest{"calendar", "apps", std::nullopt},
                    DayRequest{"meetings", "calendar", std::nullopt},
                    DayRequest{"events on 22 december", "calendar", "2026-12-22"},
                    DayRequest{"what is on wednesday 16 december", "calendar", "2026-12-16"},
                    DayRequest{"events on wednesday", "calendar", "2026-12-09"},
                    DayRequest{"what is on thursday", "calendar", "2026-12-10"},
                    DayRequest{"what's on january 5th", "calendar", "2027-01-05"},
                    DayRequest{"appointments on 3 march", "calendar", "2027-03-03"},
                    // Elsewhere the Part's readings stay.
                    DayRequest{"today", "any", "2026-12-15"},
                    DayRequest{"what was on last friday", "activity", "2026-12-11"},
                    DayRequest{"what's on my screen today", "activity", "2026-12-15", kNow, {"screen"}},
                    DayRequest{"photos from 22 december", "files", "2025-12-22"},
                    DayRequest{"photos from wednesday 16 december", "files", "2025-12-16"},
                    DayRequest{"photos from march 3", "files", "2025-03-03", "2026-02-10T12:00:00Z"}),
    [](const auto &info) {
      const std::string home = info.param.apps == kNoApps ? " in a fresh home" : "";
      return rowName(info.param.query + " " + info.param.now + home);
    });

}  // namespace
}  // namespace mivora
