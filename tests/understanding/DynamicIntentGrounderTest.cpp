#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/model/MetadataKey.h"
#include "core/model/ResourceType.h"
#include "core/model/SearchCandidate.h"
#include "core/model/SearchIntent.h"
#include "core/understanding/planning/DynamicIntentGrounder.h"

namespace mivora {
namespace {

SearchCandidate candidate(SearchCandidateType type, std::string title,
                          std::optional<std::string> subtitle = std::nullopt,
                          CandidateMetadata metadata = {}) {
  SearchCandidate::Fields fields;
  fields.id = std::string(toString(type)) + ":" + title + ":" + subtitle.value_or("");
  fields.type = type;
  fields.title = std::move(title);
  fields.subtitle = std::move(subtitle);
  fields.metadata = std::move(metadata);
  return SearchCandidate(std::move(fields));
}

SearchCandidate app(std::string title, CandidateMetadata metadata = {}) {
  return candidate(SearchCandidateType::application, std::move(title), std::nullopt,
                   std::move(metadata));
}

SearchCandidate window(std::string title, std::optional<std::string> application) {
  return candidate(SearchCandidateType::window, std::move(title), std::move(application));
}

SearchCandidate file(std::string title, CandidateMetadata metadata = {}) {
  return candidate(SearchCandidateType::file, std::move(title), std::nullopt, std::move(metadata));
}

CandidateMetadata searchText(std::string text) {
  return {{std::string(MetadataKey::localSearchText), std::move(text)}};
}

struct Grounded {
  std::optional<ResourceType> resource;
  std::optional<std::string> application;
  std::vector<std::string> keywords;
  friend bool operator==(const Grounded&, const Grounded&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Grounded& grounded) {
    out << "{application: " << grounded.application.value_or("(none)") << ", keywords:";
    for (const auto& keyword : grounded.keywords) out << " " << keyword;
    return out << "}";
  }
};

struct GroundingRow {
  const char* name;
  std::string query;
  std::optional<ResourceType> resource;
  std::optional<std::string> application;
  std::vector<std::string> keywords;
  std::vector<SearchCandidate> candidates;
  std::optional<Grounded> expected;
};

SearchIntent intentOf(const GroundingRow& row) {
  return SearchIntent({.resourceType = row.resource,
                       .sourceApplication = row.application,
                       .keywords = row.keywords,
                       .rawQuery = row.query});
}

class GroundingFallback : public testing::TestWithParam<GroundingRow> {};

TEST_P(GroundingFallback, changesTheIntentOnlyWhenTheCandidatesJustifyIt) {
  const GroundingRow& row = GetParam();
  const auto grounded = DynamicIntentGrounder::fallback(row.query, intentOf(row), row.candidates);
  ASSERT_EQ(grounded.has_value(), row.expected.has_value());
  if (!grounded) return;
  EXPECT_EQ((Grounded{grounded->resourceType, grounded->sourceApplication, grounded->keywords}),
            *row.expected);
}

const auto kApplication = ResourceType::application();
const auto kWindow = ResourceType::window();

INSTANTIATE_TEST_SUITE_P(
    DynamicIntentGrounder, GroundingFallback,
    testing::Values(
        GroundingRow{.name = "FileSearchIsNeverGrounded",
                     .query = "slack pdf",
                     .resource = ResourceType::file(FileCategory::pdf),
                     .keywords = {"zebra"},
                     .candidates = {app("Slack")}},
        GroundingRow{.name = "ClipboardSearchIsNeverGrounded",
                     .query = "slack",
                     .resource = ResourceType::clipboard(),
                     .keywords = {"zebra"},
                     .candidates = {app("Slack")}},
        GroundingRow{.name = "SearchWithoutResourceIsNeverGrounded",
                     .query = "slack",
                     .keywords = {"zebra"},
                     .candidates = {app("Slack")}},
        GroundingRow{.name = "QueryOfOnlyPunctuation",
                     .query = "?! --",
                     .resource = kApplication,
                     .keywords = {"zebra"},
                     .candidates = {app("Slack")}},
        GroundingRow{.name = "NamedApplicationAndFoundKeywordsLeaveNothingToChange",
                     .query = "slack general",
                     .resource = kWindow,
                     .application = "Slack",
                     .keywords = {"general"},
                     .candidates = {window("general", "Slack")}},
        GroundingRow{.name = "WholeOneWordNameBeatsPartOfALongerName",
                     .query = "notes about the studio",
                     .resource = kApplication,
                     .candidates = {app("Visual Studio Code"), app("Notes")},
                     .expected = Grounded{kApplication, "Notes", {}}},
        GroundingRow{.name = "OneTypoInALongWordStillNamesTheApplication",
                     .query = "slakc",
                     .resource = kApplication,
                     .candidates = {app("Mail"), app("Slack")},
                     .expected = Grounded{kApplication, "Slack", {}}},
        GroundingRow{.name = "ShortWordsMustMatchExactly",
                     .query = "arx",
                     .resource = kApplication,
                     .candidates = {app("Arc")}},
        GroundingRow{.name = "WindowSearchForAnApplicationWithoutWindowsBecomesAppSearch",
                     .query = "figma",
                     .resource = kWindow,
                     .candidates = {app("Figma"), window("Inbox", "Mail")},
                     .expected = Grounded{kApplication, "Figma", {}}},
        GroundingRow{.name = "TabsKeepAWindowSearch",
                     .query = "figma tabs",
                     .resource = kWindow,
                     .candidates = {app("Figma")},
                     .expected = Grounded{kWindow, "Figma", {}}},
        GroundingRow{.name = "KeywordMissingFromKeptCandidatesIsDropped",
                     .query = "slack general zebra",
                     .resource = kWindow,
                     .application = "Slack",
                     .keywords = {"General", "zebra"},
                     .candidates = {window("general", "Slack"), window("zebra", "Mail")},
                     .expected = Grounded{kWindow, "Slack", {"General"}}},
        GroundingRow{.name = "KeywordWithOneTypoSurvivesAsWritten",
                     .query = "slack generl",
                     .resource = kWindow,
                     .application = "Slack",
                     .keywords = {"Generl", "zebra"},
                     .candidates = {window("general", "Slack")},
                     .expected = Grounded{kWindow, "Slack", {"Generl"}}},
        GroundingRow{.name = "EveryKeywordDroppedLeavesNoKeywords",
                     .query = "slack zebra",
                     .resource = kWindow,
                     .application = "Slack",
                     .keywords = {"zebra"},
                     .candidates = {window("general", "Slack")},
                     .expected = Grounded{kWindow, "Slack", {}}},
        GroundingRow{.name = "EveryKeywordFoundNowhereWithoutAnApplicationStaysUnanswered",
                     .query = "xylophone quartz",
                     .resource = kApplication,
                     .keywords = {"xylophone", "quartz"},
                     .candidates = {app("Slack"), app("Mail")}},
        GroundingRow{.name = "WindowWithoutSubtitleNamesNothingAndIsDropped",
                     .query = "slack",
                     .resource = kWindow,
                     .candidates = {window("Slack", std::nullopt), app("Slack")},
                     .expected = Grounded{kApplication, "Slack", {}}},
        GroundingRow{.name = "WithoutAnApplicationEveryCandidateIsVocabulary",
                     .query = "quarterly plan",
                     .resource = kApplication,
                     .keywords = {"quarterly", "zebra"},
                     .candidates = {app("Numbers"), file("plan.numbers", searchText("Quarterly"))},
                     .expected = Grounded{kApplication, std::nullopt, {"quarterly"}}},
        GroundingRow{.name = "ContainmentIgnoresLetterCase",
                     .query = "photo",
                     .resource = kWindow,
                     .application = "PHOTO",
                     .candidates = {app("Photoshop")},
                     .expected = Grounded{kApplication, "PHOTO", {}}},
        GroundingRow{.name = "EmptyCandidateNameMatchesNoApplication",
                     .query = "slack inbox",
                     .resource = kApplication,
                     .application = "Slack",
                     .keywords = {"inbox"},
                     .candidates = {app("", searchText("inbox"))},
                     .expected = Grounded{kApplication, "Slack", {}}},
        GroundingRow{.name = "EmptyApplicationMatchesNoCandidate",
                     .query = "inbox",
                     .resource = kApplication,
                     .application = "",
                     .keywords = {"inbox"},
                     .candidates = {app("Mail", searchText("inbox"))},
                     .expected = Grounded{kApplication, "", {}}}),
    rowName);

TEST(DynamicIntentGrounder, vocabularyComesFromEveryTextOfAKeptCandidate) {
  SearchCandidate::Fields fields;
  fields.id = "window:1";
  fields.type = SearchCandidateType::window;
  fields.title = "Docs";
  fields.subtitle = "Safari";
  fields.windowTitle = "Release notes";
  fields.sourceUrl = "https://example.org/changelog";
  fields.metadata = {{std::string(MetadataKey::tabURL), "https://example.org/roadmap"},
                     {std::string(MetadataKey::localSearchText), "budget"}};
  const std::vector<SearchCandidate> candidates = {SearchCandidate(std::move(fields))};
  const std::vector<std::string> keywords = {"docs",    "safari", "notes", "changelog",
                                             "roadmap", "budget", "zebra"};
  const SearchIntent intent({.resourceType = ResourceType::window(),
                             .sourceApplication = "Safari",
                             .keywords = keywords});

  const auto grounded = DynamicIntentGrounder::fallback("safari docs", intent, candidates);

  ASSERT_TRUE(grounded);
  EXPECT_EQ(grounded->keywords, std::vector<std::string>(keywords.begin(), keywords.end() - 1));
}

TEST(DynamicIntentGrounder, copyKeepsTheFieldsItDoesNotGround) {
  const DateInterval today{Date{} + std::chrono::hours(24), Date{} + std::chrono::hours(48)};
  const SearchIntent intent({.resourceType = ResourceType::application(),
                             .timeRange = today,
                             .folderHint = "Downloads",
                             .confidence = 0.6,
                             .rawQuery = "slack",
                             .openWithAppHint = "Preview"});

  const auto grounded =
      DynamicIntentGrounder::fallback("slack", intent, std::vector<SearchCandidate>{app("Slack")});

  ASSERT_TRUE(grounded);
  SearchIntent expected = intent;
  expected.sourceApplication = "Slack";
  EXPECT_EQ(*grounded, expected);
}

}  // namespace
}  // namespace mivora
