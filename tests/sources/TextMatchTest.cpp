#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NamedRows.h"
#include "core/sources/TextMatch.h"

namespace mivora {
namespace {

TEST(TextMatch, stemsCutTheFirstSuffixThatLeavesThreeCharacters) {
  EXPECT_EQ(TextMatch::stem("meetings"), "meeting");
  EXPECT_EQ(TextMatch::stem("meeting"), "meet");
  EXPECT_EQ(TextMatch::stem("notes"), "not");
  EXPECT_EQ(TextMatch::stem("note"), "note");
  EXPECT_EQ(TextMatch::stem("sing"), "sing");
  EXPECT_EQ(TextMatch::stem("used"), "used");
}

TEST(TextMatch, wordsAreLowerCasedRunsOfLettersAndNumbers) {
  EXPECT_EQ(TextMatch::words("Q3-Review  with Ana!"),
            (std::vector<std::string>{"q3", "review", "with", "ana"}));
}

struct CountRow {
  const char* name;
  std::vector<std::string> terms;
  const char* text;
  std::size_t matched;
};

class TextMatchCount : public ::testing::TestWithParam<CountRow> {};

TEST_P(TextMatchCount, countsTheMatchingTerms) {
  const CountRow& row = GetParam();
  EXPECT_EQ(TextMatch::matchedCount(row.terms, row.text), row.matched);
  // What the terms need of a word tells the same, word by word.
  std::size_t met = 0;
  for (const auto& need : TextMatch::Terms(row.terms).wordNeeds()) {
    for (const std::string& word : TextMatch::words(row.text)) {
      if (word.starts_with(need.firstCharacter) && need.passes(word)) {
        ++met;
        break;
      }
    }
  }
  EXPECT_EQ(met, row.matched);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TextMatchCount,
    ::testing::Values(
        CountRow{"prefixAndStemPrefix", {"meeting", "notes"}, "Team meetings, shared note", 2},
        CountRow{"oneTransposition", {"notse"}, "notes", 1},
        CountRow{"notInsideAWord", {"abc"}, "xabc", 0},
        CountRow{"emptyText", {"meeting"}, "", 0},
        CountRow{"duplicatesCountEach", {"ana", "ana"}, "Lunch with Ana", 2},
        CountRow{"sameStem", {"planning"}, "planned", 1},
        CountRow{"shortTermsNeedAPrefix", {"abcd"}, "abce", 0},
        CountRow{"typoNeedsTheSameFirstCharacter", {"meetng"}, "neeting", 0},
        CountRow{"upperCaseTerm", {"LUNCH"}, "lunch", 1},
        CountRow{"accentedFirstLetter", {"Émile"}, "Lunch with émile", 1}),
    rowName);

}  // namespace
}  // namespace mivora
