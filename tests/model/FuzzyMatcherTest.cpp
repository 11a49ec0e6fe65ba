#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/model/CharactersCut.h"
#include "core/model/FuzzyMatcher.h"

namespace mivora {
namespace {

// Scores are compared to four decimals, the precision the worked values are given in.
constexpr double kScoreTolerance = 1e-4;

struct ScoreCase {
  const char* name;
  std::string_view target;
  std::string_view query;
  double expected;
};

class FuzzyScore : public testing::TestWithParam<ScoreCase> {};

TEST_P(FuzzyScore, givesTheValueOfTheFirstRuleThatApplies) {
  const FuzzyMatcher matcher;
  const ScoreCase& c = GetParam();
  EXPECT_NEAR(matcher.score(c.target, c.query), c.expected, kScoreTolerance);
  const FuzzyMatcher::Prepared query(c.query);
  EXPECT_NEAR(matcher.score(c.target, query), c.expected, kScoreTolerance) << "query prepared";
  EXPECT_NEAR(matcher.score(FuzzyMatcher::Prepared(c.target), query), c.expected, kScoreTolerance)
      << "both prepared";
}

// The word "axbx…" holds the ten letters a…j one apart; at 25 characters the subsequence value
// of "abcdefghij" in it is 0.3 × 10 ÷ 25 + 0.7 × 15 ÷ 37.5 = 0.4 exactly, at 24 it is 0.405.
INSTANTIATE_TEST_SUITE_P(
    FuzzyMatcher, FuzzyScore,
    testing::Values(
        ScoreCase{"BlankQueryMatchesAnyTarget", "Safari", " \t ", 1.0},
        ScoreCase{"EmptyQueryMatchesEmptyTarget", "", "", 1.0},
        ScoreCase{"QueryAgainstEmptyTargetIsZero", "", "safari", 0.0},
        ScoreCase{"QueryAgainstBlankTargetIsZero", " \n ", "safari", 0.0},
        ScoreCase{"CaseAndSurroundingWhiteSpaceAreIgnored", "Safari", "  SAFARI ", 1.0},
        ScoreCase{"SameWordsInTheSameOrder", "Activity Monitor", "activity monitor", 1.0},
        ScoreCase{"EqualLettersWithOtherPunctuation", "Visual Studio Code", "visual-studio-code",
                  0.98},
        ScoreCase{"PrefixOfTheLetters", "Google Chrome", "google", 0.93},
        ScoreCase{"LongerPrefixOfTheLetters", "Google Chrome", "Google Ch", 0.9466667},
        ScoreCase{"LaterWordAsSubstringOfTheLetters", "Google Chrome", "chrome", 0.85},
        ScoreCase{"ALetterWithSignsIsComparedAsTyped", "c++ notes", "c++", 0.85 + 0.15 * 3 / 9},
        ScoreCase{"ALetterWithSignsIsNotThatLetterAnywhere", "ImageMagick (color depth=q16)", "c++",
                  0.0},
        ScoreCase{"SymbolQueryInsideTheTarget", "c++ notes", "++", 0.8055556},
        ScoreCase{"SymbolQueryAtTheStart", "#hashtags", "#", 0.8666667},
        ScoreCase{"TypoWhereTheSubsequenceBeatsTheEditValue", "Microsoft Outlook", "outlok", 0.92},
        ScoreCase{"TypoWhereTheEditValueBeatsTheSubsequence", "Photoshop", "photshop", 0.68},
        ScoreCase{"ReorderedWords", "Activity Monitor", "monitor activity", 0.98},
        ScoreCase{"InitialsScoreOnlyAsScatteredLetters", "Visual Studio Code", "vsc", 0.4025},
        ScoreCase{"LettersThatDoNotOccur", "Notes", "xyz", 0.0},
        ScoreCase{"WordBestOfExactlyFourTenthsIsNotMatched", "notes axbxcxdxexfxgxhxixjxxxxxx",
                  "notes abcdefghij", 0.7 * (0.3 * 16 / 31 + 0.7 * 34.5 / 84)},
        ScoreCase{"WordBestJustAboveFourTenthsIsMatched", "notes axbxcxdxexfxgxhxixjxxxxx",
                  "notes abcdefghij", (1.0 + 0.405) / 2 * 0.85},
        ScoreCase{"AccentsStaySignificant", "Café", "cafe", 0.0},
        ScoreCase{"CanonicallyEquivalentFormsAreEqual", "Cafe\u0301", "caf\u00e9", 1.0},
        ScoreCase{"LetterWithCombiningMarkIsNotThePlainLetter", "q\u0303x notes", "q", 0.0},
        ScoreCase{"FlagEmojiIsOneCharacter", "🇩🇪 Reise", "🇩🇪", 0.85 + 0.15 * 1 / 7},
        ScoreCase{"LengthsCountCharactersNotBytes", "Résumé draft", "résumé", 0.88 + 0.1 * 6 / 11},
        ScoreCase{"NonAsciiLetterCostsTwoByteEdits", "Strasse", "straße",
                  0.8 * (1 - 2.0 / 7) * 0.85}),
    rowName);

struct InitialsCase {
  const char* name;
  std::string_view target;
  std::string_view query;
  bool expected;
};

class FuzzyInitials : public testing::TestWithParam<InitialsCase> {};

TEST_P(FuzzyInitials, matchWhenEveryWordGivesItsFirstCharacter) {
  EXPECT_EQ(FuzzyMatcher::matchesInitials(GetParam().target, GetParam().query),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    FuzzyMatcher, FuzzyInitials,
    testing::Values(
        InitialsCase{"FirstLetterOfEveryWord", "Visual Studio Code", "vsc", true},
        InitialsCase{"EveryWordMustContribute", "Visual Studio Code", "vs", false},
        InitialsCase{"SeveralWordsAreNeverInitials", "Visual Studio Code", "v s c", false},
        InitialsCase{"DigitWordGivesItsFirstDigit", "Adobe Photoshop 2024", "ap2", true},
        InitialsCase{"CaseAndSurroundingSpaceAreIgnored", "Visual Studio Code", " VSC ", true},
        InitialsCase{"PunctuationSeparatesTargetWords", "visual-studio_code.app", "vsca", true},
        InitialsCase{"OneWordTargetNeverMatches", "Safari", "sa", false},
        InitialsCase{"OneCharacterQueryNeverMatches", "Visual Studio", "v", false},
        InitialsCase{"PunctuationInTheQueryNeverMatches", "Visual Studio", "v.s", false},
        InitialsCase{"CanonicallyEquivalentInitials", "École Normale", "e\u0301n", true},
        InitialsCase{"AccentedInitialIsNotThePlainLetter", "École Normale", "en", false}),
    rowName);

struct DistanceCase {
  const char* name;
  std::string_view first;
  std::string_view second;
  std::size_t expected;
};

class FuzzyEditDistance : public testing::TestWithParam<DistanceCase> {};

TEST_P(FuzzyEditDistance, countsByteEditsWithAdjacentSwaps) {
  EXPECT_EQ(FuzzyMatcher::editDistance(GetParam().first, GetParam().second), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    FuzzyMatcher, FuzzyEditDistance,
    testing::Values(DistanceCase{"EmptyFirstIsTheOtherLength", "", "abc", 3},
                    DistanceCase{"EmptySecondIsTheOtherLength", "abc", "", 3},
                    DistanceCase{"EqualTexts", "notes", "notes", 0},
                    DistanceCase{"AdjacentSwapCostsOne", "ab", "ba", 1},
                    DistanceCase{"RestrictedSwapNeverEditsASubstringTwice", "ca", "abc", 3},
                    DistanceCase{"AppendedTail", "abc", "abcdef", 3},
                    DistanceCase{"LengthGapOfThreeOrMoreIsTheGapItself", "abc", "xyzuvw", 3},
                    DistanceCase{"PrecomposedAccentIsTwoBytes", "café", "cafe", 2},
                    DistanceCase{"CaseIsNotFolded", "Mail", "mail", 1},
                    DistanceCase{"SurroundingSpaceIsNotTrimmed", " mail", "mail", 1}),
    rowName);

// The plain full-table distance, the slow twin of the three-row one.
std::size_t fullTableDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string randomText(std::mt19937& random) {
  static constexpr std::array<std::string_view, 12> kPieces = {
      "a", "b", "c", "A", " ", "-", "1", "é", "e\u0301", "ß", "\t", "ab"};
  std::uniform_int_distribution<std::size_t> length(0, 8);
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::string text;
  for (std::size_t n = length(random); n > 0; --n) text += kPieces[piece(random)];
  return text;
}

TEST(FuzzyMatcher, editDistanceAgreesWithTheFullTableWithinAGapOfTwoAndNeverExceedsIt) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    const std::string a = randomText(random);
    const std::string b = randomText(random);
    const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    const std::size_t distance = FuzzyMatcher::editDistance(a, b);
    const std::size_t full = fullTableDistance(a, b);
    if (gap < 3 || a.empty() || b.empty()) {
      ASSERT_EQ(distance, full) << "'" << a << "' '" << b << "'";
    } else {
      ASSERT_EQ(distance, gap) << "'" << a << "' '" << b << "'";
      ASSERT_LE(distance, full) << "'" << a << "' '" << b << "'";
    }
    ASSERT_EQ(distance, FuzzyMatcher::editDistance(b, a)) << "'" << a << "' '" << b << "'";
  }
}

// Within a bound, only the cells near the table's diagonal are worked out: the distance is
// exact up to the bound and one more above it, whatever the texts' length.
TEST(FuzzyMatcher, editDistanceWithinABoundIsExactUpToItAndOneMoreAbove) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 2000; ++round) {
    const std::string a = randomText(random);
    const std::string b = randomText(random);
    const std::size_t unbounded = FuzzyMatcher::editDistance(a, b);
    // An empty text and a length gap of three or more answer as without a bound.
    const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    const bool withoutTable = a.empty() || b.empty() || gap >= 3;
    for (const std::size_t atMost : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
      const std::size_t expected = withoutTable ? unbounded : std::min(unbounded, atMost + 1);
      ASSERT_EQ(FuzzyMatcher::editDistance(a, b, atMost), expected)
          << "'" << a << "' '" << b << "' at most " << atMost;
    }
  }
}

TEST(FuzzyMatcher, editDistanceWithinABoundOfLongWords) {
  const std::string word(100'000, 'a');
  std::string oneSwap = word;
  oneSwap[50'000] = 'b';
  std::swap(oneSwap[50'000], oneSwap[50'001]);
  std::string twoEdits = oneSwap;
  twoEdits[10] = 'c';
  struct Case {
    const char* name;
    std::string other;
    std::size_t atMost;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"same word", word, 2, 0},
      {"one swap", oneSwap, 1, 1},
      {"one byte longer", word + "x", 1, 1},
      {"two edits within two", twoEdits, 2, 2},
      {"two edits past one", twoEdits, 1, 2},
      {"far apart", std::string(100'000, 'z'), 2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FuzzyMatcher::editDistance(word, c.other, c.atMost), c.expected) << c.name;
  }
}

TEST(FuzzyMatcher, scoreStaysWithinZeroAndOneAndANameMatchesItselfFully) {
  std::mt19937 random(7);
  const FuzzyMatcher matcher;
  for (int round = 0; round < 2000; ++round) {
    const std::string target = randomText(random);
    const std::string query = randomText(random);
    const double score = matcher.score(target, query);
    ASSERT_GE(score, 0.0) << "'" << target << "' '" << query << "'";
    ASSERT_LE(score, 1.0) << "'" << target << "' '" << query << "'";
    ASSERT_DOUBLE_EQ(matcher.score(target, target), 1.0) << "'" << target << "'";
  }
}

TEST(FuzzyMatcher, closestNamesRankFirst) {
  const FuzzyMatcher matcher;
  const std::vector<std::string_view> names = {"Notes", "Visual Studio Code", "Photoshop", "Photos",
                                               "Google Photos"};
  std::vector<std::string_view> ranked = names;
  std::stable_sort(ranked.begin(), ranked.end(), [&](std::string_view a, std::string_view b) {
    return matcher.score(a, "photo") > matcher.score(b, "photo");
  });
  EXPECT_EQ(ranked, (std::vector<std::string_view>{"Photos", "Photoshop", "Google Photos", "Notes",
                                                   "Visual Studio Code"}));
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The bytes cut into characters while `names` are scored against `query` on this thread.
std::uint64_t workOfScoring(const std::vector<std::string>& names, const std::string& query) {
  const FuzzyMatcher matcher;
  const std::uint64_t before = bytesCutIntoCharacters();
  for (const std::string& name : names) matcher.score(name, query);
  return bytesCutIntoCharacters() - before;
}

// A caller scores a whole listing of names against one request: a long pasted word, beyond
// ASCII or not, costs its own length once more than a short word does, not once per name.
TEST(FuzzyMatcher, scoringManyNamesAgainstALongQueryPreparesTheQueryOnce) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    names.push_back((i % 2 ? "\u043e\u0442\u0447\u0451\u0442-" : "R\u00e9sum\u00e9 ") +
                    std::to_string(i) + ".txt");
  }
  struct Case {
    const char* name;
    std::string query;
  };
  const std::vector<Case> cases = {
      {"cyrillic letters", repeated("\u0436", 2000)},
      {"accented letters", repeated("\u00e9", 2000)},
      {"letters", repeated("a", 2000)},
      {"words", repeated("lorem ipsum ", 160)},
      {"snake case", repeated("foo_bar_baz_", 160)},
  };
  const std::uint64_t shortWork = workOfScoring(names, "\u0436");
  for (const Case& c : cases) {
    const std::uint64_t longWork = workOfScoring(names, c.query);
    // The query is cut a few times (as typed, its letters, its words), never per name.
    EXPECT_LT(longWork, shortWork + 8 * c.query.size()) << c.name;
  }
}

// Preparing a query once gives each name the score it got when the query was prepared anew:
// names scored query by query or name by name agree.
TEST(FuzzyMatcher, scoresDoNotDependOnTheOrderOfCalls) {
  std::mt19937 random(11);
  std::vector<std::string> texts;
  for (int i = 0; i < 60; ++i) texts.push_back(randomText(random));
  texts.push_back("notes notes axbxcxdxexfxgxhxixjxxxxx");
  texts.push_back("notes abcdefghij notes abcdefghij");
  const FuzzyMatcher matcher;
  std::vector<double> byQuery;
  for (const std::string& query : texts) {
    for (const std::string& target : texts) byQuery.push_back(matcher.score(target, query));
  }
  for (std::size_t q = 0; q < texts.size(); ++q) {
    for (std::size_t t = 0; t < texts.size(); ++t) {
      // Alternate between two queries, so no call finds its query kept from the call before.
      matcher.score(texts[t], texts[(q + 1) % texts.size()]);
      ASSERT_EQ(matcher.score(texts[t], texts[q]), byQuery[q * texts.size() + t])
          << "'" << texts[t] << "' '" << texts[q] << "'";
    }
  }
}

// Names of words that nearly match each other: typed with a letter left out, changed, swapped
// or added, joined by spaces and signs, some with an extension or a capital.
std::vector<std::string> nearlyMatchingNames(std::mt19937& random, std::size_t count) {
  static constexpr std::array<std::string_view, 16> kWords = {
      "report",  "budget",  "lake",   "moon",      "harbour", "lease",  "notes", "draft",
      "figures", "résumé",  "отчёт",  "quarterly", "photo",   "2024",   "kite",  "invoice"};
  static constexpr std::array<std::string_view, 4> kSeparators = {" ", "-", "_", "."};
  std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
  std::uniform_int_distribution<std::size_t> words(1, 4);
  std::uniform_int_distribution<int> edit(0, 5);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    for (std::size_t n = words(random); n > 0; --n) {
      std::string typed(kWords[word(random)]);
      std::uniform_int_distribution<std::size_t> position(0, typed.size() - 2);
      const std::size_t at = position(random);
      switch (edit(random)) {
        case 0: typed.erase(at, 1); break;
        case 1: typed[at] = 'q'; break;
        case 2: std::swap(typed[at], typed[at + 1]); break;
        case 3: typed.insert(at, "x"); break;
        default: break;
      }
      if (!name.empty()) name += kSeparators[word(random) % kSeparators.size()];
      name += typed;
    }
    if (i % 5 == 0) name += ".txt";
    if (i % 7 == 0) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    names.push_back(std::move(name));
  }
  return names;
}

// A name and a word made ready for matching beforehand score exactly as when each call is given
// them as typed, whatever else was scored in between.
TEST(FuzzyMatcher, preparedTextsScoreExactlyAsTheTextsAsTyped) {
  std::mt19937 random(20261216);
  std::vector<std::string> texts = nearlyMatchingNames(random, 120);
  for (int i = 0; i < 120; ++i) texts.push_back(randomText(random));
  std::vector<FuzzyMatcher::Prepared> prepared;
  for (const std::string& text : texts) prepared.emplace_back(text);
  const FuzzyMatcher matcher;
  for (std::size_t q = 0; q < texts.size(); ++q) {
    for (std::size_t t = 0; t < texts.size(); ++t) {
      const double asTyped = matcher.score(texts[t], texts[q]);
      ASSERT_EQ(matcher.score(prepared[t], prepared[q]), asTyped)
          << "'" << texts[t] << "' '" << texts[q] << "'";
      ASSERT_EQ(matcher.score(texts[t], prepared[q]), asTyped)
          << "'" << texts[t] << "' '" << texts[q] << "'";
    }
  }
}

}  // namespace
}  // namespace mivora
