#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "core/understanding/analysis/QueryText.h"

namespace mivora {
namespace {

using Words = std::vector<std::string>;

struct TokenizeCase {
  const char* name;
  std::string_view text;
  Words tokens;
};

class Tokenize : public testing::TestWithParam<TokenizeCase> {};

TEST_P(Tokenize, cutsTheQueryIntoTrimmedTokensAsTyped) {
  EXPECT_EQ(QueryAnalyzer::tokenize(GetParam().text), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, Tokenize,
    testing::Values(
        TokenizeCase{.name = "SentenceWithPunctuation",
                     .text = "open report.pdf, then (quickly) send it!",
                     .tokens = {"open", "report.pdf", "then", "quickly", "send", "it"}},
        TokenizeCase{.name = "Possessive", .text = "Bob's notes", .tokens = {"Bob", "notes"}},
        TokenizeCase{.name = "PossessiveOfFourCharacters", .text = "it's", .tokens = {"it"}},
        TokenizeCase{.name = "ThreeCharactersKeepTheirS", .text = "x's", .tokens = {"x's"}},
        TokenizeCase{.name = "CapitalPossessive", .text = "BOB'S", .tokens = {"BOB"}},
        TokenizeCase{.name = "OnlyTrimmedCharacters", .text = "--- ... ::", .tokens = {}},
        TokenizeCase{.name = "Empty", .text = "", .tokens = {}},
        TokenizeCase{.name = "QuotedWord", .text = "'notes'", .tokens = {"notes"}},
        TokenizeCase{.name = "InnerHyphenStays", .text = "e-mail", .tokens = {"e-mail"}},
        TokenizeCase{.name = "TrailingFullStop", .text = "end.", .tokens = {"end"}},
        TokenizeCase{
            .name = "LetterCaseAsTyped", .text = "Open Safari", .tokens = {"Open", "Safari"}},
        TokenizeCase{
            .name = "EverySeparator",
            .text = "a,b;c!d?e(f)g[h]i{j}k\"l\u201Cm\u201Dn",
            .tokens = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"}},
        TokenizeCase{.name = "UnicodeWhiteSpace",
                     .text = "one\ttwo\r\nthree\u00A0four\u2003five",
                     .tokens = {"one", "two", "three", "four", "five"}},
        TokenizeCase{.name = "TypographicApostropheIsLeftToTheCaller",
                     .text = "Bob\u2019s",
                     .tokens = {"Bob\u2019s"}},
        TokenizeCase{.name = "DecomposedInputComesBackComposed",
                     .text = "Cafe\u0301 menu",
                     .tokens = {"Caf\u00e9", "menu"}},
        TokenizeCase{
            .name = "AccentedSIsNoPossessive", .text = "Bob's\u0301", .tokens = {"Bob'\u015b"}},
        TokenizeCase{
            .name = "MarkedFullStopIsNotTrimmed", .text = "end.\u0301", .tokens = {"end.\u0301"}}),
    rowName);

struct DistanceCase {
  const char* name;
  std::string_view first;
  std::string_view second;
  std::size_t distance;
};

class DamerauDistance : public testing::TestWithParam<DistanceCase> {};

TEST_P(DamerauDistance, countsCharacterEditsBothWays) {
  EXPECT_EQ(QueryAnalyzer::damerauDistance(GetParam().first, GetParam().second),
            GetParam().distance);
  EXPECT_EQ(QueryAnalyzer::damerauDistance(GetParam().second, GetParam().first),
            GetParam().distance);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, DamerauDistance,
    testing::Values(
        DistanceCase{.name = "BothEmpty", .first = "", .second = "", .distance = 0},
        DistanceCase{.name = "EmptyAgainstWord", .first = "", .second = "abc", .distance = 3},
        DistanceCase{.name = "SameWord", .first = "abc", .second = "abc", .distance = 0},
        DistanceCase{.name = "AdjacentSwap", .first = "abcd", .second = "abdc", .distance = 1},
        DistanceCase{
            .name = "NoSubstringEditedTwice", .first = "ca", .second = "abc", .distance = 3},
        DistanceCase{.name = "LetterCaseCounts", .first = "Mail", .second = "mail", .distance = 1},
        DistanceCase{.name = "InsertionsAndSubstitutions",
                     .first = "kitten",
                     .second = "sitting",
                     .distance = 3},
        DistanceCase{.name = "CanonicallyEquivalentForms",
                     .first = "e\u0301",
                     .second = "\u00e9",
                     .distance = 0},
        DistanceCase{.name = "CombiningMarkBelongsToItsLetter",
                     .first = "cafe\u0301",
                     .second = "cafe",
                     .distance = 1},
        DistanceCase{.name = "AccentedLettersAreSingleCharacters",
                     .first = "r\u00e9sum\u00e9",
                     .second = "resume",
                     .distance = 2},
        DistanceCase{.name = "SwapOfAccentedCharacters",
                     .first = "\u00e9a",
                     .second = "ae\u0301",
                     .distance = 1},
        DistanceCase{.name = "FlagsAreSingleCharacters",
                     .first = "\U0001F1E9\U0001F1EA",
                     .second = "\U0001F1EB\U0001F1F7",
                     .distance = 1},
        DistanceCase{.name = "CarriageReturnLineFeedIsOneCharacter",
                     .first = "a\r\nb",
                     .second = "a\nb",
                     .distance = 1}),
    rowName);

struct BoundedDistanceCase {
  const char* name;
  std::string first;
  std::string second;
  std::size_t atMost;
  std::size_t distance;
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Within a bound only the cells near the table's diagonal are worked out, so words of any
// length answer in time that follows their length: exact up to the bound, one more above it.
TEST(DamerauDistanceWithinABound, isExactUpToTheBoundAndOneMoreAbove) {
  const std::string word(100'000, 'a');
  const std::vector<BoundedDistanceCase> cases = {
      {"kittenWithinThree", "kitten", "sitting", 3, 3},
      {"kittenPastTwo", "kitten", "sitting", 2, 3},
      {"kittenPastOne", "kitten", "sitting", 1, 2},
      {"swapWithinOne", "abcd", "abdc", 1, 1},
      {"lengthGapPastTheBound", "abc", "abcdef", 1, 2},
      {"emptyWithinTheBound", "", "a", 1, 1},
      {"longSameWord", word, word, 1, 0},
      {"longOneLonger", word, word + "a", 1, 1},
      {"longOneSubstituted", word, "b" + word.substr(1), 1, 1},
      {"longFarApart", word, std::string(100'000, 'b'), 1, 2},
      {"longBeyondAscii", repeated("\u0436", 50'000), repeated("\u0436", 49'999) + "\u00e9", 1,
       1},
  };
  for (const BoundedDistanceCase& c : cases) {
    EXPECT_EQ(QueryAnalyzer::damerauDistance(c.first, c.second, c.atMost), c.distance) << c.name;
    EXPECT_EQ(QueryAnalyzer::damerauDistance(c.second, c.first, c.atMost), c.distance) << c.name;
  }
}

TEST(DamerauDistanceWithinABound, agreesWithTheWholeTableUpToTheBound) {
  std::mt19937 random(20261215);
  std::uniform_int_distribution<std::size_t> length(0, 8);
  std::uniform_int_distribution<int> letter(0, 2);
  const auto randomWord = [&] {
    std::string word;
    static const std::vector<std::string> kLetters = {"a", "b", "\u00e9"};
    for (std::size_t n = length(random); n > 0; --n) word += kLetters[letter(random)];
    return word;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::string first = randomWord();
    const std::string second = randomWord();
    const std::size_t whole = QueryAnalyzer::damerauDistance(first, second);
    for (const std::size_t atMost : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
      ASSERT_EQ(QueryAnalyzer::damerauDistance(first, second, atMost),
                std::min(whole, atMost + 1))
          << "'" << first << "' '" << second << "' at most " << atMost;
    }
  }
}

struct ExtensionCase {
  const char* name;
  std::string_view token;
  std::optional<std::string> extension;
};

class FileExtension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(FileExtension, isTheLowerCasedEndingAfterTheLastFullStop) {
  EXPECT_EQ(QueryAnalyzer::fileExtension(GetParam().token), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, FileExtension,
    testing::Values(ExtensionCase{"UpperCaseName", "Report.PDF", "pdf"},
                    ExtensionCase{"LastOfSeveral", "archive.tar.gz", "gz"},
                    ExtensionCase{"WebSite", "example.com", "com"},
                    ExtensionCase{"LettersAndNumbers", "clip.MP4", "mp4"},
                    ExtensionCase{"EightCharacters", "name.abcdefgh", "abcdefgh"},
                    ExtensionCase{"NineCharacters", "name.abcdefghi", std::nullopt},
                    ExtensionCase{"FullStopFirst", ".bashrc", std::nullopt},
                    ExtensionCase{"NothingAfterTheFullStop", "file.", std::nullopt},
                    ExtensionCase{"NoFullStop", "readme", std::nullopt},
                    ExtensionCase{"NoLetter", "1.2", std::nullopt},
                    ExtensionCase{"Hyphen", "a.b-c", std::nullopt},
                    ExtensionCase{"AccentedLettersCountAsCharacters", "cv.R\u00c9SUM\u00c9S",
                                  "r\u00e9sum\u00e9s"},
                    ExtensionCase{"DecomposedComesBackComposed", "menu.CAFE\u0301", "caf\u00e9"}),
    rowName);

TEST(QueryAnalyzer, searchPiecesAreTheLowerCasedWordsOfTheText) {
  for (const std::string_view text : {"Q3-Report_final.PDF", "Cafe\u0301 au lait", " -- ", ""}) {
    EXPECT_EQ(QueryAnalyzer::searchPieces(text), QueryText::words(text)) << text;
  }
  EXPECT_EQ(QueryAnalyzer::searchPieces("Q3-Report_final.PDF"),
            (Words{"q3", "report", "final", "pdf"}));
}

TEST(QueryAnalyzer, correctionVocabularyHoldsTheLongerWordsOfFourLists) {
  QueryLexicon lexicon;
  lexicon.functionWords = {"the", "about", "which"};
  lexicon.messageWords = {"mail", "email", "message"};
  lexicon.calendarWords = {"meeting", "caf\u00e9"};
  lexicon.terminalWords = {"command", "nai\u0308ve"};
  lexicon.requestWords = {"search"};
  lexicon.webWords = {"website"};

  EXPECT_EQ(QueryAnalyzer::correctionVocabulary(lexicon),
            (QueryLexicon::WordSet{"about", "command", "email", "meeting", "message", "nai\u0308ve",
                                   "which"}))
      << "lengths count characters, not bytes or code points";
}

TEST(QueryAnalyzer, correctionVocabularyWithoutOptionalListsIsTheFunctionWords) {
  QueryLexicon lexicon;
  lexicon.functionWords = {"the", "about"};
  EXPECT_EQ(QueryAnalyzer::correctionVocabulary(lexicon), QueryLexicon::WordSet{"about"});
}

struct NearMatchCase {
  const char* name;
  std::string_view word;
  std::string_view candidate;
  bool kept;
};

class TypoCandidate : public testing::TestWithParam<NearMatchCase> {};

TEST_P(TypoCandidate, sharesTheFirstCharacterAndLiesOneEditAway) {
  const QueryLexicon::WordSet vocabulary{std::string(GetParam().candidate)};
  EXPECT_EQ(QueryAnalyzer::typoCandidates(GetParam().word, vocabulary).size(),
            GetParam().kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, TypoCandidate,
    testing::Values(NearMatchCase{"AdjacentSwap", "invocie", "invoice", true},
                    NearMatchCase{"OneLetterMissing", "invoce", "invoice", true},
                    NearMatchCase{"DifferentFirstCharacter", "invocie", "nvoice", false},
                    NearMatchCase{"FirstCharacterInOtherCase", "Invoice", "invoice", false},
                    NearMatchCase{"LengthDiffersByTwo", "invocie", "invoices2", false},
                    NearMatchCase{"TwoEdits", "invoise", "invoke", false},
                    NearMatchCase{"BothEmpty", "", "", true},
                    NearMatchCase{"EmptyWord", "", "a", false},
                    NearMatchCase{"CanonicallyEquivalentAccent", "re\u0301sume", "r\u00e9sumr",
                                  true},
                    NearMatchCase{"AccentedFirstCharacterDiffers", "\u00e9clair", "eclair", false}),
    rowName);

TEST(QueryAnalyzer, typoCandidatesAreEveryMatchingVocabularyWord) {
  const QueryLexicon::WordSet vocabulary{"invoice", "invoices", "invoke", "nvoice", "receipt"};
  EXPECT_EQ(QueryAnalyzer::typoCandidates("invoic", vocabulary),
            (QueryLexicon::WordSet{"invoice"}));
  EXPECT_EQ(QueryAnalyzer::typoCandidates("invoicee", vocabulary),
            (QueryLexicon::WordSet{"invoice", "invoices"}));
}

class NearAlias : public testing::TestWithParam<NearMatchCase> {};

TEST_P(NearAlias, isASingleLongWordOneEditAway) {
  const QueryAnalyzer::AliasMap aliases{
      {std::string(GetParam().candidate), AppEntry{.name = "App"}}};
  EXPECT_EQ(QueryAnalyzer::nearAliases(GetParam().word, aliases).size(), GetParam().kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, NearAlias,
    testing::Values(NearMatchCase{"OneLetterMissing", "photshop", "photoshop", true},
                    NearMatchCase{"AdjacentSwap", "photoshpo", "photoshop", true},
                    NearMatchCase{"FiveCharacters", "slakc", "slack", true},
                    NearMatchCase{"SameText", "slack", "slack", true},
                    NearMatchCase{"TwoEdits", "fotoshop", "photoshop", false},
                    NearMatchCase{"AliasWithABlank", "vscode", "vs code", false},
                    NearMatchCase{"FourCharacterAlias", "cod", "code", false},
                    NearMatchCase{"FourCharacterAliasOfFiveBytes", "cafe", "caf\u00e9", false},
                    NearMatchCase{"FiveCharacterAliasOfSixBytes", "cafes", "caf\u00e9s", true},
                    NearMatchCase{"AliasOneCharacterShorter", "photoshop", "photosho", true},
                    NearMatchCase{"LongerByTwo", "photosh", "photoshop", false}),
    rowName);

TEST(QueryAnalyzer, nearAliasesKeepTheOwningApplications) {
  const AppEntry photoshop{.name = "Adobe Photoshop 2024", .bundleID = "photoshop.desktop"};
  const AppEntry preview{.name = "Preview"};
  const QueryAnalyzer::AliasMap aliases{
      {"photoshop", photoshop}, {"photoshp", photoshop}, {"preview", preview}};

  EXPECT_EQ(QueryAnalyzer::nearAliases("photoshop", aliases),
            (QueryAnalyzer::AliasMap{{"photoshop", photoshop}, {"photoshp", photoshop}}));
}

struct KindCase {
  const char* name;
  std::string_view extension;
  std::optional<FileCategory> kind;
};

class KindForExtension : public testing::TestWithParam<KindCase> {};

TEST_P(KindForExtension, isTheFirstKindListingTheExtension) {
  EXPECT_EQ(QueryAnalyzer::kind(GetParam().extension), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    QueryAnalyzer, KindForExtension,
    testing::Values(KindCase{"ScreenshotBeforeImage", "png", FileCategory::screenshot},
                    KindCase{"HeicIsAScreenshot", "heic", FileCategory::screenshot},
                    KindCase{"ImageOnly", "gif", FileCategory::image},
                    KindCase{"PdfBeforeDocument", "pdf", FileCategory::pdf},
                    KindCase{"CsvBeforeDocument", "csv", FileCategory::csv},
                    KindCase{"SpreadsheetIsCsv", "xlsx", FileCategory::csv},
                    KindCase{"Archive", "zip", FileCategory::archive},
                    KindCase{"Video", "mov", FileCategory::video},
                    KindCase{"ManifestIsAProject", "package.json", FileCategory::project},
                    KindCase{"Code", "swift", FileCategory::code},
                    KindCase{"JsonIsCode", "json", FileCategory::code},
                    KindCase{"DocumentOnlyGivesNothing", "docx", std::nullopt},
                    KindCase{"PlainTextGivesNothing", "txt", std::nullopt},
                    KindCase{"ComparedExactly", "PNG", std::nullopt},
                    KindCase{"Unknown", "exe", std::nullopt}),
    rowName);

}  // namespace
}  // namespace mivora
