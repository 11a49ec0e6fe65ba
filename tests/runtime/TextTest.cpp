#include "core/runtime/Text.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "NamedRows.h"

namespace mivora::text {
namespace {

using mivora::PrintTo;

// Checked with ICU's own converter, independently of the functions under test.
bool icuAcceptsUtf8(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  return U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR;
}

struct Conversion {
  const char* name;
  std::string_view input;
  std::string_view expected;
};

class Lowercased : public testing::TestWithParam<Conversion> {};

TEST_P(Lowercased, appliesFullRootLocaleLowercasing) {
  EXPECT_EQ(lowercased(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Lowercased,
    testing::Values(Conversion{"DottedCapitalIKeepsItsDot", "İstanbul", "i\u0307stanbul"},
                    Conversion{"PlainCapitalIIsNotTurkish", "ISTANBUL", "istanbul"},
                    Conversion{"SigmaAtWordEndIsFinal", "ΣΑΣ ΟΔΟΣ", "σας οδος"},
                    Conversion{"CapitalSharpS", "ẞ", "ß"}),
    rowName);

TEST(Text, lowercasingAsciiMatchesTheUnicodeMapping) {
  std::string ascii;
  for (int byte = 0; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
  std::string expected;
  icu::UnicodeString::fromUTF8(icu::StringPiece(ascii.data(), static_cast<int32_t>(ascii.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(expected);
  EXPECT_EQ(lowercased(ascii), expected);
  EXPECT_EQ(lowercased("Mixed ASCII and ÄÖÜ"), "mixed ascii and äöü");
}

TEST(Text, lowercasingIgnoresTheDefaultLocale) {
  const icu::Locale previous = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string lowered = lowercased("TITLE");
  icu::Locale::setDefault(previous, status);
  EXPECT_EQ(lowered, "title");
}

struct GraphemeCase {
  const char* name;
  std::string_view input;
  std::size_t count;
};

class GraphemeCount : public testing::TestWithParam<GraphemeCase> {};

TEST_P(GraphemeCount, countsUserPerceivedCharacters) {
  EXPECT_EQ(graphemeCount(GetParam().input), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Text, GraphemeCount,
    testing::Values(GraphemeCase{"Empty", "", 0}, GraphemeCase{"Ascii", "abc", 3},
                    GraphemeCase{"LetterWithCombiningAccent", "e\u0301", 1},
                    GraphemeCase{"CarriageReturnLineFeed", "\r\n", 1},
                    GraphemeCase{"LineFeedCarriageReturn", "\n\r", 2},
                    GraphemeCase{"FlagEmoji", "🇩🇪", 1}, GraphemeCase{"TwoFlags", "🇩🇪🇫🇷", 2},
                    GraphemeCase{"ZwjFamilyEmoji", "👨\u200D👩\u200D👧", 1},
                    GraphemeCase{"EmojiWithSkinTone", "👍🏽", 1},
                    // Each broken sequence is one U+FFFD.
                    GraphemeCase{"InvalidBytes", "a\xFF\xC3(e\xCC", 6}),
    rowName);

// ICU's character breaks over the whole text converted to UTF-16, independently of the
// functions under test.
std::size_t icuCharacters(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  iterator->setText(unicode);
  std::size_t count = 0;
  for (iterator->first(); iterator->next() != icu::BreakIterator::DONE;) ++count;
  return count;
}

// Long texts are counted in pieces, plain ones without ICU: the count stays ICU's over the
// whole text, wherever the pieces are cut (lines of CR LF, clusters, marks after ASCII).
TEST(Text, graphemeCountOfALongTextIsICUsOverTheWholeText) {
  const std::string_view patterns[] = {
      "e\u0301\r\n🇩🇪👨\u200D👩\u200D👧x",
      "2026-12-15 INFO served request\r\n",
      "café \u00A9\u00AD\u0085 naïve\r",
      "\n\r\n\r",
      "a\u0301b\u0308\u0308 ",
      "日本語のテキスト\r\n",
  };
  for (const std::string_view pattern : patterns) {
    SCOPED_TRACE(pattern);
    std::string text;
    while (text.size() < 300 * 1000) text += pattern;
    EXPECT_EQ(graphemeCount(text), icuCharacters(text));
  }
}

TEST(Text, graphemePrefixNeverSplitsACluster) {
  const std::string text = "e\u0301\r\n🇩🇪👨\u200D👩\u200D👧x";
  const std::size_t total = graphemeCount(text);
  ASSERT_EQ(total, 5u);
  for (std::size_t count = 0; count <= total + 1; ++count) {
    const std::string prefix = graphemePrefix(text, count);
    EXPECT_EQ(graphemeCount(prefix), std::min(count, total)) << "count " << count;
    EXPECT_TRUE(text.starts_with(prefix)) << "count " << count;
  }
  EXPECT_EQ(graphemePrefix(text, 1), "e\u0301");
  EXPECT_EQ(graphemePrefix(text, 4), "e\u0301\r\n🇩🇪👨\u200D👩\u200D👧");
}

TEST(Text, graphemeFunctionsAreSafeToCallFromManyThreads) {
  const std::string text = "e\u0301🇩🇪👨\u200D👩\u200D👧x";
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (graphemeCount(text) != 4 || graphemePrefix(text, 2) != "e\u0301🇩🇪") ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

struct ClassCase {
  const char* name;
  char32_t codePoint;
  bool letter;
  bool number;
  bool mark;
  bool letterOrDigit;
  bool whitespace;
};

class CharacterClass : public testing::TestWithParam<ClassCase> {};

TEST_P(CharacterClass, followsUnicodeProperties) {
  const ClassCase& row = GetParam();
  EXPECT_EQ(isLetter(row.codePoint), row.letter);
  EXPECT_EQ(isNumber(row.codePoint), row.number);
  EXPECT_EQ(isMark(row.codePoint), row.mark);
  EXPECT_EQ(isLetterOrDigit(row.codePoint), row.letterOrDigit);
  EXPECT_EQ(isWhitespace(row.codePoint), row.whitespace);
}

// Columns: letter, number, mark, letterOrDigit, whitespace.
INSTANTIATE_TEST_SUITE_P(
    Text, CharacterClass,
    testing::Values(ClassCase{"LatinLetter", U'a', true, false, false, true, false},
                    ClassCase{"CjkIdeograph", U'中', true, false, false, true, false},
                    ClassCase{"AsciiDigit", U'7', false, true, false, true, false},
                    ClassCase{"ArabicIndicDigit", U'\u0663', false, true, false, true, false},
                    ClassCase{"RomanNumeralIsNotADigit", U'Ⅳ', false, true, false, false, false},
                    ClassCase{"CombiningAcute", U'\u0301', false, false, true, false, false},
                    ClassCase{"Space", U' ', false, false, false, false, true},
                    ClassCase{"LineFeed", U'\n', false, false, false, false, true},
                    ClassCase{"NoBreakSpace", U'\u00A0', false, false, false, false, true},
                    ClassCase{"IdeographicSpace", U'\u3000', false, false, false, false, true},
                    ClassCase{"ZeroWidthJoiner", U'\u200D', false, false, false, false, false},
                    ClassCase{"Hyphen", U'-', false, false, false, false, false},
                    ClassCase{"BeyondUnicode", char32_t{0x110000}, false, false, false, false,
                              false}),
    rowName);

struct EquivalenceCase {
  const char* name;
  std::string_view a;
  std::string_view b;
  bool equal;
};

class NfcEqual : public testing::TestWithParam<EquivalenceCase> {};

TEST_P(NfcEqual, comparesCanonicalEquivalence) {
  EXPECT_EQ(nfcEqual(GetParam().a, GetParam().b), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Text, NfcEqual,
    testing::Values(EquivalenceCase{"PrecomposedAndDecomposed", "é", "e\u0301", true},
                    EquivalenceCase{"MarksInEitherOrder", "a\u0323\u0301", "a\u0301\u0323", true},
                    EquivalenceCase{"HangulSyllableAndJamo", "\uAC00", "\u1100\u1161", true},
                    EquivalenceCase{"AccentMatters", "e", "é", false},
                    EquivalenceCase{"CompatibilityIsNotCanonical", "ﬁ", "fi", false}),
    rowName);

TEST(Text, nfcComposesDecomposedText) { EXPECT_EQ(nfc("Re\u0301sume\u0301"), "Résumé"); }

class TrimmedWhitespace : public testing::TestWithParam<Conversion> {};

TEST_P(TrimmedWhitespace, removesOnlyOuterWhitespace) {
  EXPECT_EQ(trimmedWhitespace(GetParam().input), GetParam().expected);
  // Blank exactly when nothing is left.
  EXPECT_EQ(isAllWhitespace(GetParam().input), GetParam().expected.empty());
  // The same part of the text itself, without a copy.
  const std::string_view input = GetParam().input;
  const std::string_view view = trimmedWhitespaceView(input);
  EXPECT_EQ(view, GetParam().expected);
  EXPECT_TRUE(view.empty() || (view.data() >= input.data() &&
                               view.data() + view.size() <= input.data() + input.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Text, TrimmedWhitespace,
    testing::Values(Conversion{"AsciiSpaces", "  Firefox  ", "Firefox"},
                    Conversion{"TabsAndLineBreaks", "\t\r\nFiles\n", "Files"},
                    Conversion{"IdeographicSpace", "\u3000検索\u3000", "検索"},
                    Conversion{"NoBreakSpace", "\u00A0x\u00A0", "x"},
                    Conversion{"InnerWhitespaceKept", " a \u3000 b ", "a \u3000 b"},
                    Conversion{"AllWhitespace", " \u3000\n\u00A0", ""},
                    Conversion{"ZeroWidthSpaceIsNotWhitespace", "\u200Bx", "\u200Bx"},
                    Conversion{"LineAndParagraphSeparators", "\u2028x y\u2029\u0085", "x y"},
                    Conversion{"MarkAfterTrailingSpace", "x \u0301", "x \u0301"}),
    rowName);

class Folded : public testing::TestWithParam<Conversion> {};

TEST_P(Folded, ignoresCaseAndDiacritics) {
  EXPECT_EQ(folded(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Folded,
    testing::Values(Conversion{"AccentedWord", "Résumé", "resume"},
                    Conversion{"UpperCaseWord", "RESUME", "resume"},
                    Conversion{"DecomposedInput", "Re\u0301sume\u0301", "resume"},
                    Conversion{"SharpS", "Straße", "strasse"},
                    Conversion{"CapitalSharpS", "ẞ", "ss"},
                    Conversion{"RingAndUmlaut", "Ångström", "angstrom"},
                    Conversion{"GreekTonosAndFinalSigma", "Ελληνικός", "ελληνικοσ"},
                    Conversion{"IdeographsUnchanged", "日本語", "日本語"}),
    rowName);

struct InvalidCase {
  const char* name;
  std::string_view input;
};

class InvalidUtf8 : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidUtf8, isReadAsReplacementCharacters) {
  const std::string_view input = GetParam().input;
  EXPECT_FALSE(isValidUtf8(input));
  EXPECT_TRUE(isValidUtf8(utf8(codePoints(input))));
  EXPECT_NE(codePoints(input).find(U'\uFFFD'), std::u32string::npos);
  EXPECT_GE(graphemeCount(input), 1u);
  for (const std::string& output :
       {lowercased(input), graphemePrefix(input, 2), nfc(input), trimmedWhitespace(input),
        folded(input), utf8(codePoints(input))}) {
    EXPECT_TRUE(icuAcceptsUtf8(output));
  }
  EXPECT_TRUE(nfcEqual(input, input));
  std::string repaired(input);
  repairUtf8(repaired);
  EXPECT_EQ(repaired, utf8(codePoints(input)));
  EXPECT_EQ(repaired, repairedUtf8(input));
  EXPECT_FALSE(isAllWhitespace(input));
}

INSTANTIATE_TEST_SUITE_P(
    Text, InvalidUtf8,
    testing::Values(InvalidCase{"LoneContinuationByte", "a\x80z"},
                    InvalidCase{"TruncatedSequence", "\xE2\x82"},
                    InvalidCase{"OverlongSlash", "\xC0\xAF"},
                    InvalidCase{"EncodedSurrogate", "\xED\xA0\x80"},
                    InvalidCase{"ByteNeverInUtf8", " \xFF "}),
    rowName);

TEST(Text, repairingValidTextLeavesItWhereItIs) {
  std::string text = "Aé中😀 " + std::string(1 << 20, 'x');
  const std::string before = text;
  const char* const storage = text.data();
  repairUtf8(text);
  EXPECT_EQ(text, before);
  EXPECT_EQ(text.data(), storage);
  EXPECT_TRUE(isAllWhitespace(""));
}

TEST(Text, codePointsReplaceEachInvalidSequence) {
  EXPECT_EQ(codePoints("a\xFF\xE2\x82z"), (std::u32string{U'a', U'\uFFFD', U'\uFFFD', U'z'}));
}

TEST(Text, utf8RoundTripsValidTextAndReplacesInvalidCodePoints) {
  EXPECT_EQ(utf8(codePoints("Aé中😀")), "Aé中😀");
  EXPECT_EQ(utf8(std::u32string{0xD800, 0x110000}), "\uFFFD\uFFFD");
}

struct WordsCase {
  const char* name;
  std::string_view input;
  WordCase letterCase;
  WordRules rules;
  std::vector<std::string> expected;
};

class Words : public testing::TestWithParam<WordsCase> {};

TEST_P(Words, areTheRunsOfLettersAndNumbersUnderTheRules) {
  EXPECT_EQ(words(GetParam().input, GetParam().letterCase, GetParam().rules),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Words,
    testing::Values(
        WordsCase{"AsciiKeepsCase", "Q3-Report_final.PDF", WordCase::kept, {},
                  {"Q3", "Report", "final", "PDF"}},
        WordsCase{"AsciiLowered", "Q3-Report_final.PDF", WordCase::lowered, {},
                  {"q3", "report", "final", "pdf"}},
        WordsCase{"ApostropheSeparates", "d'\u00e9t\u00e9", WordCase::kept, {},
                  {"d", "\u00e9t\u00e9"}},
        WordsCase{"FoldedDropsCaseAndAccents", "\u00dcber-Caf\u00e9 2024", WordCase::folded, {},
                  {"uber", "cafe", "2024"}},
        WordsCase{"ComposedJoinsADecomposedAccent", "Cafe\u0301 bar", WordCase::lowered, {},
                  {"caf\u00e9", "bar"}},
        WordsCase{"UncomposedAccentCutsLikePunctuation", "Cafe\u0301 bar", WordCase::lowered,
                  {.composed = false}, {"cafe", "bar"}},
        WordsCase{"AnyNumberKeepsSuperscripts", "x\u00b2 \u216b", WordCase::kept, {},
                  {"x\u00b2", "\u216b"}},
        WordsCase{"DecimalDigitsOnlyCutAtSuperscripts", "x\u00b2 \u216b", WordCase::kept,
                  {.anyNumber = false}, {"x"}},
        WordsCase{"WholeCharactersKeepTheMarkOfALetter", "\u0130stanbul", WordCase::lowered,
                  {.wholeCharacters = true}, {"i\u0307stanbul"}},
        WordsCase{"CodePointsCutAtTheMark", "\u0130stanbul", WordCase::lowered, {},
                  {"i", "stanbul"}},
        WordsCase{"EmojiSeparates", "trip\U0001F1E9\U0001F1EAplan", WordCase::kept,
                  {.wholeCharacters = true}, {"trip", "plan"}},
        WordsCase{"InvalidBytesSeparate", "ab\xFF" "cd", WordCase::kept, {}, {"ab", "cd"}},
        WordsCase{"NoLettersNoWords", " -- @ ", WordCase::folded, {}, {}}),
    rowName);

struct EncodingCase {
  const char* name;
  std::string_view input;
  std::string_view plainPunctuation;
  std::string_view expected;
};

class PercentEncoded : public testing::TestWithParam<EncodingCase> {};

TEST_P(PercentEncoded, escapesEveryByteButLettersDigitsAndTheGivenPunctuation) {
  EXPECT_EQ(percentEncoded(GetParam().input, GetParam().plainPunctuation), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, PercentEncoded,
    testing::Values(
        EncodingCase{"PlainPathStaysAsItIs", "/home/a-b_c.d~e", "-_.~/", "/home/a-b_c.d~e"},
        EncodingCase{"SpaceAndPercent", "a b%", "/", "a%20b%25"},
        EncodingCase{"PunctuationOnlyWhenGiven", "a=b&c", "=", "a=b%26c"},
        EncodingCase{"BytesBeyondAsciiInUpperCaseHex", "caf\u00e9", "", "caf%C3%A9"},
        EncodingCase{"EmbeddedNul", std::string_view("a\0b", 3), "", "a%00b"}),
    rowName);

}  // namespace
}  // namespace mivora::text
