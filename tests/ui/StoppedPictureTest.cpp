#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "core/runtime/WorkStop.h"
#include "ui/launcher/BoundedPictureReader.h"

// A picture nobody wants any more (the selection moved on, the preview closed) stops decoding
// where it is: the decoder's reads fail from then on, and what it gives is no fault of the
// picture's.
namespace mivora {
namespace {

// A PNG of 8 bits a channel in colour, which the launcher decodes itself row by row, of noise,
// so that its decoder reads it for a while: about 7 MB.
const QByteArray& noisyPng() {
  static const QByteArray bytes = [] {
    QImage image(1500, 1500, QImage::Format_RGB32);
    std::mt19937 noise(7);
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) row[x] = 0xFF000000u | (noise() & 0xFFFFFFu);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return png;
  }();
  return bytes;
}

// A buffer that stops the work once it has handed out its bytes up to `stopAfter`, and tells
// how far it handed them out (its first bytes are read more than once, to tell the format).
class StoppingBuffer final : public QBuffer {
 public:
  StoppingBuffer(QByteArray* bytes, std::shared_ptr<WorkStop> stop, qint64 stopAfter)
      : QBuffer(bytes), stop_(std::move(stop)), stopAfter_(stopAfter) {}
  qint64 given() const { return given_; }

 protected:
  qint64 readData(char* data, qint64 most) override {
    const qint64 at = pos();
    const qint64 read = QBuffer::readData(data, most);
    if (read > 0) given_ = std::max(given_, at + read);
    if (given_ >= stopAfter_) stop_->stop();
    return read;
  }

 private:
  std::shared_ptr<WorkStop> stop_;
  qint64 stopAfter_;
  qint64 given_ = 0;
};

TEST(StoppedPictureTest, aPictureStoppedWhileItDecodesReadsNoFurtherAndIsNotFailed) {
  QByteArray png = noisyPng();
  ASSERT_GT(png.size(), 4 << 20);
  const auto stop = std::make_shared<WorkStop>();
  const WorkStop::Scope scope(stop);
  StoppingBuffer device(&png, stop, 256 * 1024);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));

  const BoundedPictureReader::Result result = BoundedPictureReader::read(device, 220);

  EXPECT_EQ(result.outcome, BoundedPictureReader::Outcome::unreadable);
  EXPECT_TRUE(result.image.isNull());
  // The read under way when the stop came was the last.
  EXPECT_LT(device.given(), 512 * 1024) << "of " << png.size() << " bytes";
}

TEST(StoppedPictureTest, theSamePictureWantedToItsEndIsDecoded) {
  QByteArray png = noisyPng();
  const auto stop = std::make_shared<WorkStop>();
  const WorkStop::Scope scope(stop);
  StoppingBuffer device(&png, stop, png.size() + 1);  // never
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));

  const BoundedPictureReader::Result result = BoundedPictureReader::read(device, 220);

  EXPECT_EQ(result.outcome, BoundedPictureReader::Outcome::decoded);
  EXPECT_EQ(result.image.size(), QSize(220, 220));
}

TEST(StoppedPictureTest, aFileStoppedBeforeItsDecodingIsReadLaterAsIfNeverAsked) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path file = folder.filePath(QStringLiteral("noise.png")).toStdString();
  const QByteArray& png = noisyPng();
  std::ofstream(file, std::ios::binary).write(png.constData(), png.size());
  {
    const auto stop = std::make_shared<WorkStop>();
    stop->stop();
    const WorkStop::Scope scope(stop);
    EXPECT_EQ(BoundedPictureReader::readFile(file, 220).outcome,
              BoundedPictureReader::Outcome::unreadable);
  }
  // Neither failed nor remembered as failed.
  const BoundedPictureReader::Result later = BoundedPictureReader::readFile(file, 220);
  EXPECT_EQ(later.outcome, BoundedPictureReader::Outcome::decoded);
  EXPECT_EQ(later.image.size(), QSize(220, 220));
}

}  // namespace
}  // namespace mivora
