#include "core/runtime/LocalizedText.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace mivora::text {
namespace {

TEST(LocalizedTextTest, comparesAndContainsWithLetterCaseFoldedAway) {
  EXPECT_TRUE(localizedCaseInsensitiveEquals("FIREFOX ESR", "Firefox ESR"));
  EXPECT_TRUE(localizedCaseInsensitiveEquals("STRASSE", "Straße"));       // full folding
  EXPECT_TRUE(localizedCaseInsensitiveEquals("Cafe\u0301", "CAFÉ"));      // composed alike
  EXPECT_FALSE(localizedCaseInsensitiveEquals("Cafe", "Café"));           // marks count
  EXPECT_TRUE(localizedCaseInsensitiveContains("Visual Studio Code", "CODE"));
  EXPECT_TRUE(localizedCaseInsensitiveContains("Notepad++", "D+"));       // literally
  EXPECT_FALSE(localizedCaseInsensitiveContains("Text Editor", ".*"));
  EXPECT_FALSE(localizedCaseInsensitiveContains("Text Editor", ""));
  EXPECT_FALSE(localizedCaseInsensitiveContains("", "Text"));
}

TEST(LocalizedTextTest, turkishKeepsDottedAndDotlessIApart) {
  const icu::Locale saved = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  const bool dotlessMatches = localizedCaseInsensitiveEquals("ı", "I");
  const bool dottedMatches = localizedCaseInsensitiveEquals("i", "I");
  icu::Locale::setDefault(saved, status);
  EXPECT_TRUE(dotlessMatches);
  EXPECT_FALSE(dottedMatches);
  EXPECT_TRUE(localizedCaseInsensitiveEquals("i", "I"));
}

}  // namespace
}  // namespace mivora::text
