#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/MetadataKey.h"
#include "core/ranking/CandidateFeature.h"
#include "ranking/ShapingTestSupport.h"
#include "understanding/TemporalTestSupport.h"

namespace mivora {
namespace {

using shaping_test::fileAt;
using shaping_test::folderAt;
using shaping_test::ofType;
using shaping_test::ScopedTimeZone;
using testing_support::instant;
using namespace std::chrono_literals;

constexpr const char* kZone = "Europe/Berlin";

std::vector<std::string> keysOf(const nlohmann::json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(CandidateFeature, describesAFileByItsNameFoldersAndRecency) {
  const ScopedTimeZone zone(kZone);
  SearchCandidate report = fileAt("/Users/ana/Documents/Work/report.PDF");
  report = SearchCandidate({.id = report.id(),
                            .type = SearchCandidateType::file,
                            .title = "report.PDF",
                            .path = report.path(),
                            .modifiedAt = instant("2025-03-07T14:00:00+01:00"),
                            .metadata = report.metadata()});

  const auto feature = CandidateFeature::from(report, instant("2025-03-07T17:00:00+01:00"));

  EXPECT_EQ(feature.type, "file");
  EXPECT_EQ(feature.importantFiles, std::vector<std::string>{"report.PDF"});
  EXPECT_EQ(feature.fileExtension, "pdf");
  EXPECT_EQ(feature.parentFolders, (std::vector<std::string>{"Documents", "Work", "ana"}))
      << "\"Users\" dropped, capitals sorted first";
  EXPECT_EQ(feature.lastActive, "2025-03-07T13:00:00Z");
  EXPECT_EQ(feature.humanRecency, "3 hours ago (today afternoon)");

  const nlohmann::json wire = feature.toDictionary();
  EXPECT_EQ(keysOf(wire), (std::vector<std::string>{"file_extension", "human_recency", "id",
                                                    "important_files", "is_dir", "last_active",
                                                    "modified", "name", "parent_folders", "type"}));
  EXPECT_EQ(wire["modified"], "3 hours ago (today afternoon)");
  EXPECT_EQ(wire["is_dir"], false);
  EXPECT_EQ(wire["parent_folders"], nlohmann::json({"Documents", "Work", "ana"}));
}

struct FolderCase {
  const char* name;
  const char* path;
  std::vector<std::string> parents;
};

class FeatureParentFolders : public testing::TestWithParam<FolderCase> {};

TEST_P(FeatureParentFolders, keepsUpToFourNamedFolders) {
  const auto feature = CandidateFeature::from(fileAt(GetParam().path), Date{});
  EXPECT_EQ(feature.parentFolders, GetParam().parents);
}

INSTANTIATE_TEST_SUITE_P(CandidateFeature, FeatureParentFolders,
                         testing::Values(FolderCase{"fileAtTheRoot", "/a.txt", {}},
                                         FolderCase{"twoLetterFoldersLeftOut",
                                                    "/Users/ana/go/src/main.go",
                                                    {"ana", "src"}},
                                         FolderCase{"onlyTheLastFourFolders",
                                                    "/srv/deep/one/two/three/four/x.txt",
                                                    {"four", "one", "three", "two"}}),
                         rowName);

struct RecencyCase {
  const char* name;
  const char* activity;
  std::chrono::seconds elapsed;
  const char* phrase;
};

class FeatureRecency : public testing::TestWithParam<RecencyCase> {};

TEST_P(FeatureRecency, wordsTheTimeSinceTheActivity) {
  const ScopedTimeZone zone(kZone);
  const Date activity = instant(GetParam().activity);
  EXPECT_EQ(humanRecencyPhrase(activity, activity + GetParam().elapsed), GetParam().phrase);
}

INSTANTIATE_TEST_SUITE_P(
    CandidateFeature, FeatureRecency,
    testing::Values(
        RecencyCase{"underFiveMinutes", "2025-03-07T10:00:00+01:00", 299s, "just now"},
        RecencyCase{"fiveMinutes", "2025-03-07T10:00:00+01:00", 300s, "5 minutes ago"},
        RecencyCase{"anHourInTheMorning", "2025-03-07T10:00:00+01:00", 3600s,
                    "1 hours ago (today morning)"},
        RecencyCase{"earlyHoursAreNight", "2025-03-07T04:00:00+01:00", 2h,
                    "2 hours ago (today night)"},
        RecencyCase{"fiveIsMorning", "2025-03-07T05:00:00+01:00", 2h,
                    "2 hours ago (today morning)"},
        RecencyCase{"fivePmIsEvening", "2025-03-07T17:00:00+01:00", 5h,
                    "5 hours ago (today evening)"},
        RecencyCase{"twentyHoursAtTenPm", "2025-03-06T22:00:00+01:00", 20h,
                    "20 hours ago (today night)"},
        RecencyCase{"yesterdayAtFourAm", "2025-03-06T04:00:00+01:00", 30h, "yesterday morning"},
        RecencyCase{"yesterdayAtNoon", "2025-03-06T12:00:00+01:00", 30h, "yesterday afternoon"},
        RecencyCase{"yesterdayLateIsEvening", "2025-03-06T22:00:00+01:00", 26h,
                    "yesterday evening"},
        RecencyCase{"days", "2025-03-01T10:00:00+01:00", 48h, "2 days ago"},
        RecencyCase{"sevenDays", "2025-03-01T10:00:00+01:00", 7 * 24h, "last week (1 weeks ago)"},
        RecencyCase{"twentyNineDays", "2025-01-01T10:00:00+01:00", 29 * 24h,
                    "last week (4 weeks ago)"},
        RecencyCase{"thirtyDays", "2025-01-01T10:00:00+01:00", 30 * 24h,
                    "last month (1 months ago)"},
        RecencyCase{"fourHundredDays", "2024-01-01T10:00:00+01:00", 400 * 24h,
                    "last month (13 months ago)"},
        RecencyCase{"futureIsNow", "2025-03-07T10:00:00+01:00", -60s, "just now"}),
    rowName);

TEST(CandidateFeature, anUndatedCandidateHasNoRecencyKeys) {
  const nlohmann::json wire =
      CandidateFeature::from(ofType(SearchCandidateType::application, "Safari"), Date{})
          .toDictionary();
  EXPECT_FALSE(wire.contains("last_active"));
  EXPECT_FALSE(wire.contains("human_recency"));
  EXPECT_FALSE(wire.contains("modified"));
  EXPECT_FALSE(wire.contains("important_files")) << "no path";
}

TEST(CandidateFeature, aFolderTravelsAsAFolder) {
  const auto feature = CandidateFeature::from(folderAt("/Users/ana/Projects"), Date{});
  EXPECT_EQ(feature.type, "file");
  const nlohmann::json wire = feature.toDictionary();
  EXPECT_EQ(wire["type"], "folder");
  EXPECT_EQ(wire["is_dir"], true);
  EXPECT_EQ(wire["is_folder"], true);
}

struct SourceCase {
  const char* name;
  const char* originApp;
  const char* bundleId;
  std::vector<std::string> sourceApps;
  const char* originOnWire;
};

class FeatureSources : public testing::TestWithParam<SourceCase> {};

TEST_P(FeatureSources, takeTheAlphabeticallyFirstAsOrigin) {
  const SearchCandidate candidate({.id = "x",
                                   .title = "x",
                                   .appBundleIdentifier = GetParam().bundleId,
                                   .originApp = GetParam().originApp});
  const auto feature = CandidateFeature::from(candidate, Date{});
  EXPECT_EQ(feature.sourceApps, GetParam().sourceApps);
  const nlohmann::json wire = feature.toDictionary();
  EXPECT_EQ(wire["origin_app"], GetParam().originOnWire);
  EXPECT_EQ(wire["downloaded_by"], GetParam().originOnWire);
}

INSTANTIATE_TEST_SUITE_P(
    CandidateFeature, FeatureSources,
    testing::Values(
        SourceCase{"mailAndSafari", "Mail", "com.apple.Safari", {"Mail", "Safari"}, "Mail"},
        SourceCase{
            "chromeSortsFirst", "Safari", "com.google.Chrome", {"Chrome", "Safari"}, "Chrome"},
        SourceCase{"identifierWithoutDots", "Safari", "Safari", {"Safari"}, "Safari"}),
    rowName);

TEST(CandidateFeature, topicsAreTheDistinctSourcesSorted) {
  const SearchCandidate download(
      {.id = "x",
       .title = "x",
       .metadata = {
           {"domain", "github.com"}, {"service", "GitHub"}, {"kMDItemWhereFroms", "github.com"}}});
  EXPECT_EQ(CandidateFeature::from(download, Date{}).topics,
            (std::vector<std::string>{"GitHub", "github.com"}));
}

TEST(CandidateFeature, summaryPrefersDescriptionThenSubtitleThenClipboard) {
  const std::string longDescription(250, 'd');
  const SearchCandidate described(
      {.id = "a", .title = "a", .subtitle = "sub", .metadata = {{"description", longDescription}}});
  EXPECT_EQ(CandidateFeature::from(described, Date{}).summary, std::string(200, 'd'));

  const SearchCandidate emptyDescription(
      {.id = "b", .title = "b", .subtitle = "the subtitle", .metadata = {{"description", ""}}});
  EXPECT_EQ(CandidateFeature::from(emptyDescription, Date{}).summary, "the subtitle");

  const SearchCandidate clipboard({.id = "c",
                                   .type = SearchCandidateType::clipboard,
                                   .title = "c",
                                   .clipboardContent = "  \n copied text \t"});
  EXPECT_EQ(CandidateFeature::from(clipboard, Date{}).summary, "copied text");

  const SearchCandidate blank({.id = "d", .title = "d", .clipboardContent = "   "});
  const auto blankFeature = CandidateFeature::from(blank, Date{});
  EXPECT_EQ(blankFeature.summary, "");
  EXPECT_FALSE(blankFeature.toDictionary().contains("summary"));
}

TEST(CandidateFeature, itsOwnEncodingRoundTripsUnderFieldNames) {
  const ScopedTimeZone zone(kZone);
  SearchCandidate file = fileAt("/Users/ana/Documents/notes.md");
  file.metadata()["description"] = "meeting notes";
  const auto feature = CandidateFeature::from(file, Date{});

  const nlohmann::json encoded = feature;
  EXPECT_TRUE(encoded.contains("importantFiles"));
  EXPECT_FALSE(encoded.contains("lastActive")) << "absent values are left out";
  EXPECT_EQ(encoded.get<CandidateFeature>(), feature);
}

}  // namespace
}  // namespace mivora
