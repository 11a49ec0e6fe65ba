#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "core/understanding/analysis/AtFilter.h"
#include "ui/launcher/AtFilterChip.h"
#include "ui/launcher/FilterStrip.h"

namespace mivora {
namespace {

class FilterStripTest : public ::testing::Test {
 protected:
  FilterStripTest() {
    strip.resize(680, 40);
    strip.show();
  }

  void offer(std::vector<AtFilterOption> options) {
    strip.setOptions(options, [this](const AtFilterOption& option) {
      chosen.push_back(option.trigger);
    });
  }

  // The chip lies wholly inside the strip's view.
  bool showsMark(const char* name) const {
    const auto* mark = strip.findChild<QWidget*>(QString::fromLatin1(name));
    return mark && mark->isVisible();
  }

  bool isWhollyShown(const AtFilterChip& chip) const {
    const QRect inView(chip.mapTo(strip.viewport(), QPoint(0, 0)), chip.size());
    return strip.viewport()->rect().contains(inView);
  }

  FilterStrip strip;
  std::vector<std::string> chosen;
};

TEST_F(FilterStripTest, everyChipCanBeScrolledIntoViewAndTheEdgesSayMoreFollow) {
  offer(AtFilter::options());
  ASSERT_EQ(strip.chips().size(), AtFilter::options().size());
  ASSERT_FALSE(isWhollyShown(*strip.chips().back())) << "the fixture must overflow the panel";
  EXPECT_FALSE(strip.hasMoreBefore());
  EXPECT_TRUE(strip.hasMoreAfter());
  EXPECT_FALSE(showsMark("moreBefore"));
  EXPECT_TRUE(showsMark("moreAfter"));

  std::vector<bool> seen(strip.chips().size(), false);
  for (int page = 0; page < 20; ++page) {
    for (std::size_t i = 0; i < seen.size(); ++i) {
      seen[i] = seen[i] || isWhollyShown(*strip.chips()[i]);
    }
    if (!strip.hasMoreAfter()) break;
    strip.scrollByPage(+1);
    EXPECT_TRUE(strip.hasMoreBefore());
  }
  EXPECT_FALSE(strip.hasMoreAfter()) << "paging ends at the last chip";
  EXPECT_TRUE(showsMark("moreBefore"));
  EXPECT_FALSE(showsMark("moreAfter"));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i]) << strip.chips()[i]->option().label << " never shown whole";
  }
}

TEST_F(FilterStripTest, theWheelScrollsTheRowSideways) {
  offer(AtFilter::options());
  const QPointF at(100, 20);
  QWheelEvent down(at, strip.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(strip.viewport(), &down);
  EXPECT_GT(strip.horizontalScrollBar()->value(), 0);
  EXPECT_TRUE(strip.hasMoreBefore());
}

TEST_F(FilterStripTest, aFewChipsThatFitShowNoEdgesAndStillChoose) {
  offer({AtFilter::options()[0], AtFilter::options()[1]});
  EXPECT_FALSE(strip.hasMoreBefore());
  EXPECT_FALSE(strip.hasMoreAfter());
  EXPECT_FALSE(showsMark("moreBefore"));
  EXPECT_FALSE(showsMark("moreAfter"));
  QTest::mouseClick(strip.chips()[1], Qt::LeftButton);
  EXPECT_EQ(chosen, std::vector<std::string>{AtFilter::options()[1].trigger});
}

}  // namespace
}  // namespace mivora
