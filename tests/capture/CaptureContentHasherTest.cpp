#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/capture/CaptureContentHasher.h"

namespace mivora {
namespace {

// A screen-like picture: a white page with a dark band where a line of text would be.
RgbaImage page(int width, int height, int bandTop) {
  RgbaImage image = RgbaImage::filled(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t value = (y >= bandTop && y < bandTop + height / 8) ? 20 : 250;
      std::uint8_t* pixel = image.pixel(x, y);
      pixel[0] = pixel[1] = pixel[2] = value;
    }
  return image;
}

TEST(CaptureContentHasher, fnv1aOfKnownBuffers) {
  EXPECT_EQ(CaptureContentHasher::fnv1a({}), 0xcbf29ce484222325ULL);
  const std::uint8_t letter = 'a';
  EXPECT_EQ(CaptureContentHasher::fnv1a({&letter, 1}), 0xaf63dc4c8601ec8cULL);
  // 576 bytes, the size of the 24 × 24 thumbnail.
  std::vector<std::uint8_t> thumbnail;
  for (int index = 0; index < 576; ++index) thumbnail.push_back(static_cast<std::uint8_t>(index * 7));
  EXPECT_EQ(CaptureContentHasher::fnv1a(thumbnail), 0x4638a205da440625ULL);
}

TEST(CaptureContentHasher, hashesA24By24GreyThumbnail) {
  const RgbaImage image = page(2560, 1600, 400);
  const std::vector<std::uint8_t> thumbnail = CaptureContentHasher::greyThumbnail(image, 24);
  ASSERT_EQ(thumbnail.size(), 576U);
  EXPECT_EQ(CaptureContentHasher::hash(image), CaptureContentHasher::fnv1a(thumbnail));
  EXPECT_EQ(CaptureContentHasher::hash(image), CaptureContentHasher::hash(page(2560, 1600, 400)));
  EXPECT_NE(CaptureContentHasher::hash(image), CaptureContentHasher::hash(page(2560, 1600, 900)));
}

TEST(CaptureContentHasher, nothingToHashGivesZero) {
  EXPECT_EQ(CaptureContentHasher::hash(RgbaImage{}), 0U);
  EXPECT_EQ(CaptureContentHasher::hash(RgbaImage{0, 10, {}}), 0U);
  EXPECT_EQ(CaptureContentHasher::hash(page(10, 10, 0), 0), 0U);
  // A header that promises more pixels than it holds.
  EXPECT_EQ(CaptureContentHasher::hash(RgbaImage{4, 4, std::vector<std::uint8_t>(8, 0)}), 0U);
}

}  // namespace
}  // namespace mivora
