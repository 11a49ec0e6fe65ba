#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "NamedRows.h"
#include "understanding/AnalyzerTestSupport.h"

namespace mivora {
namespace {

using testing_support::AnalyzerTest;
using testing_support::mentions;
using testing_support::MentionSummary;
using Relation = MivoraPlan::Relation;
using Words = std::vector<std::string>;

struct RelationCase {
  const char* name;
  const char* query;
  std::optional<Relation> relation;
  Words anchorTerms = {};
  bool anchorHasEvent = false;
  Words subjectWords = {};
};

class Relations : public AnalyzerTest, public testing::WithParamInterface<RelationCase> {};

TEST_P(Relations, findTheRelationAndItsAnchor) {
  const QueryAnalysis analysis = analyze(GetParam().query);
  EXPECT_EQ(analysis.relation, GetParam().relation);
  EXPECT_EQ(analysis.anchorTerms, GetParam().anchorTerms);
  EXPECT_EQ(analysis.anchorHasEvent, GetParam().anchorHasEvent);
  EXPECT_EQ(analysis.subjectWords, GetParam().subjectWords);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, Relations,
    testing::Values(
        // "meeting" is an event word: it flags the anchor and is no anchor term.
        RelationCase{"OpeningRelationEndsAtTheQuestion",
                     "before the meeting what did I download",
                     Relation::before,
                     {},
                     true},
        RelationCase{"WordsAfterTheQuestionAreNoAnchorTerms",
                     "before the meeting what did I download budget",
                     Relation::before,
                     {},
                     true,
                     {"budget"}},
        RelationCase{"OpeningRelationLeavesTheQuestionItsWords",
                     "before the standup show budget notes",
                     Relation::before,
                     {},
                     true,
                     {"budget", "notes"}},
        RelationCase{"LaterRelationRunsToTheEnd",
                     "what did I download before the meeting",
                     Relation::before,
                     {},
                     true},
        RelationCase{"AnchorTermsAreSearchPieces",
                     "budget before the quarterly-review",
                     Relation::before,
                     {"quarterly", "review"},
                     false,
                     {"budget"}},
        RelationCase{"EventAnchorOfDownloads",
                     "the downloads before the standup",
                     Relation::before,
                     {},
                     true},
        RelationCase{"ActivityAnchor",
                     "what was I doing during the meeting",
                     Relation::during,
                     {},
                     true,
                     {"doing"}},
        RelationCase{
            "LeadingGerundIsSkipped", "after watching the video", Relation::after, {"video"}},
        RelationCase{"LongestPhraseFirst",
                     "notes right before the budget review",
                     Relation::before,
                     {"budget", "review"},
                     false,
                     {"notes"}},
        RelationCase{"PhraseEndingTheQuery", "files before", std::nullopt},
        RelationCase{"AuxiliaryAfterThePhrase", "files before was", std::nullopt},
        RelationCase{"QuestionRightAfterAnOpeningPhrase", "before what", std::nullopt}),
    rowName);

TEST_F(AnalyzerTest, anEventWordNamingOneKindOfEventIsATitleWordAndAGenericOneIsNot) {
  const std::vector<std::pair<const char*, Words>> rows = {
      {"what did I edit during the retro", {"retro"}},
      {"files from the standup", {}},  // no relation, no anchor
      {"what did I edit during the standup", {"standup"}},
      {"what was I doing during the meeting", {}},
      {"files before the 3pm call", {}},
  };
  for (const auto& [query, terms] : rows) {
    const QueryAnalysis analysis = analyze(query);
    EXPECT_EQ(analysis.anchorEventTerms, terms) << query;
    EXPECT_TRUE(analysis.anchorTerms.empty()) << query;
  }
}

TEST_F(AnalyzerTest, theRelationPhraseAndItsAnchorLeaveTheDelexicalisedTextAlone) {
  const QueryAnalysis analysis = analyze("before the meeting what did I download");
  EXPECT_EQ(analysis.delexicalized, "before the meeting what did i download");
  EXPECT_EQ(analysis.folder, "Downloads");
  EXPECT_FALSE(analysis.anchorClock);
}

TEST_F(AnalyzerTest, aClockTimeInsideTheAnchorIsTheAnchorsClock) {
  const QueryAnalysis analysis = analyze("files before the 3pm call");
  EXPECT_EQ(analysis.relation, Relation::before);
  EXPECT_EQ(analysis.anchorClock, (QueryAnalysis::Clock{15, 0}));
  EXPECT_FALSE(analysis.time);
  EXPECT_TRUE(analysis.anchorHasEvent);
  EXPECT_EQ(analysis.delexicalized, "files before the TIME call");
}

TEST_F(AnalyzerTest, aTimeWordOutsideTheAnchorKeepsTheTime) {
  const QueryAnalysis analysis = analyze("yesterday files before the 3pm call");
  EXPECT_EQ(analysis.relation, Relation::before);
  EXPECT_FALSE(analysis.anchorClock);
  ASSERT_TRUE(analysis.time);
  EXPECT_EQ(analysis.time->clockHour, 15);
}

TEST_F(AnalyzerTest, aTimeWithoutClockStaysTheTimeEvenInsideTheAnchor) {
  const QueryAnalysis analysis = analyze("files before the meeting yesterday");
  EXPECT_EQ(analysis.relation, Relation::before);
  EXPECT_FALSE(analysis.anchorClock);
  EXPECT_TRUE(analysis.time);
}

TEST_F(AnalyzerTest, applicationsInsideTheAnchorAreAnchorsUnlessTheyAreTargets) {
  const QueryAnalysis anchored = analyze("notes i took during the zoom call");
  EXPECT_EQ(mentions(anchored), (std::vector<MentionSummary>{{"Zoom", 5, 6, false, true}}));
  EXPECT_EQ(anchored.anchorApps().size(), 1U);
  EXPECT_FALSE(anchored.sourceApp());
  EXPECT_EQ(anchored.delexicalized, "notes i took during the APP call");

  const QueryAnalysis target = analyze("open report after the meeting in pages");
  EXPECT_EQ(target.relation, Relation::after);
  EXPECT_EQ(mentions(target), (std::vector<MentionSummary>{{"Pages", 6, 7, true, false}}));
}

}  // namespace
}  // namespace mivora
