#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture/VisualEvidenceProcessor.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

using Terms = std::vector<std::string>;

TEST(VisualEvidenceProcessor, FoldsSplitsAndDropsOneLetterWordsAndRepeats) {
  EXPECT_EQ(VisualEvidenceProcessor::normalizedTerms({"Café-Menü 2024", "a café"}),
            (Terms{"cafe", "menu", "2024"}));
  EXPECT_EQ(VisualEvidenceProcessor::normalizedTerms({"ÉCOLE  Straße\tx", ""}),
            (Terms{"ecole", "strasse"}));
}

TEST(VisualEvidenceProcessor, CutsLongWordsAndStopsAt768Terms) {
  EXPECT_EQ(VisualEvidenceProcessor::normalizedTerms({std::string(120, 'q')}),
            Terms{std::string(96, 'q')});
  std::vector<std::string> texts;
  for (int index = 0; index < 1000; ++index) texts.push_back("term" + std::to_string(index));
  const Terms terms = VisualEvidenceProcessor::normalizedTerms(texts);
  ASSERT_EQ(terms.size(), 768U);
  EXPECT_EQ(terms.back(), "term767");
}

}  // namespace
}  // namespace mivora
