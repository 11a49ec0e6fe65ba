#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/analysis/QueryLexicon.h"
#include "core/understanding/analysis/QueryText.h"

namespace mivora {
namespace {

using Words = std::vector<std::string>;

struct WordsCase {
  const char* name;
  std::string_view text;
  Words words;
};

class QueryTextWords : public testing::TestWithParam<WordsCase> {};

TEST_P(QueryTextWords, areTheLowerCasedRunsOfLettersAndNumbers) {
  EXPECT_EQ(QueryText::words(GetParam().text), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    QueryText, QueryTextWords,
    testing::Values(
        WordsCase{"FileName", "Q3-Report_final.PDF", {"q3", "report", "final", "pdf"}},
        WordsCase{"Empty", "", {}}, WordsCase{"OnlySeparators", " -- !! ", {}},
        WordsCase{"AccentedLetters", "Na\u00efve\u2014CAF\u00c9", {"na\u00efve", "caf\u00e9"}},
        WordsCase{"DecomposedComesBackComposed", "Cafe\u0301 menu", {"caf\u00e9", "menu"}},
        WordsCase{"DottedCapitalIStaysOneWord", "\u0130stanbul", {"i\u0307stanbul"}},
        WordsCase{"NonLatinNumbersAndLetters",
                  "\u00bd \u0417\u0430\u043c\u0435\u0442\u043a\u0438",
                  {"\u00bd", "\u0437\u0430\u043c\u0435\u0442\u043a\u0438"}},
        WordsCase{"EmojiSeparates", "trip\U0001F1E9\U0001F1EAplan", {"trip", "plan"}}),
    rowName);

struct ContainsCase {
  const char* name;
  std::string_view text;
  std::string_view phrase;
  bool contained;
};

class QueryTextContains : public testing::TestWithParam<ContainsCase> {};

TEST_P(QueryTextContains, matchesWholeWordsInARun) {
  EXPECT_EQ(QueryText::contains(GetParam().text, GetParam().phrase), GetParam().contained);
}

INSTANTIATE_TEST_SUITE_P(
    QueryText, QueryTextContains,
    testing::Values(ContainsCase{"ContiguousRun", "Open the Q3 report now", "q3 report", true},
                    ContainsCase{"OtherOrder", "Open the Q3 report now", "report q3", false},
                    ContainsCase{"PartOfAWord", "Open the Q3 report now", "rep", false},
                    ContainsCase{"PhraseWithoutWords", "Open the Q3 report now", "!!", false},
                    ContainsCase{"EmptyPhrase", "Open the Q3 report now", "", false},
                    ContainsCase{"EmptyText", "", "report", false},
                    ContainsCase{"RunAtTheEnd", "send the report", "the report", true},
                    ContainsCase{"PhraseLongerThanText", "report", "q3 report", false},
                    ContainsCase{"RunAfterAFalseStart", "q3 q3 report", "q3 report", true},
                    ContainsCase{"PunctuationBetweenWords", "Q3-Report_final.PDF", "report, final",
                                 true},
                    ContainsCase{"LetterCaseIgnored", "MEETING notes", "Meeting", true},
                    ContainsCase{"CanonicallyEquivalent", "Caf\u00e9 menu", "cafe\u0301", true},
                    ContainsCase{"AccentsCount", "Caf\u00e9 menu", "cafe", false}),
    rowName);

TEST(QueryText, containsAnyIsTrueWhenOnePhraseIsContained) {
  constexpr std::string_view text = "Open the Q3 report now";
  EXPECT_TRUE(QueryText::containsAny(text, {"invoice", "q3 report"}));
  EXPECT_FALSE(QueryText::containsAny(text, {"invoice", "report q3", "!!"}));
  EXPECT_FALSE(QueryText::containsAny(text, std::vector<std::string>{}));
  EXPECT_TRUE(QueryText::containsAny(text, QueryLexicon::WordSet{"now", "later"}));
}

}  // namespace
}  // namespace mivora
