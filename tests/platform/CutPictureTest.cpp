#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/documents/QtPictureImage.h"
#include "store/IndexerTestSupport.h"

// A cut picture shows the part of it that was there, on a cleared canvas, or nothing: never
// what the reader decoded before of another picture (its memory is reused from one picture to
// the next).
namespace mivora {
namespace {

namespace fs = std::filesystem;

bool run(const std::vector<std::string>& command) {
  PosixProcessRunner runner;
  ProcessRunner::Options options;
  options.timeout = std::chrono::minutes(1);
  const auto ran = runner.run(command, options);
  EXPECT_TRUE(ran.succeeded()) << ran.output;
  return ran.succeeded();
}

// The drawing's image, its pixels its own.
QImage imageOf(const PdfPageImage& drawing) {
  const QImage::Format format = drawing.format == PdfPageImage::Format::argb32
                                    ? QImage::Format_ARGB32
                                    : QImage::Format_RGB32;
  return QImage(reinterpret_cast<const uchar*>(drawing.pixels.data()), drawing.width,
                drawing.height, drawing.bytesPerRow, format)
      .copy();
}

bool isMagenta(QRgb pixel) {
  return qAlpha(pixel) > 0 && qRed(pixel) > 0xA0 && qGreen(pixel) < 0x50 && qBlue(pixel) > 0x60;
}

struct Bmp {
  const char* name;
  std::vector<std::string> options;  // how ImageMagick writes it

  friend void PrintTo(const Bmp& bmp, std::ostream* output) { *output << bmp.name; }
};

class CutPictureTest : public ::testing::TestWithParam<Bmp> {};

TEST_P(CutPictureTest, showsNoneOfThePictureDrawnBeforeIt) {
  const fs::path folder = indexertest::freshVisibleFolder();
  const fs::path whole = folder / "whole.bmp";
  const fs::path cut = folder / "cut.bmp";
  std::vector<std::string> magenta = {"convert", "-size", "800x400", "xc:#C0207F"};
  magenta.insert(magenta.end(), GetParam().options.begin(), GetParam().options.end());
  magenta.push_back("bmp3:" + whole.string());
  ASSERT_TRUE(run(magenta));
  std::vector<std::string> orange = {"convert", "-size", "800x400", "xc:#E6A959"};
  orange.insert(orange.end(), GetParam().options.begin(), GetParam().options.end());
  orange.push_back("bmp3:" + cut.string());
  ASSERT_TRUE(run(orange));
  fs::resize_file(cut, 2000);

  // Drawn at the size shown and whole, each after the other picture, twice, as a reader that
  // stays started draws them.
  for (const int side : {440, 2048, 440, 2048}) {
    const std::optional<PdfPageImage> before = drawPicture(whole, side);
    ASSERT_TRUE(before);
    ASSERT_TRUE(isMagenta(imageOf(*before).pixel(10, 10)));
    const std::optional<PdfPageImage> drawn = drawPicture(cut, side);
    if (!drawn) continue;  // its icon
    const QImage image = imageOf(*drawn);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        ASSERT_FALSE(isMagenta(image.pixel(x, y)))
            << "the cut picture shows the one drawn before it at " << x << ", " << y
            << " (drawn at " << side << ")";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bmps, CutPictureTest,
                         ::testing::Values(Bmp{"trueColour", {}},
                                           Bmp{"palette", {"-type", "palette"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mivora
