#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <fstream>
#include <thread>

#include "ui/launcher/QtThumbnailMaker.h"

namespace mivora {
namespace {

class QtThumbnailMakerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
  std::filesystem::path file(const char* name) const {
    return folder_.filePath(QString::fromLatin1(name)).toStdString();
  }

  QTemporaryDir folder_;
  QtThumbnailMaker maker_;
};

QImage decoded(const ThumbnailImage& thumbnail) {
  return QImage::fromData(QByteArray::fromStdString(thumbnail.png), "PNG");
}

TEST_F(QtThumbnailMakerTest, pictureIsFittedIntoTheSquareKeepingItsShape) {
  QImage wide(400, 200, QImage::Format_RGB32);
  wide.fill(QColor(200, 30, 30));
  ASSERT_TRUE(wide.save(QString::fromStdString(file("wide.png").string())));

  // Made off the main thread, as the preview scheduling does.
  std::optional<ThumbnailImage> thumbnail;
  std::thread([&] { thumbnail = maker_.thumbnail(file("wide.png"), 64); }).join();

  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 64);
  EXPECT_EQ(thumbnail->height, 32);
  const QImage image = decoded(*thumbnail);
  EXPECT_EQ(image.size(), QSize(64, 32));
  EXPECT_EQ(image.pixelColor(32, 16), QColor(200, 30, 30));
}

TEST_F(QtThumbnailMakerTest, smallPictureIsNotEnlarged) {
  QImage small(20, 10, QImage::Format_RGB32);
  small.fill(Qt::blue);
  ASSERT_TRUE(small.save(QString::fromStdString(file("small.png").string())));
  const auto thumbnail = maker_.thumbnail(file("small.png"), 64);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 20);
  EXPECT_EQ(thumbnail->height, 10);
}

TEST_F(QtThumbnailMakerTest, pdfShowsItsFirstPage) {
  {
    QPdfWriter writer(QString::fromStdString(file("page.pdf").string()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::black);
  }
  const auto thumbnail = maker_.thumbnail(file("page.pdf"), 100);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->height, 100);  // A4 is taller than wide
  EXPECT_NEAR(thumbnail->width, 71, 1);
  const QImage image = decoded(*thumbnail);
  EXPECT_EQ(image.size(), QSize(thumbnail->width, thumbnail->height));
  EXPECT_LT(qGray(image.pixel(image.width() / 2, image.height() / 4)), 60);       // the black half
  EXPECT_GT(qGray(image.pixel(image.width() / 2, image.height() * 3 / 4)), 200);  // white paper
}

TEST_F(QtThumbnailMakerTest, unreadableFilesGiveNothing) {
  std::ofstream(file("broken.png")) << "not a picture at all";
  std::ofstream(file("broken.pdf")) << "%PDF-1.7 and nothing else";
  EXPECT_FALSE(maker_.thumbnail(file("broken.png"), 64));
  EXPECT_FALSE(maker_.thumbnail(file("broken.pdf"), 64));
  EXPECT_FALSE(maker_.thumbnail(file("missing.png"), 64));
  EXPECT_FALSE(maker_.thumbnail(folder_.path().toStdString(), 64));
}

}  // namespace
}  // namespace mivora
