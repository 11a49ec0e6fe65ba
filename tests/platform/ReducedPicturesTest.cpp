#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/documents/QtPictureImage.h"
#include "store/IndexerTestSupport.h"

// Pictures larger than the size shown are reduced as their rows are decoded (libpng, libtiff,
// libwebp): the drawing is the picture ImageMagick reduces by the mean of each block, in the
// layouts these formats come in (interlaced, a palette with transparency, alpha, tiles, an
// orientation tag).
namespace mivora {
namespace {

namespace fs = std::filesystem;

constexpr int kSide = 440;
// How far a channel of the drawing may be from ImageMagick's on average, and at most (the
// blocks' edges fall a pixel apart where the sides do not divide evenly).
constexpr double kMeanSteps = 2.0;
constexpr int kMostSteps = 40;

bool run(std::vector<std::string> command) {
  PosixProcessRunner runner;
  ProcessRunner::Options options;
  options.timeout = std::chrono::minutes(2);
  const auto ran = runner.run(command, options);
  EXPECT_TRUE(ran.succeeded()) << ran.output;
  return ran.succeeded();
}

// A picture of 1200 × 900 pixels holding gradients both ways (red to blue across, green down),
// its right half at 30% alpha when `translucent`.
void writeBase(const fs::path& file, bool translucent) {
  std::vector<std::string> command = {
      "convert", "-size", "1200x900", "gradient:red-blue", "(", "-size", "900x1200",
      "gradient:black-#0F0", "-rotate", "90", ")", "-compose", "plus", "-composite"};
  if (translucent) {
    command.insert(command.end(), {"-alpha", "set", "-channel", "A", "-fx", "i<600?1:0.3",
                                   "+channel"});
  }
  command.push_back(file.string());
  run(command);
}

// Premultiplied bytes R, G, B, A of each pixel.
using Pixels = std::vector<std::uint8_t>;

Pixels premultiplied(const PdfPageImage& image) {
  Pixels pixels;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t argb = 0;
      std::memcpy(&argb, image.pixels.data() + static_cast<std::ptrdiff_t>(y) * image.bytesPerRow +
                             static_cast<std::ptrdiff_t>(x) * 4,
                  sizeof argb);
      const std::uint32_t alpha =
          image.format == PdfPageImage::Format::argb32 ? argb >> 24 : 255;
      for (const int shift : {16, 8, 0}) {
        pixels.push_back(static_cast<std::uint8_t>((((argb >> shift) & 0xFF) * alpha + 127) / 255));
      }
      pixels.push_back(static_cast<std::uint8_t>(alpha));
    }
  }
  return pixels;
}

// ImageMagick's reduction of `file` (turned upright first) to `width` × `height`, each pixel
// the mean of its block, premultiplied.
std::optional<Pixels> reducedByImageMagick(const fs::path& file, int width, int height) {
  const fs::path raw = file.string() + ".rgba";
  if (!run({"convert", file.string(), "-auto-orient", "-alpha", "set", "-filter", "box", "-resize",
            std::to_string(width) + "x" + std::to_string(height) + "!", "-depth", "8",
            "rgba:" + raw.string()})) {
    return std::nullopt;
  }
  std::ifstream input(raw, std::ios::binary);
  Pixels straight((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; at + 3 < straight.size(); at += 4) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      straight[at + channel] =
          static_cast<std::uint8_t>((straight[at + channel] * straight[at + 3] + 127) / 255);
    }
  }
  return straight;
}

struct Layout {
  const char* name;
  const char* fileName;
  bool translucent;
  std::vector<std::string> options;  // how ImageMagick writes the picture from the base
  const char* writer = "";           // ImageMagick's writer, when not the file's extension's
  int width = kSide;
  int height = 330;

  friend void PrintTo(const Layout& layout, std::ostream* output) { *output << layout.name; }
};

class ReducedPictures : public ::testing::TestWithParam<Layout> {};

TEST_P(ReducedPictures, areTheMeanOfEachBlock) {
  const Layout& layout = GetParam();
  const fs::path folder = indexertest::freshVisibleFolder();
  const fs::path base = folder / "base.png";
  writeBase(base, layout.translucent);
  const fs::path file = folder / layout.fileName;
  std::vector<std::string> command = {"convert", base.string()};
  command.insert(command.end(), layout.options.begin(), layout.options.end());
  command.push_back(layout.writer + file.string());
  ASSERT_TRUE(run(command));

  const std::optional<PdfPageImage> drawn = drawPicture(file, kSide);

  ASSERT_TRUE(drawn);
  ASSERT_EQ(drawn->width, layout.width);
  ASSERT_EQ(drawn->height, layout.height);
  const std::optional<Pixels> expected = reducedByImageMagick(file, layout.width, layout.height);
  ASSERT_TRUE(expected);
  const Pixels pixels = premultiplied(*drawn);
  ASSERT_EQ(pixels.size(), expected->size());
  double total = 0;
  int most = 0;
  for (std::size_t at = 0; at < pixels.size(); ++at) {
    const int steps = std::abs(static_cast<int>(pixels[at]) - static_cast<int>((*expected)[at]));
    total += steps;
    most = std::max(most, steps);
  }
  EXPECT_LE(total / static_cast<double>(pixels.size()), kMeanSteps);
  EXPECT_LE(most, kMostSteps);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReducedPictures,
    ::testing::Values(
        Layout{"png16Bits", "picture.png", false, {"-depth", "16"}},
        Layout{"pngInterlaced", "picture.png", false, {"-interlace", "PNG"}},
        Layout{"pngStraightAlpha", "picture.png", true, {"-depth", "8"}},
        Layout{"pngPaletteWithTransparency", "picture.png", true, {}, "PNG8:"},
        Layout{"tiffTurnedByItsOrientation", "picture.tiff", false,
               {"-orient", "RightTop", "-compress", "lzw"}, "", 330, kSide},
        Layout{"tiffUnassociatedAlpha", "picture.tiff", true, {"-compress", "zip"}},
        Layout{"tiffTiled", "picture.tiff", false,
               {"-define", "tiff:tile-geometry=256x256", "-compress", "zip"}},
        Layout{"tiffPalette", "picture.tiff", false, {"-type", "Palette"}},
        Layout{"webpLossless", "picture.webp", false, {"-define", "webp:lossless=true"}},
        Layout{"webpWithAlpha", "picture.webp", true, {"-define", "webp:lossless=true"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether a program of that name is on PATH.
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty()) {
    const std::size_t colon = std::min(folders.find(':'), folders.size());
    std::error_code ignored;
    if (colon > 0 && fs::exists(fs::path(folders.substr(0, colon)) / program, ignored)) return true;
    folders.remove_prefix(std::min(colon + 1, folders.size()));
  }
  return false;
}

// An animation's first frame, drawn where it lies on the canvas (its lower right quarter here,
// the rest of the canvas clear) and reduced as it is decoded; the second frame, which covers
// the whole canvas in dark blue, is not drawn. Made by webpmux (Debian's webp).
TEST(ReducedPictures, ofAnAnimatedWebpAreItsFirstFrameWhereItLies) {
  if (!onPath("webpmux")) GTEST_SKIP() << "webpmux is not installed";
  const fs::path folder = indexertest::freshVisibleFolder();
  const fs::path file = folder / "animation.webp";
  ASSERT_TRUE(run({"convert", "-size", "600x450", "xc:#E6A959", (folder / "part.webp").string()}));
  ASSERT_TRUE(
      run({"convert", "-size", "1200x900", "xc:#203060", (folder / "whole.webp").string()}));
  ASSERT_TRUE(run({"webpmux", "-frame", (folder / "part.webp").string(), "+100+600+450", "-frame",
                   (folder / "whole.webp").string(), "+100+0+0", "-bgcolor", "0,0,0,0", "-o",
                   file.string()}));

  const std::optional<PdfPageImage> drawn = drawPicture(file, kSide);

  ASSERT_TRUE(drawn);
  ASSERT_EQ(drawn->width, kSide);
  ASSERT_EQ(drawn->height, 330);
  const Pixels pixels = premultiplied(*drawn);
  const auto at = [&](int x, int y) {
    const auto first = pixels.begin() + (static_cast<std::ptrdiff_t>(y) * kSide + x) * 4;
    return std::vector<int>(first, first + 4);
  };
  for (const auto& [x, y] : {std::pair{330, 247}, std::pair{225, 170}, std::pair{435, 325}}) {
    const std::vector<int> pixel = at(x, y);
    EXPECT_LE(std::abs(pixel[0] - 0xE6) + std::abs(pixel[1] - 0xA9) + std::abs(pixel[2] - 0x59),
              12) << x << "," << y;
    EXPECT_EQ(pixel[3], 255) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{110, 82}, std::pair{330, 82}, std::pair{110, 247},
                             std::pair{215, 160}}) {
    EXPECT_EQ(at(x, y), (std::vector<int>{0, 0, 0, 0})) << x << "," << y;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace mivora
