#include <gtest/gtest.h>

#include "NamedRows.h"
#include "core/files/PreviewSnippet.h"

namespace mivora {
namespace {

constexpr std::string_view kFox = "The quick brown fox jumps over the lazy dog and runs far away";

struct ExtractCase {
  std::string name;
  std::string text;
  std::vector<std::string> terms;
  std::size_t radius;
  std::optional<std::string> expected;
};

class PreviewSnippetExtractTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(PreviewSnippetExtractTest, cutsTheWindowAroundTheEarliestTerm) {
  const ExtractCase& row = GetParam();
  EXPECT_EQ(PreviewSnippet::extract(row.text, row.terms, row.radius), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PreviewSnippetExtractTest,
    ::testing::Values(
        ExtractCase{"matchNearTheStartHasNoLeadingEllipsis",
                    std::string(kFox),
                    {"quick"},
                    10,
                    "The quick brown fox…"},
        ExtractCase{"windowStartingOnASpaceStartsAfterIt",
                    std::string(kFox),
                    {"lazy"},
                    10,
                    "…over the lazy dog and r…"},
        ExtractCase{"matchNearTheEndHasNoTrailingEllipsis",
                    std::string(kFox),
                    {"far"},
                    10,
                    "…and runs far away"},
        ExtractCase{"spaceFifteenCharactersInDropsTheCutWord",
                    "abcdefghijklmnopqrstuvwx BBBBtiny tail end",
                    {"tiny"},
                    20,
                    "…BBBBtiny tail end"},
        ExtractCase{"spaceSixteenCharactersInKeepsTheCutWord",
                    "abcdefghijklmnopqrstuvwx BBBtiny tail end",
                    {"tiny"},
                    20,
                    "…ijklmnopqrstuvwx BBBtiny tail end"},
        ExtractCase{"earliestOccurrenceWinsOverTermOrder",
                    std::string(kFox),
                    {"dog", "quick"},
                    5,
                    "The quick brow…"},
        ExtractCase{"repeatedTermUsesItsFirstOccurrence",
                    "one fox two three four five six fox",
                    {"fox"},
                    4,
                    "one fox two…"},
        ExtractCase{
            "caseAndDiacriticsAreIgnored", "Le Café Noir est ouvert", {"CAFE"}, 3, "Le Café No…"},
        ExtractCase{"radiusCountsCharactersNotBytes",
                    "xe\u0301e\u0301e\u0301needle",
                    {"needle"},
                    2,
                    "…e\u0301e\u0301needle"},
        ExtractCase{"oneLetterTermsGiveTheLeadingText",
                    "  many\n\nlines   here ",
                    {"a", "e"},
                    10,
                    "many lines here"},
        ExtractCase{"noMatchGivesTheLeadingText", "short text", {"absent"}, 10, "short text"},
        ExtractCase{"emptyTextGivesNothing", "", {"x"}, 10, std::nullopt}),
    rowName);

TEST(PreviewSnippetTest, leadingTextStopsAtTheLimitWithAnEllipsis) {
  EXPECT_EQ(PreviewSnippet::leading("one two three", 7), "one two…");
  EXPECT_EQ(PreviewSnippet::leading("one\n two", 7), "one two");
  EXPECT_EQ(PreviewSnippet::leading(" \n\t ", 7), std::nullopt);
}

TEST(PreviewSnippetTest, leadingTextWithoutTermsIsTheFirst240Characters) {
  const std::string text(500, 'a');
  EXPECT_EQ(PreviewSnippet::extract(text, {}, 110), std::string(240, 'a') + "…");
}

TEST(PreviewSnippetTest, collapseJoinsThePiecesBetweenWhiteSpaceAndLineBreaks) {
  EXPECT_EQ(PreviewSnippet::collapse(" a\tb\n\n c\u00A0d\u2028e  "), "a b c d e");
  EXPECT_EQ(PreviewSnippet::collapse(" \n "), "");
}

}  // namespace
}  // namespace mivora
