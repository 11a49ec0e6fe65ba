#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/launcher/SectionHeaderRow.h"

namespace mivora {
namespace {

// The rows of the image holding any painted pixel.
std::pair<int, int> paintedRows(const QImage& image) {
  int first = -1;
  int last = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  }
  return {first, last};
}

QImage painted(const SectionHeaderRow& header, int imageHeight) {
  QImage image(200, imageHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  header.paint(painter, QRectF(0, 0, 200, header.height()), /*dark=*/false);
  return image;
}

TEST(SectionHeaderRowTest, visibleHeaderIs26HighWithItsCaptionAtTheBottom) {
  const SectionHeaderRow header("Documents", /*isVisible=*/true);
  EXPECT_EQ(header.height(), 26);
  const auto [first, last] = paintedRows(painted(header, 40));
  ASSERT_GE(first, 0);
  EXPECT_GT(first, 8);  // the caption sits low in its box…
  EXPECT_LT(last, 26);  // …and never below it
}

TEST(SectionHeaderRowTest, invisibleHeaderTakesNoSpaceAndDrawsNothing) {
  const SectionHeaderRow header("Documents", /*isVisible=*/false);
  EXPECT_EQ(header.height(), 0);
  EXPECT_EQ(paintedRows(painted(header, 40)).first, -1);
}

}  // namespace
}  // namespace mivora
