#include <gtest/gtest.h>

#include <QFont>

#include "ui/launcher/LauncherStyle.h"
#include "ui/launcher/TextBlock.h"

namespace mivora {
namespace {

const QString kLongText = QStringLiteral(
    "/home/someone/Documents/Projects/an/awfully/deeply/nested/folder/structure/that/goes/on/"
    "and/on/for/quite/a/while/before/it/ends/final-report.pdf");

TEST(TextBlockTest, shortTextKeepsItsLinesUncut) {
  TextBlock block(QStringLiteral("Report.pdf"), LauncherStyle::font(12));
  EXPECT_GT(block.layout(/*width=*/200, /*maxLines=*/2), 0);
  EXPECT_EQ(block.lineCount(), 1);
  EXPECT_EQ(block.shownText(), "Report.pdf");
}

TEST(TextBlockTest, longTextIsCutAtTheEndToItsLineLimit) {
  TextBlock block(kLongText, LauncherStyle::font(12));
  block.layout(/*width=*/150, /*maxLines=*/2);
  EXPECT_EQ(block.lineCount(), 2);
  EXPECT_TRUE(block.shownText().startsWith("/home/someone"));
  EXPECT_TRUE(block.shownText().endsWith(QStringLiteral("…")));
}

TEST(TextBlockTest, middleCutKeepsBothEnds) {
  TextBlock block(kLongText, LauncherStyle::font(12));
  block.layout(/*width=*/150, /*maxLines=*/2, Qt::ElideMiddle);
  EXPECT_LE(block.lineCount(), 2);
  EXPECT_TRUE(block.shownText().startsWith("/home"));
  EXPECT_TRUE(block.shownText().endsWith("final-report.pdf"));
  EXPECT_TRUE(block.shownText().contains(QStringLiteral("…")));
}

TEST(TextBlockTest, emptyTextTakesNoHeight) {
  TextBlock block(QString(), LauncherStyle::font(12));
  EXPECT_EQ(block.layout(/*width=*/150, /*maxLines=*/2), 0);
}

}  // namespace
}  // namespace mivora
