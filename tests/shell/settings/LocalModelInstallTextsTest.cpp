#include <gtest/gtest.h>

#include "core/shell/settings/LocalModelInstallTexts.h"

namespace mivora {
namespace {

using Texts = LocalModelInstallTexts;
constexpr std::int64_t kMiB = 1024 * 1024;

TEST(LocalModelInstallTexts, theDownloadLineNamesTheFileItsPlaceAndTheWholeFilesSize) {
  EXPECT_EQ(Texts::downloadingText("model.safetensors", 2, 4, 160 * kMiB),
            "Downloading model.safetensors (2/4) \u2014 160 MB");
  EXPECT_EQ(Texts::downloadingText("vocab.txt", 1, 3, 232 * 1024),
            "Downloading vocab.txt (1/3) \u2014 0 MB");
  EXPECT_EQ(Texts::verifyingText("config.json"), "Verifying config.json\u2026");
  EXPECT_EQ(Texts::firstRunDownloadingText(2, 4), "Downloading model files (2 of 4)\u2026");
}

TEST(LocalModelInstallTexts, theBarAdvancesOneNthPerFileAndStaysBelowTheCap) {
  struct Case {
    std::int64_t index, count, received, expected;
    double fraction;
  };
  const Case cases[] = {
      {2, 4, 40 * kMiB, 160 * kMiB, 0.3125},
      {2, 4, 50, 100, 0.375},
      {4, 4, 100, 100, 0.95},  // 1.0 before the cap
      {3, 4, 0, 100, 0.5},
      {1, 0, 5, 10, 0.0},
      {2, 4, 70, 0, 0.25},  // an unknown size counts as not begun
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Texts::downloadingFraction(c.index, c.count, c.received, c.expected),
                     c.fraction)
        << c.index << "/" << c.count << " " << c.received << " of " << c.expected;
  }
  EXPECT_DOUBLE_EQ(Texts::kVerifyingFraction, 0.9);
}

}  // namespace
}  // namespace mivora
