#include <gtest/gtest.h>

#include <QBuffer>
#include <QFont>
#include <QImage>

#include <string>
#include <utility>
#include <vector>

#include "NamedRows.h"
#include "core/model/SearchCandidate.h"
#include "core/ranking/MatchReasons.h"
#include "core/shell/presentation/MatchReasonPhrases.h"
#include "ui/launcher/PreviewPaneView.h"
#include "ui/launcher/QtThumbnailMaker.h"

namespace mivora {
namespace {

struct HighlightCase {
  const char* name;
  QString text;
  std::vector<std::string> terms;
  std::vector<std::pair<int, int>> expected;  // start, length in UTF-16 units
};

class HighlightedTest : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(HighlightedTest, marksEveryOccurrenceIgnoringCaseAndDiacritics) {
  const HighlightCase& row = GetParam();
  std::vector<std::pair<int, int>> ranges;
  for (const QTextLayout::FormatRange& range : PreviewPaneView::highlighted(row.text, row.terms)) {
    ranges.emplace_back(range.start, range.length);
    EXPECT_GE(range.format.fontWeight(), QFont::DemiBold);
    EXPECT_NEAR(range.format.background().color().alphaF(), 0.35, 0.01);
  }
  EXPECT_EQ(ranges, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HighlightedTest,
    ::testing::Values(
        HighlightCase{
            "insideWordsToo", "Banana and Ant", {"an"}, {{1, 2}, {3, 2}, {7, 2}, {11, 2}}},
        HighlightCase{"accentsInText", QString::fromUtf8("Résumé.pdf"), {"resume"}, {{0, 6}}},
        HighlightCase{"decomposedAccentsKeptInRange",
                      QString::fromUtf8("Cafe\u0301 au lait"),
                      {"cafe"},
                      {{0, 5}}},
        HighlightCase{"accentInTerm", QString::fromUtf8("Café au lait"), {"cafe"}, {{0, 4}}},
        HighlightCase{"oneCharacterTermSkipped", "Banana", {"a"}, {}},
        HighlightCase{"oneClusterTermSkipped", QString::fromUtf8("Cafe\u0301"), {"e\u0301"}, {}},
        HighlightCase{"noTerms", "Banana", {}, {}},
        HighlightCase{"eachTermInOrder", "report draft", {"draft", "rep"}, {{7, 5}, {0, 3}}},
        HighlightCase{"nonOverlapping", "aaaa", {"aa"}, {{0, 2}, {2, 2}}}),
    rowName);

SearchCandidate fileCandidate(const std::string& title, std::string why = {}) {
  SearchCandidate::Fields fields;
  fields.id = "file:" + title;
  fields.title = title;
  fields.path = Url::fromFilePath("/tmp/" + title);
  if (!why.empty()) fields.metadata["why"] = std::move(why);
  return SearchCandidate(std::move(fields));
}

PreviewContent contentFor(const std::string& title) {
  PreviewContent content;
  content.title = title;
  content.kind = "PDF document";
  content.facts = {{"Size", "12 kB"}, {"Modified", "Yesterday"}};
  content.snippet = "quarterly report draft";
  content.terms = {"report"};
  content.path = "/tmp/" + title;
  return content;
}

TEST(PreviewPaneViewTest, showsNothingSelectedWithoutCandidate) {
  PreviewPaneView pane;
  pane.setContent(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(pane.titleText(), "Nothing selected");
  EXPECT_TRUE(pane.kindText().isEmpty());
  EXPECT_TRUE(pane.reasonText().isEmpty());
  EXPECT_TRUE(pane.pathText().isEmpty());
  EXPECT_FALSE(pane.grab().isNull());
}

TEST(PreviewPaneViewTest, contentOfTheCandidateShowsFactsAndMarkedSnippet) {
  PreviewPaneView pane;
  pane.resize(300, 600);
  pane.setContent(contentFor("Report.pdf"), std::nullopt, fileCandidate("Report.pdf"));
  EXPECT_EQ(pane.titleText(), "Report.pdf");
  EXPECT_EQ(pane.kindText(), "PDF document");
  EXPECT_EQ(pane.shownFacts().size(), 2u);
  EXPECT_EQ(pane.snippetPlainText(), "quarterly report draft");
  ASSERT_EQ(pane.snippetFormats().size(), 1);
  EXPECT_EQ(pane.snippetFormats()[0].start, 10);
  EXPECT_EQ(pane.pathText(), "/tmp/Report.pdf");
  EXPECT_FALSE(pane.grab().isNull());
}

TEST(PreviewPaneViewTest, hiddenContentsShowThePrivacyNoteUnmarked) {
  PreviewContent content = contentFor("passwords.txt");
  content.contentsHidden = true;
  PreviewPaneView pane;
  pane.setContent(content, std::nullopt, fileCandidate("passwords.txt"));
  EXPECT_EQ(pane.snippetPlainText(), "Contents hidden — this file matches your privacy list.");
  EXPECT_TRUE(pane.snippetFormats().isEmpty());
}

TEST(PreviewPaneViewTest, leftoverContentKeepsKindAndPathButNoFactsOrSnippet) {
  PreviewPaneView pane;
  pane.setContent(contentFor("Old.pdf"), std::nullopt, fileCandidate("New.pdf"));
  EXPECT_EQ(pane.titleText(), "New.pdf");
  EXPECT_EQ(pane.kindText(), "PDF document");
  EXPECT_EQ(pane.pathText(), "/tmp/Old.pdf");
  EXPECT_TRUE(pane.shownFacts().empty());
  EXPECT_TRUE(pane.snippetPlainText().isEmpty());
}

TEST(PreviewPaneViewTest, reasonLineShowsAtMostThreePhrases) {
  const SearchCandidate candidate =
      fileCandidate("Report.pdf", "picked-before|recent-open|frequent|new-file");
  const std::vector<std::string> firstThree = MatchReasons::phrases(candidate, 3);
  ASSERT_EQ(firstThree.size(), 3u);
  PreviewPaneView pane;
  pane.setContent(std::nullopt, std::nullopt, candidate);
  EXPECT_EQ(pane.reasonText().toStdString(),
            "Why: " + firstThree[0] + " · " + firstThree[1] + " · " + firstThree[2]);

  pane.setContent(std::nullopt, std::nullopt, fileCandidate("Plain.pdf"));
  EXPECT_TRUE(pane.reasonText().isEmpty());
}

TEST(PreviewPaneViewTest, showsTheThumbnailsPixels) {
  QImage image(40, 20, QImage::Format_ARGB32);
  image.fill(Qt::red);
  PreviewPaneView pane;
  pane.resize(300, 600);
  pane.setContent(std::nullopt, QtThumbnailMaker::thumbnailImage(image), fileCandidate("a.png"));
  EXPECT_TRUE(pane.showsThumbnail());
  // Scaled up to the box less its padding, keeping 2:1: red at the box's centre.
  const QImage drawn = pane.grab().toImage();
  EXPECT_EQ(drawn.pixelColor(150, 16 + 75).red(), 255);

  pane.setContent(std::nullopt, ThumbnailImage{{0xFF000000}, 2, 2}, fileCandidate("a.png"));
  EXPECT_FALSE(pane.showsThumbnail()) << "pixels that do not fill the size are not shown";
}

}  // namespace
}  // namespace mivora
