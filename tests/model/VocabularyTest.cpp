#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/model/CandidateId.h"
#include "core/model/EvidenceStrength.h"
#include "core/model/MetadataValue.h"
#include "core/model/SensitiveDataType.h"
#include "core/model/SystemToggle.h"

namespace mivora {
namespace {

using Texts = std::vector<std::string>;

bool contains(std::span<const std::string_view> list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

// --- SystemToggle ---

TEST(SystemToggle, parsesOnlyTheExactCaseName) {
  EXPECT_EQ(enumFromString<SystemToggle>("toggleDarkMode"), SystemToggle::toggleDarkMode);
  EXPECT_EQ(static_cast<int>(SystemToggle::toggleDarkMode), 0);
  EXPECT_EQ(enumFromString<SystemToggle>("ToggleDarkMode"), std::nullopt);
  EXPECT_EQ(enumFromString<SystemToggle>("toggle:toggleDarkMode"), std::nullopt);
  EXPECT_EQ(enumFromString<SystemToggle>(""), std::nullopt);
}

TEST(SystemToggle, hasElevenCasesWithThePermissionPromptsLast) {
  const auto cases = allCases<SystemToggle>();
  ASSERT_EQ(cases.size(), 11u);
  EXPECT_EQ(cases[9], SystemToggle::allowFullDiskAccess);
  EXPECT_EQ(cases[10], SystemToggle::allowCalendarAccess);
}

TEST(SystemToggle, everyCaseRoundTripsThroughItsText) {
  for (SystemToggle toggle : allCases<SystemToggle>()) {
    EXPECT_EQ(enumFromString<SystemToggle>(toString(toggle)), toggle) << toString(toggle);
  }
}

TEST(SystemToggle, everyCaseHasTextsAndLowerCaseKeywords) {
  for (SystemToggle toggle : allCases<SystemToggle>()) {
    EXPECT_FALSE(title(toggle).empty()) << toString(toggle);
    EXPECT_FALSE(subtitle(toggle).empty()) << toString(toggle);
    EXPECT_FALSE(keywords(toggle).empty()) << toString(toggle);
    for (std::string_view keyword : keywords(toggle)) {
      EXPECT_TRUE(std::ranges::none_of(keyword, [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
          << toString(toggle) << ": " << keyword;
    }
  }
}

TEST(SystemToggle, titlesAndSubtitlesAreTheUserFacingTexts) {
  EXPECT_EQ(title(SystemToggle::allowFullDiskAccess), "Allow Orvanta to search Mail");
  EXPECT_EQ(title(SystemToggle::allowCalendarAccess), "Allow Orvanta to search your calendar");
  EXPECT_EQ(title(SystemToggle::toggleDarkMode), "Toggle Dark Mode");
  EXPECT_EQ(subtitle(SystemToggle::wifiOn), "Enable the Wi-Fi radio");
}

TEST(SystemToggle, wifiOnAndOffAreToldApartByTheirKeywords) {
  const auto on = keywords(SystemToggle::wifiOn);
  const auto off = keywords(SystemToggle::wifiOff);
  for (std::string_view word : {"on", "enable", "connect"}) {
    EXPECT_TRUE(contains(on, word)) << word;
    EXPECT_FALSE(contains(off, word)) << word;
  }
  for (std::string_view word : {"off", "disable", "airplane"}) {
    EXPECT_TRUE(contains(off, word)) << word;
    EXPECT_FALSE(contains(on, word)) << word;
  }
}

// --- SensitiveDataType ---

TEST(SensitiveDataType, hasFourteenCasesFromFileContentsToSearchHistory) {
  const auto cases = allCases<SensitiveDataType>();
  ASSERT_EQ(cases.size(), 14u);
  EXPECT_EQ(cases.front(), SensitiveDataType::fileContents);
  EXPECT_EQ(cases.back(), SensitiveDataType::searchHistory);
  for (SensitiveDataType type : cases) {
    EXPECT_EQ(enumFromString<SensitiveDataType>(toString(type)), type) << toString(type);
  }
}

TEST(SensitiveDataType, parsesOnlyTheExactCaseName) {
  EXPECT_EQ(enumFromString<SensitiveDataType>("ocrResults"), SensitiveDataType::ocrResults);
  EXPECT_EQ(enumFromString<SensitiveDataType>("OcrResults"), std::nullopt);
  EXPECT_EQ(enumFromString<SensitiveDataType>("searchhistory"), std::nullopt);
}

// --- EvidenceStrength ---

TEST(EvidenceStrength, weightsRiseInDeclarationOrder) {
  std::vector<int> weights;
  for (EvidenceStrength strength : kAllEvidenceStrengths) weights.push_back(weight(strength));
  EXPECT_EQ(weights, (std::vector<int>{10, 30, 50, 60, 70, 75, 90, 100}));
}

TEST(EvidenceStrength, comparesByWeight) {
  EXPECT_GT(EvidenceStrength::previewed, EvidenceStrength::visualObservation);
  EXPECT_LT(EvidenceStrength::inferredTimestamp, EvidenceStrength::fileSystemEvent);
  EXPECT_TRUE(std::ranges::is_sorted(kAllEvidenceStrengths));
}

TEST(EvidenceStrength, everyWeightReadsBackAsItsCase) {
  for (EvidenceStrength strength : kAllEvidenceStrengths) {
    EXPECT_EQ(evidenceStrengthFromWeight(weight(strength)), strength) << toString(strength);
  }
}

TEST(EvidenceStrength, otherNumbersAreNoStrength) {
  for (int number : {0, 20, 74, 101, -10}) {
    EXPECT_EQ(evidenceStrengthFromWeight(number), std::nullopt) << number;
  }
}

TEST(EvidenceStrength, namesFollowTheCases) {
  std::vector<std::string_view> names;
  for (EvidenceStrength strength : kAllEvidenceStrengths) names.push_back(toString(strength));
  EXPECT_EQ(names, (std::vector<std::string_view>{"inferredTimestamp", "fileSystemEvent",
                                                   "browserVisit", "clipboardCapture",
                                                   "foregroundDocument", "visualObservation",
                                                   "previewed", "explicitMivoraOpen"}));
}

// --- MetadataValue ---

struct FlagRow {
  const char* name;
  std::optional<std::string> value;
  bool set;
};

class MetadataFlag : public testing::TestWithParam<FlagRow> {};

TEST_P(MetadataFlag, isSetOnlyByExactlyTrue) {
  EXPECT_EQ(MetadataValue::isFlagSet(GetParam().value), GetParam().set);
}

INSTANTIATE_TEST_SUITE_P(MetadataValue, MetadataFlag,
                         testing::Values(FlagRow{"True", "true", true},
                                         FlagRow{"Capitalised", "True", false},
                                         FlagRow{"False", "false", false},
                                         FlagRow{"One", "1", false},
                                         FlagRow{"TrailingSpace", "true ", false},
                                         FlagRow{"Empty", "", false},
                                         FlagRow{"Absent", std::nullopt, false}),
                         rowName);

TEST(MetadataValue, realIsTheShortestText) {
  EXPECT_EQ(MetadataValue::real(0.35), "0.35");
  EXPECT_EQ(MetadataValue::real(90.5), "90.5");
  EXPECT_EQ(MetadataValue::real(60), "60");
}

TEST(MetadataValue, realReadsBackAsTheSameNumber) {
  for (double value : {0.35, 0.1 + 0.2, 1.0 / 3, 1e21, -2.5e-300, std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::denorm_min()}) {
    const std::string text = MetadataValue::real(value);
    EXPECT_EQ(MetadataValue::parseReal(text), value) << text;
  }
}

struct ParseRow {
  const char* name;
  std::string_view text;
  std::optional<double> value;
};

class ParseReal : public testing::TestWithParam<ParseRow> {};

TEST_P(ParseReal, acceptsOnlyAWholeFiniteDecimalNumber) {
  EXPECT_EQ(MetadataValue::parseReal(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    MetadataValue, ParseReal,
    testing::Values(ParseRow{"Integer", "60", 60.0}, ParseRow{"Fraction", "0.35", 0.35},
                    ParseRow{"Negative", "-1.5", -1.5}, ParseRow{"LeadingPlus", "+1.5", 1.5},
                    ParseRow{"Exponent", "1e3", 1000.0},
                    ParseRow{"LeadingSpace", " 60", std::nullopt},
                    ParseRow{"TrailingSpace", "60 ", std::nullopt},
                    ParseRow{"Letters", "abc", std::nullopt},
                    ParseRow{"TrailingLetters", "60abc", std::nullopt},
                    ParseRow{"Empty", "", std::nullopt},
                    ParseRow{"PlusAlone", "+", std::nullopt},
                    ParseRow{"PlusThenMinus", "+-1", std::nullopt},
                    ParseRow{"DecimalComma", "1,5", std::nullopt},
                    ParseRow{"NotANumber", "nan", std::nullopt},
                    ParseRow{"Infinity", "inf", std::nullopt},
                    ParseRow{"NegativeInfinity", "-inf", std::nullopt},
                    ParseRow{"TooLarge", "1e400", std::nullopt}),
    rowName);

struct SplitRow {
  const char* name;
  std::string_view text;
  std::string_view separator;
  Texts items;
};

class SplitList : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitList, dropsEmptyPieces) {
  EXPECT_EQ(MetadataValue::splitList(GetParam().text, GetParam().separator), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    MetadataValue, SplitList,
    testing::Values(SplitRow{"EmptyPiecesDropped", "a||b|", "|", {"a", "b"}},
                    SplitRow{"NoSeparator", "abc", "|", {"abc"}},
                    SplitRow{"EmptyText", "", "|", {}},
                    SplitRow{"OnlySeparators", "||", "|", {}},
                    SplitRow{"TwoCharacterSeparator", "Ann, Bob,Cy", ", ", {"Ann", "Bob,Cy"}}),
    rowName);

struct ReasonTagRow {
  const char* name;
  std::optional<std::string> why;
  std::string_view tag;
  std::string expected;
};

class AddingReasonTag : public testing::TestWithParam<ReasonTagRow> {};

TEST_P(AddingReasonTag, appendsTheTagUnlessItIsAlreadyThere) {
  EXPECT_EQ(MetadataValue::addingReasonTag(GetParam().why, GetParam().tag), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MetadataValue, AddingReasonTag,
    testing::Values(ReasonTagRow{"AbsentValue", std::nullopt, "viza", "viza"},
                    ReasonTagRow{"EmptyValue", "", "viza", "viza"},
                    ReasonTagRow{"NewTagAppended", "name", "viza", "name|viza"},
                    ReasonTagRow{"PresentTagUnchanged", "name|viza", "viza", "name|viza"},
                    ReasonTagRow{"PresentTagKeepsTheOriginalText", "a||b", "a", "a||b"},
                    ReasonTagRow{"WholeTagsOnly", "viza-x", "viza", "viza-x|viza"}),
    rowName);

// --- CandidateId ---

TEST(CandidateId, makeJoinsThePrefixAndPartsWithDoubleColons) {
  EXPECT_EQ(CandidateId::make(CandidateId::tab, {"org.x", "3", "1"}), "tab::org.x::3::1");
  EXPECT_EQ(CandidateId::make(CandidateId::app, {"org.x"}), "app::org.x");
}

TEST(CandidateId, prefixesKeepTheirExactColons) {
  EXPECT_EQ(CandidateId::toggle, "toggle:");
  EXPECT_EQ(CandidateId::shortcut, "shortcut:");
  EXPECT_EQ(CandidateId::tab, "tab::");
  EXPECT_EQ(std::ranges::count(CandidateId::calculation, ':'), 1);
}

}  // namespace
}  // namespace mivora
