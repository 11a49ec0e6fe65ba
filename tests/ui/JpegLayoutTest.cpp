#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "ui/launcher/JpegLayout.h"

namespace mivora {
namespace {

QByteArray jpeg(QImage::Format format, bool progressive) {
  QImage image(48, 32, format);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

std::optional<JpegLayout> layoutOf(const QByteArray& bytes) {
  return JpegLayout::of(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

struct Coded {
  const char* name;
  QImage::Format format;
  bool progressive;
  JpegLayout::Coding coding;
  int components;
  bool rowByRow;
};

class JpegLayoutTest : public ::testing::TestWithParam<Coded> {};

TEST_P(JpegLayoutTest, tellsHowThePictureIsCodedFromItsHeaders) {
  const Coded& coded = GetParam();
  const std::optional<JpegLayout> layout = layoutOf(jpeg(coded.format, coded.progressive));
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->coding, coded.coding);
  EXPECT_EQ(layout->width, 48);
  EXPECT_EQ(layout->height, 32);
  EXPECT_EQ(layout->components, coded.components);
  EXPECT_EQ(layout->decodesRowByRow(), coded.rowByRow);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JpegLayoutTest,
    ::testing::Values(
        Coded{"sequentialColour", QImage::Format_RGB32, false, JpegLayout::Coding::sequential, 3,
              true},
        Coded{"sequentialGrey", QImage::Format_Grayscale8, false,
              JpegLayout::Coding::sequential, 1, true},
        Coded{"progressiveColour", QImage::Format_RGB32, true, JpegLayout::Coding::progressive,
              3, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegLayout, headersCutShortOrOfAnotherFormatTellNothing) {
  const QByteArray whole = jpeg(QImage::Format_RGB32, false);
  const qsizetype scan = whole.indexOf(QByteArrayLiteral("\xff\xda"));
  ASSERT_GT(scan, 0);
  // The scan's header: its marker, its length (12 bytes for three components) and the rest.
  EXPECT_TRUE(layoutOf(whole.left(scan + 2 + 12)));
  EXPECT_FALSE(layoutOf(whole.left(scan + 2 + 11)));
  EXPECT_FALSE(layoutOf(whole.left(1)));
  EXPECT_FALSE(layoutOf(QByteArrayLiteral("\x89PNG\r\n\x1a\n")));
  QByteArray garbled = whole;
  garbled[2] = 'x';
  EXPECT_FALSE(layoutOf(garbled));
}

}  // namespace
}  // namespace mivora
