#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "NamedRows.h"
#include "core/files/PngMetadata.h"
#include "core/files/PreviewService.h"
#include "core/files/ThumbnailCache.h"
#include "core/files/ThumbnailMaker.h"
#include "files/PreviewTestSupport.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using storetest::ScratchFolder;

constexpr std::chrono::sys_seconds kPhotoTime{std::chrono::seconds{1709300000}};

void appendBigEndian(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// A PNG's signature and chunks without pixel data; checksums are left zero, as the cache
// reader does not check them.
std::string pngWithTexts(std::uint32_t width, std::uint32_t height,
                         const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string png = "\x89PNG\r\n\x1a\n";
  const auto chunk = [&png](std::string_view type, const std::string& data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    png += type;
    png += data;
    appendBigEndian(png, 0);
  };
  std::string header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  chunk("IHDR", header);
  for (const auto& [keyword, text] : texts) chunk("tEXt", keyword + '\0' + text);
  chunk("IEND", "");
  return png;
}

// Draws a 1×1 picture of every file and counts its drawings; "decodes" a cached thumbnail into
// an empty picture of its declared size, unless told that it cannot.
class CountingThumbnailMaker final : public ThumbnailMaker {
 public:
  std::optional<ThumbnailImage> thumbnail(const std::filesystem::path&, int pixelSide) override {
    ++drawn;
    lastPixelSide = pixelSide;
    return ThumbnailImage{{kDrawnPixel}, 1, 1};
  }
  std::optional<ThumbnailImage> decoded(const EncodedThumbnail& cached, int) override {
    decodedPng.push_back(cached.png);
    if (!decodes) return std::nullopt;
    return ThumbnailImage{{}, cached.width, cached.height};
  }
  static constexpr std::uint32_t kDrawnPixel = 0xFF102030;
  int drawn = 0;
  int lastPixelSide = 0;
  bool decodes = true;
  std::vector<std::string> decodedPng;
};

class ThumbnailTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(ThumbnailCache::folder(), ignored);
  }

  std::string photo() const {
    const std::filesystem::path file = scratch_.write("photo.png", "pixels");
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(kPhotoTime));
    return file.string();
  }

  static void cache(const std::string& path, std::string_view sizeFolder, const std::string& png) {
    const std::filesystem::path folder = ThumbnailCache::folder() / sizeFolder;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / ThumbnailCache::fileName(Url::fromFilePath(path)), std::ios::binary)
        << png;
  }

  std::shared_ptr<CountingThumbnailMaker> maker_ = std::make_shared<CountingThumbnailMaker>();
  ScratchFolder scratch_;
  PreviewService::Services services_ = [this] {
    PreviewService::Services services = filestest::realPreviewServices();
    services.thumbnails = [maker = maker_]() -> std::shared_ptr<ThumbnailMaker> { return maker; };
    return services;
  }();
};

TEST(ThumbnailCacheTest, namesAThumbnailAfterTheDigestOfTheFileUri) {
  EXPECT_EQ(ThumbnailCache::fileName(Url::fromFilePath("/home/jens/photos/me.png")),
            "c6ee772d9e49320e97ec29a7eb5b1697.png");
}

TEST(PngMetadataTest, readsTheSizeAndTextChunks) {
  const auto metadata =
      PngMetadata::read(pngWithTexts(256, 192, {{"Thumb::MTime", "42"}, {"Software", "x"}}));
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->width, 256);
  EXPECT_EQ(metadata->height, 192);
  EXPECT_EQ(metadata->texts.at("Thumb::MTime"), "42");
  EXPECT_FALSE(PngMetadata::read("GIF89a"));
  EXPECT_FALSE(PngMetadata::read(pngWithTexts(1, 1, {}).substr(0, 20)));
}

struct CacheCase {
  std::string name;
  std::optional<std::string> stamp;  // the cached thumbnail's Thumb::MTime; none: no such chunk
  bool fromCache;
};

class ThumbnailCacheStampTest : public ThumbnailTest,
                                public ::testing::WithParamInterface<CacheCase> {};

TEST_P(ThumbnailCacheStampTest, usesTheCachedThumbnailOnlyWhenItsStampIsTheFileTime) {
  const CacheCase& row = GetParam();
  const std::string path = photo();
  std::vector<std::pair<std::string, std::string>> texts;
  if (row.stamp) texts.emplace_back("Thumb::MTime", *row.stamp);
  const std::string cached = pngWithTexts(256, 170, texts);
  cache(path, "large", cached);

  const auto thumbnail = PreviewService::thumbnail(services_, Url::fromFilePath(path), 110, 2);

  ASSERT_TRUE(thumbnail);
  if (row.fromCache) {
    EXPECT_EQ(*thumbnail, (ThumbnailImage{{}, 256, 170}));
    EXPECT_EQ(maker_->decodedPng, std::vector<std::string>{cached});
    EXPECT_EQ(maker_->drawn, 0);
  } else {
    EXPECT_EQ(thumbnail->pixels, std::vector<std::uint32_t>{CountingThumbnailMaker::kDrawnPixel});
    EXPECT_TRUE(maker_->decodedPng.empty());
    EXPECT_EQ(maker_->lastPixelSide, 220);
  }
}

INSTANTIATE_TEST_SUITE_P(Stamps, ThumbnailCacheStampTest,
                         ::testing::Values(CacheCase{"stampIsTheFileTime", "1709300000", true},
                                           CacheCase{"stampIsAnOlderTime", "1709299999", false},
                                           CacheCase{"stampIsNoNumber", "1709300000.5", false},
                                           CacheCase{"noStamp", std::nullopt, false}),
                         rowName);

TEST_F(ThumbnailTest, largeRequestsPreferTheExtraLargeThumbnail) {
  const std::string path = photo();
  cache(path, "large", pngWithTexts(256, 256, {{"Thumb::MTime", "1709300000"}}));
  cache(path, "x-large", pngWithTexts(512, 512, {{"Thumb::MTime", "1709300000"}}));

  EXPECT_EQ(PreviewService::thumbnail(services_, Url::fromFilePath(path), 220, 2)->width, 512);
  EXPECT_EQ(PreviewService::thumbnail(services_, Url::fromFilePath(path), 100, 2)->width, 256);
}

// A cache entry the maker cannot decode (beyond its budget, damaged) leaves the file to be drawn
// from itself.
TEST_F(ThumbnailTest, cachedThumbnailThatCannotBeDecodedIsDrawnFromTheFile) {
  const std::string path = photo();
  cache(path, "large", pngWithTexts(5700, 5700, {{"Thumb::MTime", "1709300000"}}));
  maker_->decodes = false;

  const auto thumbnail = PreviewService::thumbnail(services_, Url::fromFilePath(path), 110, 2);

  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(maker_->decodedPng.size(), 1u);
  EXPECT_EQ(maker_->drawn, 1);
}

TEST_F(ThumbnailTest, missingFileHasNoThumbnail) {
  const Url gone = Url::fromFilePath((scratch_ / "gone.png").string());
  EXPECT_EQ(PreviewService::thumbnail(services_, gone, 220),
            std::nullopt);
  EXPECT_EQ(maker_->drawn, 0);
}

}  // namespace
}  // namespace mivora
