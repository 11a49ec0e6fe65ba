#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "NamedRows.h"
#include "core/model/MivoraResources.h"
#include "core/understanding/analysis/CommonWords.h"
#include "platform/Paths.h"
#include "understanding/TemporalTestSupport.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

struct WordRow {
  const char* name;
  std::string word;
  bool common;
};

class ShippedCommonWords : public ::testing::TestWithParam<WordRow> {
 protected:
  static const CommonWords& shipped() {
    static const CommonWords words = CommonWords::load(testing_support::shippedBundle());
    return words;
  }
};

TEST_P(ShippedCommonWords, answerFromTheDictionary) {
  EXPECT_EQ(shipped().contains(GetParam().word), GetParam().common);
}

INSTANTIATE_TEST_SUITE_P(
    CommonWords, ShippedCommonWords,
    ::testing::Values(WordRow{"notes", "notes", true}, WordRow{"budget", "budget", true},
                      WordRow{"invoice", "invoice", true},
                      WordRow{"upperCaseIsLowerCased", "Invoice", true},
                      WordRow{"capitalisedNameThunderbird", "thunderbird", false},
                      WordRow{"capitalisedNameFirefox", "firefox", false},
                      WordRow{"madeUpSkynote", "skynote", false},
                      WordRow{"possessiveForm", "budget's", false}),
    rowName);

TEST(CommonWords, shippedListHoldsOnlyLowerCaseLetterWords) {
  const auto location = testing_support::shippedBundle().url("common-words", "txt", "lexicon");
  ASSERT_TRUE(location);
  std::ifstream file(*location);
  std::size_t count = 0;
  for (std::string line; std::getline(file, line); ++count) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << line;
  }
  EXPECT_GT(count, 50000u) << "the whole dictionary, not a sample";
}

// The shared list is read once through the program's bundle; each test starts it afresh.
class SharedCommonWords : public ::testing::Test {
 protected:
  void SetUp() override { CommonWords::setShared(std::nullopt); }
  void TearDown() override {
    CommonWords::setShared(std::nullopt);
    MivoraResources::setBundle(std::nullopt);
    if (!bundleRoot_.empty()) fs::remove_all(bundleRoot_);
  }
  void useBundleWithoutWordList() {
    std::string pattern = (paths::xdgDataHome() / "bundle-XXXXXX").string();
    fs::create_directories(paths::xdgDataHome());
    bundleRoot_ = mkdtemp(pattern.data());
    const auto bundle = bundleRoot_ / MivoraResources::kBundleName;
    fs::create_directories(bundle / "lexicon");
    MivoraResources::setBundle(MivoraResources::Bundle(bundle));
  }

 private:
  fs::path bundleRoot_;
};

TEST_F(SharedCommonWords, readsTheProgramsBundle) {
  MivoraResources::setBundle(testing_support::shippedBundle());
  EXPECT_TRUE(CommonWords::isCommon("Budget"));
  EXPECT_FALSE(CommonWords::isCommon("thunderbird"));
}

TEST_F(SharedCommonWords, withoutTheFileNothingIsCommon) {
  useBundleWithoutWordList();
  EXPECT_FALSE(CommonWords::isCommon("notes"));
  EXPECT_FALSE(CommonWords::isCommon("the"));
}

}  // namespace
}  // namespace mivora
