#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/launcher/LiquidGlass.h"

namespace mivora {
namespace {

QImage glass(double cornerRadius, bool dark, bool opaque) {
  QImage image(120, 80, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const QRectF box(0, 0, 120, 80);
  LiquidGlass::paintBackground(painter, box, cornerRadius, dark, opaque);
  LiquidGlass::paintBorder(painter, box, cornerRadius, dark);
  return image;
}

TEST(LiquidGlassTest, roundedCornersStayClearAndRadiusZeroFillsThem) {
  EXPECT_EQ(qAlpha(glass(26, /*dark=*/true, /*opaque=*/false).pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(glass(26, /*dark=*/true, /*opaque=*/false).pixel(119, 79)), 0);
  EXPECT_GT(qAlpha(glass(0, /*dark=*/true, /*opaque=*/false).pixel(0, 0)), 0);
}

TEST(LiquidGlassTest, tintIsTranslucentUnlessOpaque) {
  const QPoint middle(60, 40);
  const QImage translucent = glass(26, /*dark=*/true, /*opaque=*/false);
  EXPECT_GT(qAlpha(translucent.pixel(middle)), 150);
  EXPECT_LT(qAlpha(translucent.pixel(middle)), 255);
  EXPECT_EQ(qAlpha(glass(26, /*dark=*/true, /*opaque=*/true).pixel(middle)), 255);
}

TEST(LiquidGlassTest, darkAndLightTintsDiffer) {
  const QPoint middle(60, 40);
  EXPECT_LT(qGray(glass(26, /*dark=*/true, true).pixel(middle)), 64);
  EXPECT_GT(qGray(glass(26, /*dark=*/false, true).pixel(middle)), 220);
}

}  // namespace
}  // namespace mivora
