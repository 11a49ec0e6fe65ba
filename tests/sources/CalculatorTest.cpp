#include "core/sources/Calculator.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <optional>
#include <string>

#include "NamedRows.h"

namespace mivora {
namespace {

// Makes ICU's default locale, the user's locale to the formatter, the named one for the life
// of the object.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : previous_(icu::Locale::getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
    EXPECT_TRUE(U_SUCCESS(status));
  }
  ~ScopedLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previous_, status);
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  icu::Locale previous_;
};

// The displayed answer to a query, nothing when there is none.
std::optional<std::string> answer(std::string_view query) {
  const std::optional<Calculator::Evaluation> evaluation = Calculator::evaluate(query);
  if (!evaluation) return std::nullopt;
  return Calculator::format(evaluation->value);
}

struct AnswerRow {
  const char* name;
  std::string query;
  std::optional<std::string> shown;  // nothing: no answer
};

class CalculatorAnswer : public testing::TestWithParam<AnswerRow> {};

TEST_P(CalculatorAnswer, inAmericanEnglish) {
  const ScopedLocale locale("en_US");
  EXPECT_EQ(answer(GetParam().query), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Calculator, CalculatorAnswer,
    testing::Values(
        AnswerRow{"productBeforeSum", "2+3*4", "14"},
        AnswerRow{"groupFirst", "(2+3)*4", "20"},
        AnswerRow{"powersGroupFromTheRight", "2^3^2", "512"},
        AnswerRow{"minusAfterPower", "-2^2", "-4"},
        AnswerRow{"doubleNegation", "--5", "5"},
        AnswerRow{"negativeExponent", "2^-1", "0.5"},
        AnswerRow{"quotientWithPoint", "10/4", "2.5"},
        AnswerRow{"sixFractionDigits", "1/3", "0.333333"},
        AnswerRow{"binaryNoiseRoundedAway", "0.1+0.2", "0.3"},
        AnswerRow{"trailingZeroGone", "2.50*2", "5"},
        AnswerRow{"leadingAndTrailingPoint", "5.+.5", "5.5"},
        AnswerRow{"xMultiplies", "6x7", "42"},
        AnswerRow{"divisionByZero", "1/0", std::nullopt},
        AnswerRow{"rootOfNegative", "sqrt(-1)", std::nullopt},
        AnswerRow{"missingClosingParenthesis", "(1+2", std::nullopt},
        AnswerRow{"missingOperand", "5+", std::nullopt},
        AnswerRow{"noUnaryPlus", "+5", std::nullopt},
        AnswerRow{"spaceRemovalLeavesUnreadX", "3 4x", std::nullopt},
        AnswerRow{"loneNumber", "42", std::nullopt},
        AnswerRow{"plainWord", "invoice", std::nullopt},
        AnswerRow{"wordsWithDigitsAndDash", "q3-report", std::nullopt},
        AnswerRow{"exponentNotationFailsGate", "1e3", std::nullopt},
        AnswerRow{"exponentNotationLeavesUnread", "1e3+1", std::nullopt},
        AnswerRow{"pointAlone", "1+.", std::nullopt},
        AnswerRow{"twoPoints", "1.2.3+1", std::nullopt},
        AnswerRow{"calcPrefixAfterLowerCasing", "Calc 2 × 3", "6"},
        AnswerRow{"equalsPrefixAndDivisionSign", "=9 ÷ 3", "3"},
        AnswerRow{"calculatePrefix", "calculate 7*6", "42"},
        AnswerRow{"percentSignOf", "20% of 50", "10"},
        AnswerRow{"percentWordOf", "20 percent of 50", "10"},
        AnswerRow{"percentWord", "15 percent", "0.15"},
        AnswerRow{"percentOfNumber", "50%", "0.5"},
        AnswerRow{"percentOfGroup", "(10+5)%", "0.15"},
        AnswerRow{"percentAsFactor", "200*10%", "20"},
        AnswerRow{"percentOfWithDecimals", "17.5% of 1240", "217"},
        AnswerRow{"thousandsCommaDropped", "1,000*2", "2000"},
        AnswerRow{"squareRoot", "sqrt(16)", "4"},
        AnswerRow{"squareRootNeedsParentheses", "sqrt 16", std::nullopt},
        AnswerRow{"largeWholeNumberByFormatter", "10^20", "100000000000000000000"},
        AnswerRow{"infiniteResult", "10^400", std::nullopt},
        AnswerRow{"otherWhitespaceInside", "2+\t2", std::nullopt},
        AnswerRow{"surroundingSpacesAndTabs", " \t2 + 2\t ", "4"},
        // Operators said in words.
        AnswerRow{"whatsTimes", "what's 12 times 9", "108"},
        AnswerRow{"whatIsWithQuestionMark", "What is 50 minus 8?", "42"},
        AnswerRow{"typographicApostrophe", "what\u2019s 3 plus 4", "7"},
        AnswerRow{"plusWord", "7 plus 5", "12"},
        AnswerRow{"dividedBy", "100 divided by 8", "12.5"},
        AnswerRow{"overDivides", "9 over 4", "2.25"},
        AnswerRow{"multipliedBy", "6 multiplied by 7", "42"},
        AnswerRow{"squared", "3 squared", "9"},
        AnswerRow{"cubedThenPlus", "2 cubed plus 1", "9"},
        AnswerRow{"toThePowerOf", "2 to the power of 10", "1024"},
        AnswerRow{"wordsInsideOtherWordsStay", "7plus5", std::nullopt},
        AnswerRow{"questionMarkOnlyAfterWhatIs", "2+2?", std::nullopt},
        AnswerRow{"searchWithOperatorWord", "notes over 100 pages", std::nullopt},
        AnswerRow{"wordsWithoutNumbers", "what is love", std::nullopt}),
    rowName);

TEST(Calculator, expressionKeepsTheWordingAndLosesOnlySurroundingSpaces) {
  const std::optional<Calculator::Evaluation> evaluation =
      Calculator::evaluate("\t  Calc 2 × 3 \t");
  ASSERT_TRUE(evaluation);
  EXPECT_EQ(evaluation->expression, "Calc 2 × 3");
  EXPECT_EQ(evaluation->value, 6);
}

TEST(Calculator, decimalSeparatorFollowsTheUserLocale) {
  const ScopedLocale locale("de_DE");
  EXPECT_EQ(answer("10/4"), "2,5");
  EXPECT_EQ(answer("10001/4"), "2500,25") << "no grouping separator";
  EXPECT_EQ(answer("1,000*2"), "2000") << "the comma is dropped before parsing, whatever the locale";
}

struct FormatRow {
  const char* name;
  double value;
  std::string shown;
};

class CalculatorFormat : public testing::TestWithParam<FormatRow> {};

TEST_P(CalculatorFormat, inAmericanEnglish) {
  const ScopedLocale locale("en_US");
  EXPECT_EQ(Calculator::format(GetParam().value), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Calculator, CalculatorFormat,
    testing::Values(FormatRow{"negativeZero", -0.0, "0"},
                    FormatRow{"negativeWholeNumber", -3, "-3"},
                    FormatRow{"largestPlainWholeNumber", 999'999'999'999'999, "999999999999999"},
                    FormatRow{"wholeNumberAtTheLimitByFormatter", 1e15, "1000000000000000"},
                    FormatRow{"roundedToSixDigits", 2.0 / 3, "0.666667"},
                    FormatRow{"negativeFraction", -0.25, "-0.25"}),
    rowName);

std::string repeated(std::string_view part, std::size_t times) {
  std::string text;
  text.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

// `depth` groups around a 1.
std::string nestedGroups(std::size_t depth) {
  return repeated("(", depth) + "1" + repeated(")", depth);
}

struct BadInputRow {
  const char* name;
  std::string query;
};

class CalculatorBadInput : public testing::TestWithParam<BadInputRow> {};

// The plain failures ("1/0", "sqrt(-1)", "(1+2", "10^400", "1e3") are rows of the table above.
TEST_P(CalculatorBadInput, hasNoAnswer) {
  EXPECT_FALSE(Calculator::evaluate(GetParam().query));
}

INSTANTIATE_TEST_SUITE_P(
    Calculator, CalculatorBadInput,
    testing::Values(
        BadInputRow{"arabicIndicDigits", "٣+٤"},
        BadInputRow{"fullwidthDigits", "１+２"},
        BadInputRow{"invalidUtf8", "2+\xff" "2"},
        BadInputRow{"lineBreakInside", "2+\n2"},
        BadInputRow{"hundredKilobyteSum", "1" + repeated("+1", 50'000)},
        BadInputRow{"tenThousandOpeningParentheses", repeated("(", 10'000) + "1"},
        BadInputRow{"tenThousandMinusSigns", repeated("-", 10'000) + "1"},
        BadInputRow{"groupsOneLevelTooDeep", nestedGroups(Calculator::kMaxNesting + 1)},
        BadInputRow{"negationsOneLevelTooDeep", repeated("-", Calculator::kMaxNesting + 1) + "1"},
        BadInputRow{"powersOneLevelTooDeep", repeated("1^", Calculator::kMaxNesting + 1) + "1"}),
    rowName);

TEST(Calculator, nestingUpToTheCapAnswers) {
  const auto depth = static_cast<std::size_t>(Calculator::kMaxNesting);
  EXPECT_EQ(answer(nestedGroups(depth)), "1");
  EXPECT_EQ(answer(repeated("-", depth) + "1"), "1");
  EXPECT_EQ(answer(repeated("1^", depth) + "1"), "1");
}

}  // namespace
}  // namespace mivora
