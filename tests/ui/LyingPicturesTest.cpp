#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ui/OddPictures.h"
#include "ui/launcher/BoundedPictureReader.h"
#include "ui/launcher/QtThumbnailMaker.h"
#include "ui/ToolRuns.h"

// Pictures whose headers tell far less than decoding them costs (an SVG naming or carrying
// large pictures, an icon hiding the size of the picture it holds), and animated WebPs, cost the
// launcher nothing: only JPEG, PNG and still WebP pictures are decoded in its process, the rest
// by the document reader.
namespace mivora {
namespace {

namespace fs = std::filesystem;

struct Format {
  const char* name;
  const char* imageMagickFormat;  // or nothing for a drawing written here
  bool inTheLauncher;

  friend void PrintTo(const Format& format, std::ostream* output) { *output << format.name; }
};

// A small orange picture of `format`, written by ImageMagick (an SVG drawing is written here).
QByteArray pictureOf(const Format& format) {
  if (!format.imageMagickFormat) {
    return QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="48">)"
        R"(<rect width="64" height="48" fill="#E6A959"/></svg>)");
  }
  QProcess convert;
  convert.start(QStringLiteral("convert"),
                {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("xc:#E6A959"),
                 QString::fromLatin1(format.imageMagickFormat) + QStringLiteral(":-")});
  EXPECT_TRUE(uitest::toolEnds(convert))
      << convert.readAllStandardError().toStdString();
  return convert.readAllStandardOutput();
}

class LauncherFormatTest : public ::testing::TestWithParam<Format> {};

TEST_P(LauncherFormatTest, onlyFormatsWhoseHeadersBoundTheirCostAreDecodedInTheLauncher) {
  QByteArray bytes = pictureOf(GetParam());
  ASSERT_FALSE(bytes.isEmpty());
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));

  const BoundedPictureReader::Result result = BoundedPictureReader::read(buffer, 440);

  EXPECT_EQ(result.outcome, GetParam().inTheLauncher
                                ? BoundedPictureReader::Outcome::decoded
                                : BoundedPictureReader::Outcome::overBudget);
}

INSTANTIATE_TEST_SUITE_P(Formats, LauncherFormatTest,
                         ::testing::Values(Format{"jpeg", "jpeg", true}, Format{"png", "png", true},
                                           Format{"webp", "webp", true},
                                           Format{"svg", nullptr, false},
                                           Format{"ico", "ico", false}, Format{"gif", "gif", false},
                                           Format{"tiff", "tiff", false},
                                           Format{"bmp", "bmp", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the death tests' processes (the test program started again) find the pictures.
constexpr const char* kPicturesVariable = "MIVORA_TEST_LYING_PICTURES";

// The pictures tools/make-lying-pictures writes in one folder, made once for the program run.
const fs::path& lyingPictures() {
  static const fs::path path = [] {
    if (const char* made = std::getenv(kPicturesVariable)) return fs::path(made);
    static const QTemporaryDir folder;  // removed as the program ends
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(MIVORA_SOURCE_DIR "/tools/make-lying-pictures"), folder.path()});
    EXPECT_TRUE(uitest::toolEnds(tool))
        << tool.readAllStandardError().toStdString();
    setenv(kPicturesVariable, folder.path().toLocal8Bit().constData(), 1);
    return fs::path(folder.path().toStdString());
  }();
  return path;
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct LyingPicture {
  const char* name;
  const char* file;
  bool drawn;  // its picture is shown (else the reader may give up on it within its limits)

  friend void PrintTo(const LyingPicture& picture, std::ostream* output) {
    *output << picture.name;
  }
};

// What a lying picture's thumbnail may add to the launcher's peak memory.
constexpr long kAllowedGrowthKilobytes = 64 * 1024;
// Longer than the document reader takes to draw any of them, or to give up on it.
constexpr std::chrono::seconds kLongestThumbnail{90};

// The thumbnail of `file` is made (its picture, orange on its left, when `mustBeDrawn`) while
// the launcher's peak memory grows by at most `allowedKilobytes`. Measured in a process of its
// own, whose peak memory no earlier test has raised.
void expectThumbnailWithin(const fs::path& file, const char* name, bool mustBeDrawn,
                           long allowedKilobytes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EXIT(
      {
        // A thumbnail that waits for ever (on a FIFO the drawing names) fails, after a while.
        std::thread([] {
          std::this_thread::sleep_for(kLongestThumbnail);
          std::fputs("the thumbnail still waits\n", stderr);
          std::_Exit(EXIT_FAILURE);
        }).detach();
        const long before = peakKilobytes();
        const std::optional<ThumbnailImage> thumbnail = QtThumbnailMaker().thumbnail(file, 440);
        const long grown = peakKilobytes() - before;
        const QImage image = thumbnail ? QtThumbnailMaker::image(*thumbnail) : QImage();
        // Every drawing's left half is orange.
        const bool drawn = !image.isNull() && uitest::isPhotoColour(image.pixel(
                                                  image.width() / 4, image.height() / 2));
        std::fprintf(stderr, "%s: drawn %d, the peak memory grew by %ld kB\n", name, drawn,
                     grown);
        std::_Exit((drawn || !mustBeDrawn) && grown <= allowedKilobytes ? EXIT_SUCCESS
                                                                        : EXIT_FAILURE);
      },
      testing::ExitedWithCode(EXIT_SUCCESS), "");
}

class LyingPictureDeathTest : public ::testing::TestWithParam<LyingPicture> {};

TEST_P(LyingPictureDeathTest, costsTheLauncherNothingOfWhatItHides) {
  const LyingPicture& picture = GetParam();
  expectThumbnailWithin(lyingPictures() / picture.file, picture.name, picture.drawn,
                        kAllowedGrowthKilobytes);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LyingPictureDeathTest,
    ::testing::Values(LyingPicture{"svgNamingTenLargePictures", "svg-linked.svg", true},
                      LyingPicture{"svgCarryingFiveLargePictures", "svg-embedded.svg", true},
                      LyingPicture{"svgOfFinelyDashedCurves", "svg-dashed.svg", false},
                      LyingPicture{"svgNamingAFifo", "svg-fifo.svg", true},
                      LyingPicture{"icoHidingALargePicture", "ico-lying.ico", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the death tests' processes find the animated WebPs.
constexpr const char* kAnimationsVariable = "MIVORA_TEST_ANIMATED_WEBPS";

// Two-frame animated WebPs of the sizes below (the first frame orange), written once for the
// program run by img2webp through tools/make-odd-pictures, as "<size>.webp"; nothing when
// img2webp is not installed.
std::optional<fs::path> animatedWebps() {
  static const std::optional<fs::path> path = []() -> std::optional<fs::path> {
    if (const char* made = std::getenv(kAnimationsVariable)) return fs::path(made);
    if (QStandardPaths::findExecutable(QStringLiteral("img2webp")).isEmpty()) return {};
    static const QTemporaryDir folder;  // removed as the program ends
    const fs::path made(folder.path().toStdString());
    for (const char* size : {"4000x3000", "5150x3860", "8000x6000"}) {
      const fs::path written = uitest::photo(made, "animated-webp", size, "webp");
      if (written.empty()) return {};
      fs::rename(written, made / (std::string(size) + ".webp"));
    }
    setenv(kAnimationsVariable, made.c_str(), 1);
    return made;
  }();
  return path;
}

// What an animated WebP's thumbnail may add to the launcher's peak memory: its first frame
// fitted, and Qt's copies of that.
constexpr long kAllowedAnimationGrowthKilobytes = 60 * 1024;

TEST(AnimatedWebp, isLeftToTheDocumentReader) {
  const std::optional<fs::path> folder = animatedWebps();
  if (!folder) GTEST_SKIP() << "img2webp (Debian's webp) is not installed";
  QFile file(QString::fromStdString((*folder / "4000x3000.webp").string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));

  EXPECT_EQ(BoundedPictureReader::read(file, 440).outcome,
            BoundedPictureReader::Outcome::overBudget);
}

class AnimatedWebpDeathTest : public ::testing::TestWithParam<const char*> {};

// Qt's reader of an animated WebP keeps a canvas of the whole picture beside each frame, which
// it decodes whole: the launcher hands it to the document reader, which draws its first frame
// reduced as it is decoded.
TEST_P(AnimatedWebpDeathTest, showsItsFirstFrameAtTheCostOfTheSizeShown) {
  const std::optional<fs::path> folder = animatedWebps();
  if (!folder) GTEST_SKIP() << "img2webp (Debian's webp) is not installed";
  expectThumbnailWithin(*folder / (std::string(GetParam()) + ".webp"), GetParam(), true,
                        kAllowedAnimationGrowthKilobytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AnimatedWebpDeathTest,
                         ::testing::Values("4000x3000", "5150x3860", "8000x6000"),
                         [](const auto& info) { return "of" + std::string(info.param); });

}  // namespace
}  // namespace mivora
