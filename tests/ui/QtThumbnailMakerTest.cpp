#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "runtime/FailureLines.h"
#include "ui/FileOpenings.h"
#include "ui/OddPictures.h"
#include "ui/launcher/BoundedPictureReader.h"
#include "ui/launcher/QtThumbnailMaker.h"
#include "ui/ToolRuns.h"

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

QImage decoded(const ThumbnailImage& thumbnail) { return QtThumbnailMaker::image(thumbnail); }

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

// The image library's own limit of one image stands behind the declared-size budget.
TEST_F(QtThumbnailMakerTest, theImageLibrarysLimitBacksTheBudget) {
  EXPECT_EQ(QImageReader::allocationLimit(), BoundedPictureReader::kAllocationLimitMegabytes);
  EXPECT_GE(static_cast<std::int64_t>(BoundedPictureReader::kAllocationLimitMegabytes) << 20,
            BoundedPictureReader::kMaxDecodedBytes);
}

TEST_F(QtThumbnailMakerTest, unreadableFilesGiveNothing) {
  std::ofstream(file("broken.png")) << "not a picture at all";
  std::ofstream(file("broken.pdf")) << "%PDF-1.7 and nothing else";
  EXPECT_FALSE(maker_.thumbnail(file("broken.png"), 64));
  EXPECT_FALSE(maker_.thumbnail(file("broken.pdf"), 64));
  EXPECT_FALSE(maker_.thumbnail(file("missing.png"), 64));
  EXPECT_FALSE(maker_.thumbnail(folder_.path().toStdString(), 64));
}

using uitest::FileOpenings;
using uitest::jpegDeclaring;

void write(const std::filesystem::path& file, const QByteArray& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What a thumbnail of such a JPEG may add to the process's peak memory: the cost of the largest
// picture the thumbnails decode, at 6 bytes a pixel (a progressive JPEG's coefficients of
// three channels) for each of the 4 bytes a pixel of 8 bits a channel takes decoded.
constexpr long kAllowedGrowthKilobytes = BoundedPictureReader::kMaxDecodedBytes / 4 * 6 / 1024;

// Measured in a process of its own, whose peak memory no earlier test has raised.
TEST(QtThumbnailMakerDeathTest, aJpegDeclaringTensOfThousandsOfPixelsASideStaysWithinTheBudget) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path picture = folder.filePath("quay-sketch.jpg").toStdString();
  const QByteArray jpeg = jpegDeclaring(28000);
  ASSERT_LT(jpeg.size(), 1000);
  write(picture, jpeg);
  EXPECT_EXIT(
      {
        const long before = peakKilobytes();
        QtThumbnailMaker().thumbnail(picture, 440);
        const long grown = peakKilobytes() - before;
        std::fprintf(stderr, "the peak memory grew by %ld kB\n", grown);
        std::_Exit(grown <= kAllowedGrowthKilobytes ? EXIT_SUCCESS : EXIT_FAILURE);
      },
      testing::ExitedWithCode(EXIT_SUCCESS), "");
}

struct Photo {
  const char* name;
  const char* shape;
  const char* size;
  bool byTheReader;  // decoded by the document reader rather than in the launcher
  const char* extension = "jpg";

  friend void PrintTo(const Photo& photo, std::ostream* output) { *output << photo.name; }
};

// What a photo's thumbnail may add to the launcher's peak memory, whatever its pixels and kind.
constexpr long kAllowedPhotoGrowthKilobytes = 60 * 1024;

class PhotoThumbnailDeathTest : public ::testing::TestWithParam<Photo> {};

// Measured in a process of its own, whose peak memory no earlier test has raised.
TEST_P(PhotoThumbnailDeathTest, showsThePictureWithinTheLaunchersMemoryBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Photo& photo = GetParam();
  EXPECT_EXIT(
      {
        QTemporaryDir folder;
        const std::filesystem::path file =
            uitest::photo(folder.path().toStdString(), photo.shape, photo.size, photo.extension);
        const long before = peakKilobytes();
        const std::optional<ThumbnailImage> thumbnail = QtThumbnailMaker().thumbnail(file, 440);
        const long grown = peakKilobytes() - before;
        const QImage image = thumbnail ? decoded(*thumbnail) : QImage();
        const bool drawn = !image.isNull() && std::max(image.width(), image.height()) == 440 &&
                           uitest::isPhotoColour(image.pixel(image.width() / 2, image.height() / 2));
        // Where it was decoded, asked after the peak was read: the reader also reads every
        // file's first bytes, so whether it ran does not tell.
        QFile device(QString::fromStdString(file.string()));
        const bool byTheReader =
            device.open(QIODevice::ReadOnly) &&
            BoundedPictureReader::read(device, 440).outcome ==
                BoundedPictureReader::Outcome::overBudget;
        std::fprintf(stderr, "%s: drawn %d, by the reader %d, the peak memory grew by %ld kB\n",
                     photo.name, drawn, byTheReader, grown);
        std::_Exit(drawn && byTheReader == photo.byTheReader &&
                           grown <= kAllowedPhotoGrowthKilobytes
                       ? EXIT_SUCCESS
                       : EXIT_FAILURE);
      },
      testing::ExitedWithCode(EXIT_SUCCESS), "");
}

INSTANTIATE_TEST_SUITE_P(
    Photos, PhotoThumbnailDeathTest,
    ::testing::Values(Photo{"baseline60MP", "photo", "9504x6336", false},
                      Photo{"progressive60MP", "progressive-photo", "9504x6336", true},
                      Photo{"baseline200MP", "photo", "16320x12240", false},
                      Photo{"png16BitsAChannel24MP", "deep-photo", "6000x4000", true, "png"},
                      // Each decoded whole by Qt, though within 160 MB.
                      Photo{"png16BitsAChannel", "deep-photo", "4400x4400", true, "png"},
                      Photo{"png16BitsRgba", "deep-alpha-photo", "4400x4400", true, "png"},
                      Photo{"interlacedPng", "interlaced-photo", "4400x4400", true, "png"},
                      Photo{"webpWithAlpha", "alpha-webp-photo", "4400x4400", true, "webp"},
                      Photo{"webp", "webp-photo", "4400x4400", true, "webp"}),
    [](const auto& info) { return std::string(info.param.name); });

struct KindOfPicture {
  const char* name;
  const char* shape;
  const char* extension;
  const char* size;
  const char* writer = "convert";  // the program that writes it

  friend void PrintTo(const KindOfPicture& kind, std::ostream* output) { *output << kind.name; }
};

class PictureOfAnyKindTest : public QtThumbnailMakerTest,
                             public ::testing::WithParamInterface<KindOfPicture> {};

TEST_P(PictureOfAnyKindTest, showsItsPictureNotItsIcon) {
  const KindOfPicture& kind = GetParam();
  if (QStandardPaths::findExecutable(QString::fromLatin1(kind.writer)).isEmpty()) {
    GTEST_SKIP() << kind.writer << " is not installed";
  }
  const std::filesystem::path picture =
      uitest::photo(folder_.path().toStdString(), kind.shape, kind.size, kind.extension);
  ASSERT_FALSE(picture.empty());
  testenv::FailureLines failures;

  const std::optional<ThumbnailImage> thumbnail = maker_.thumbnail(picture, 440);

  ASSERT_TRUE(thumbnail) << "the failure log: " << testing::PrintToString(failures.lines());
  const QImage image = decoded(*thumbnail);
  EXPECT_EQ(std::max(image.width(), image.height()), 440);
  EXPECT_TRUE(uitest::isPhotoColour(image.pixel(image.width() / 2, image.height() / 2)))
      << std::hex << image.pixel(image.width() / 2, image.height() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureOfAnyKindTest,
    // The 16-bit PNG takes 192 MB decoded, beyond the launcher's bound though its pixels are not.
    ::testing::Values(KindOfPicture{"png16BitsAChannel24MP", "deep-photo", "png", "6000x4000"},
                      KindOfPicture{"webp", "webp-photo", "webp", "1600x1200"},
                      KindOfPicture{"tiff", "tiff-photo", "tiff", "1600x1200"},
                      KindOfPicture{"heic", "heic-photo", "heic", "1600x1200"},
                      KindOfPicture{"avif", "avif-photo", "avif", "1600x1200", "heif-enc"}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture written by ImageMagick in the format it names ("psd"), or an empty path.
std::filesystem::path convertedPicture(const std::filesystem::path& file, const char* format) {
  QProcess convert;
  convert.start(QStringLiteral("convert"),
                {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("xc:#E6A959"),
                 QString::fromLatin1(format) + QStringLiteral(":") +
                     QString::fromStdString(file.string())});
  const bool written = uitest::toolEnds(convert);
  EXPECT_TRUE(written) << convert.readAllStandardError().toStdString();
  return written ? file : std::filesystem::path();
}

TEST_F(QtThumbnailMakerTest, pictureOfAFormatNoReaderKnowsIsToldOnce) {
  const std::filesystem::path first = convertedPicture(file("poster.psd"), "psd");
  const std::filesystem::path second = convertedPicture(file("flyer.psd"), "psd");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  testenv::FailureLines failures;

  EXPECT_FALSE(maker_.thumbnail(first, 440));
  EXPECT_FALSE(maker_.thumbnail(second, 440));
  EXPECT_FALSE(maker_.thumbnail(first, 220));

  const std::vector<std::string> lines = failures.lines();
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "preview pictures: no picture reader installed knows "
                      "image/vnd.adobe.photoshop pictures, such as " +
                          first.string() + "; they show their icon");
}

struct FailingPicture {
  std::string name;
  const char* fileName;
  QByteArray (*bytes)();  // made once the test runs, with the image plugins loaded

  friend void PrintTo(const FailingPicture& picture, std::ostream* output) {
    *output << picture.name;
  }
};

class FailedPictureTest : public QtThumbnailMakerTest,
                          public ::testing::WithParamInterface<FailingPicture> {};

TEST_P(FailedPictureTest, isNotReadAgainUntilItChanges) {
  const std::filesystem::path picture = file(GetParam().fileName);
  write(picture, GetParam().bytes());
  FileOpenings openings(picture);

  EXPECT_FALSE(maker_.thumbnail(picture, 440));
  EXPECT_GT(openings.count(), 0);
  EXPECT_FALSE(maker_.thumbnail(picture, 440));
  EXPECT_FALSE(QtThumbnailMaker().thumbnail(picture, 220));
  EXPECT_EQ(openings.count(), 0) << "a picture that failed was read again";

  std::filesystem::last_write_time(
      picture, std::filesystem::last_write_time(picture) + std::chrono::seconds(1));
  EXPECT_FALSE(maker_.thumbnail(picture, 440));
  EXPECT_GT(openings.count(), 0) << "a changed picture was not tried again";
}

// A PNG whose header is sound and whose pixel data is not.
QByteArray damagedPng() {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const qsizetype data = bytes.indexOf("IDAT") + 4;
  for (qsizetype at = data; at < bytes.size() - 20; ++at) bytes[at] = static_cast<char>(0xA5);
  return bytes;
}

// A real HEIC picture of 64 x 48 pixels, written by ImageMagick (through libheif), whose image
// size boxes ("ispe", of its coded picture and of the picture shown) then declare `side` x
// `side` pixels.
QByteArray heicDeclaring(int side) {
  QProcess convert;
  convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"),
                                            QStringLiteral("xc:#E6A959"), QStringLiteral("heic:-")});
  EXPECT_TRUE(uitest::toolEnds(convert));
  QByteArray bytes = convert.readAllStandardOutput();
  // Each box's type, then its version and flags (4 bytes), then width and height, big-endian.
  qsizetype box = bytes.indexOf("ispe");
  EXPECT_GT(box, 0);
  for (; box >= 0 && box + 16 <= bytes.size(); box = bytes.indexOf("ispe", box + 4)) {
    for (const qsizetype at : {box + 8, box + 12}) {
      for (int byte = 0; byte < 4; ++byte) {
        bytes[at + byte] = static_cast<char>((side >> (8 * (3 - byte))) & 0xFF);
      }
    }
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FailedPictureTest,
    ::testing::Values(FailingPicture{"declaresMoreThanTheReaderDecodes", "wide.jpg",
                                     [] { return jpegDeclaring(28000); }},
                      FailingPicture{"heicDeclaringMoreThanTheReaderDecodes", "wide.heic",
                                     [] { return heicDeclaring(30000); }},
                      FailingPicture{"damaged", "damaged.png", damagedPng}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mivora
