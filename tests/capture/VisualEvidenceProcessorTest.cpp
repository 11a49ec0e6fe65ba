#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/capture/VisualEvidenceProcessor.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

using Terms = std::vector<std::string>;

TEST(VisualEvidenceProcessor, foldsSplitsAndDropsOneLetterWordsAndRepeats) {
  EXPECT_EQ(VisualEvidenceProcessor::normalizedTerms({"Café-Menü 2024", "a café"}),
            (Terms{"cafe", "menu", "2024"}));
  EXPECT_EQ(VisualEvidenceProcessor::normalizedTerms({"ÉCOLE  Straße\tx", ""}),
            (Terms{"ecole", "strasse"}));
}

TEST(VisualEvidenceProcessor, cutsLongWordsAndStopsAt768Terms) {
  EXPECT_EQ(VisualEvidenceProcessor::normalizedTerms({std::string(120, 'q')}),
            Terms{std::string(96, 'q')});
  std::vector<std::string> texts;
  for (int index = 0; index < 1000; ++index) texts.push_back("term" + std::to_string(index));
  const Terms terms = VisualEvidenceProcessor::normalizedTerms(texts);
  ASSERT_EQ(terms.size(), 768U);
  EXPECT_EQ(terms.back(), "term767");
}

TEST(VisualEvidenceProcessor, downscalesOnlyWhatIsLargerThanTheLongestSide) {
  struct Case {
    int width, height, maximum, expectedWidth, expectedHeight;
  };
  for (const Case& c : {Case{2560, 1600, 1280, 1280, 800}, Case{1600, 2560, 1280, 800, 1280},
                        Case{1000, 500, 1280, 1000, 500}, Case{2560, 1600, 0, 2560, 1600},
                        Case{5000, 1, 1280, 1280, 1}}) {
    const RgbaImage smaller =
        VisualEvidenceProcessor::downscaled(RgbaImage::filled(c.width, c.height), c.maximum);
    EXPECT_EQ(smaller.width, c.expectedWidth) << c.width << "x" << c.height << " to " << c.maximum;
    EXPECT_EQ(smaller.height, c.expectedHeight) << c.width << "x" << c.height;
    EXPECT_EQ(smaller.pixels.size(), smaller.byteCount());
  }
}

TEST(VisualEvidenceProcessor, downscalingAveragesTheCoveredPixels) {
  // Columns alternating black and white halve into mid grey; alpha stays opaque.
  RgbaImage stripes = RgbaImage::filled(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 1; x < 4; x += 2) std::fill_n(stripes.pixel(x, y), 3, 255);
  const RgbaImage smaller = VisualEvidenceProcessor::downscaled(stripes, 2);
  ASSERT_EQ(smaller.width, 2);
  ASSERT_EQ(smaller.height, 1);
  EXPECT_EQ((std::vector<int>(smaller.pixels.begin(), smaller.pixels.begin() + 4)),
            (std::vector<int>{128, 128, 128, 255}));
}

}  // namespace
}  // namespace mivora
