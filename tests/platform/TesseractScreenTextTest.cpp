#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "XvfbServer.h"
#include "core/capture/VisualEvidenceProcessor.h"
#include "platform/linux/TesseractTextRecognition.h"

// Tesseract reading a picture ImageMagick drew, as a file and as pixels in memory.
namespace mivora {
namespace {

class TesseractScreenTextTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!platformtest::isOnPath("convert")) GTEST_SKIP() << "needs ImageMagick's convert";
    engine_ = TesseractTextRecognition().start();
    if (!engine_) GTEST_SKIP() << "no tesseract language data";
    folder_ = std::filesystem::path(std::getenv("HOME")) / "tesseract-screen-text";
    std::filesystem::create_directories(folder_);
  }

  // The text in black on white, 36-point, written by ImageMagick to `file`.
  bool draw(const std::string& text, const std::filesystem::path& file) {
    return platformtest::runProgram({"convert", "-size", "900x160", "xc:white", "-fill", "black",
                                     "-pointsize", "36", "-annotate", "+30+90", text,
                                     file.string()});
  }

  std::unique_ptr<TextRecognition::Engine> engine_;
  std::filesystem::path folder_;
};

TEST_F(TesseractScreenTextTest, readsAPngAndTheSamePixelsInMemory) {
  const auto png = folder_ / "report.png";
  const auto raw = folder_ / "report.rgba";
  ASSERT_TRUE(draw("Quarterly report 2024", png));
  ASSERT_TRUE(platformtest::runProgram({"convert", png.string(), "-depth", "8", "rgba:" + raw.string()}));

  EXPECT_EQ(engine_->recognize(png), std::vector<std::string>{"Quarterly report 2024"});

  std::ifstream input(raw, std::ios::binary);
  RgbaImage image{900, 160, {std::istreambuf_iterator<char>(input), {}}};
  ASSERT_FALSE(image.isEmpty());
  EXPECT_EQ(engine_->recognize(image), std::vector<std::string>{"Quarterly report 2024"});
  EXPECT_EQ(engine_->recognize(RgbaImage{}), std::nullopt);
}

}  // namespace
}  // namespace mivora
