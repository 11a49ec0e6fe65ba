#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "core/ranking/MatchReasons.h"
#include "core/shell/presentation/MatchReasonPhrases.h"
#include "ui/LauncherViewTestModel.h"
#include "ui/launcher/CustomSearchField.h"
#include "ui/launcher/FooterHint.h"
#include "ui/launcher/HoverGlassIconButton.h"
#include "ui/launcher/LauncherView.h"
#include "ui/launcher/ResultsList.h"

namespace mivora {
namespace {

using uitest::fileRow;

class LauncherViewTest : public uitest::LauncherViewModelFixture {
 protected:
  LauncherView& makeView() {
    makeViewModel();
    view = std::make_unique<LauncherView>(*vm);
    view->resize(680, 600);
    return *view;
  }
  std::unique_ptr<LauncherView> view;
};

TEST_F(LauncherViewTest, drawsAtMostThirtyRows) {
  makeView();
  std::vector<SearchCandidate> rows;
  for (int i = 0; i < 31; ++i) rows.push_back(fileRow("file-" + std::to_string(i) + ".txt"));
  vm->setCandidates(rows);

  const auto& entries = view->resultsList().entries();
  ASSERT_EQ(entries.size(), 30u);
  EXPECT_EQ(entries.back().offset, 29);
  EXPECT_DOUBLE_EQ(view->resultsList().contentHeight(), 8 + 30 * 46 + 8);
}

TEST_F(LauncherViewTest, onlyTheTopHitRowIsTallUnderItsHeader) {
  makeView();
  vm->setCandidates({fileRow("best.txt", "Top Hit"), fileRow("a.txt", "Files"),
                     fileRow("b.txt", "Files")});

  const auto& entries = view->resultsList().entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].header.height(), 26);
  EXPECT_EQ(entries[0].row.height(), 64);
  EXPECT_TRUE(entries[0].row.isTopHit());
  EXPECT_EQ(entries[1].row.height(), 46);
  EXPECT_EQ(entries[1].top, 8 + 26 + 64);
  EXPECT_EQ(entries[2].top, entries[1].top + 26 + 46);
}

TEST_F(LauncherViewTest, headerShowsWhereItsSectionStarts) {
  makeView();
  struct Row {
    std::optional<std::string> section;
    bool showsHeader;
  };
  const std::vector<Row> table = {
      {"Recent", true},   // the first row with a section
      {"Recent", false},  // same section as the row above
      {std::nullopt, false},
      {"Recent", true},  // the row above had no section: a new group
      {"Frequent apps", true},
  };
  std::vector<SearchCandidate> rows;
  for (std::size_t i = 0; i < table.size(); ++i) {
    rows.push_back(fileRow("row-" + std::to_string(i), table[i].section));
  }
  vm->setCandidates(rows);

  const auto& entries = view->resultsList().entries();
  ASSERT_EQ(entries.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(entries[i].header.isVisible(), table[i].showsHeader) << "row " << i;
  }
}

TEST_F(LauncherViewTest, noResultsNamesTheTrimmedQuery) {
  makeView();
  vm->setQuery("  banana  ");
  settle();

  ASSERT_TRUE(view->showsNoResults());
  EXPECT_EQ(view->noResultsTitle(), QStringLiteral("No Results for “banana”"));
  EXPECT_EQ(LauncherView::noResultsHint(),
            QStringLiteral("Check the spelling, try fewer words, or add when you last used it, "
                           "like “yesterday”."));
  EXPECT_TRUE(view->showsFooter());
}

TEST_F(LauncherViewTest, whiteSpaceQueryNeverShowsNoResults) {
  makeView();
  vm->setQuery("   ");
  settle();
  EXPECT_FALSE(view->showsNoResults());
  EXPECT_FALSE(view->showsFooter());
  EXPECT_EQ(view->clearButton().opacity(), 0.6) << "the untrimmed text is not empty";
}

TEST_F(LauncherViewTest, clearButtonFollowsTheQuery) {
  makeView();
  EXPECT_EQ(view->clearButton().opacity(), 0);
  EXPECT_FALSE(view->clearButton().isEnabled());

  QTest::keyClicks(&view->searchField(), "b");
  EXPECT_EQ(vm->query(), "b");
  EXPECT_EQ(view->clearButton().opacity(), 0.6);
  EXPECT_TRUE(view->clearButton().isEnabled());
}

TEST_F(LauncherViewTest, programQueryShowsInTheField) {
  makeView();
  vm->setQuery("report");
  EXPECT_EQ(view->searchField().text(), QStringLiteral("report"));
}

TEST_F(LauncherViewTest, footerHintsAndPreviewToggle) {
  makeView();
  vm->setCandidates({});
  EXPECT_EQ(view->primaryHint().label(), QStringLiteral("Open"));
  EXPECT_EQ(view->previewToggle().opacity(), 0.5);
  vm->setPreviewVisible(true);
  EXPECT_EQ(view->previewToggle().opacity(), 0.95);
}

TEST_F(LauncherViewTest, downArrowInTheFieldMovesTheSelection) {
  makeView();
  vm->setCandidates({fileRow("a.txt"), fileRow("b.txt")});
  QTest::keyClick(&view->searchField(), Qt::Key_Down);
  EXPECT_EQ(vm->selectedIndex(), 1);
  EXPECT_EQ(view->resultsList().selectedIndex(), 1);
}

TEST_F(LauncherViewTest, oneClickSelectsAndOpensTheRow) {
  makeView();
  vm->setCandidates({fileRow("a.txt"), fileRow("b.txt")});
  view->show();
  ResultsList& list = view->resultsList();
  const QPoint onSecondRow = list.rowRect(1).center().toPoint();

  QTest::mouseClick(list.widget(), Qt::LeftButton, Qt::NoModifier, onSecondRow);

  EXPECT_EQ(vm->selectedIndex(), 1);
  EXPECT_EQ(dispatched, std::vector<std::string>{"/home/ana/b.txt"});
}

TEST_F(LauncherViewTest, clicksLeaveTheKeysWithTheSearchField) {
  makeView();
  vm->setCandidates({fileRow("a.txt"), fileRow("b.txt")});
  view->show();
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  view->searchField().setFocus();
  ResultsList& list = view->resultsList();

  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                    list.rowRect(1).center().toPoint());
  QTest::mouseClick(list.verticalScrollBar(), Qt::LeftButton);

  EXPECT_TRUE(view->searchField().hasFocus());
}

TEST(ResultRowDetailLine, separatorOnlyFollowsASubtitle) {
  const Date now = std::chrono::system_clock::now();
  SearchCandidate::Fields fields;
  fields.id = "clip";
  fields.type = SearchCandidateType::clipboard;
  fields.title = "clip";
  SearchCandidate bare(std::move(fields));
  EXPECT_EQ(ResultRow::detailLine(bare, now, "/home/ana").subtitle, QString());
  EXPECT_EQ(ResultRow::detailLine(bare, now, "/home/ana").reasons, QString());

  bare.metadata()[std::string(MetadataKey::why)] = "frequent";
  const auto phrases = MatchReasons::phrases(bare, 2);
  ASSERT_FALSE(phrases.empty());
  const ResultRow::DetailLine reasonsOnly = ResultRow::detailLine(bare, now, "/home/ana");
  EXPECT_EQ(reasonsOnly.reasons, QString::fromStdString(phrases.front()));

  SearchCandidate file = fileRow("a.txt");
  file.metadata()[std::string(MetadataKey::why)] = "frequent";
  const ResultRow::DetailLine both = ResultRow::detailLine(file, now, "/home/ana");
  EXPECT_FALSE(both.subtitle.isEmpty());
  EXPECT_EQ(both.reasons, QStringLiteral("  ·  ") + QString::fromStdString(phrases.front()));
}

}  // namespace
}  // namespace mivora
