#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/model/mail/MailText.h"

namespace mivora {
namespace {

struct DecodeCase {
  const char* name;
  std::string_view raw;
  std::string_view expected;
};

class DecodeWords : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeWords, replacesEachDecodableEncodedWordByItsText) {
  EXPECT_EQ(MailText::decodeWords(GetParam().raw), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MailText, DecodeWords,
    testing::Values(
        DecodeCase{"PlainTextIsUnchanged", "Quarterly report", "Quarterly report"},
        DecodeCase{"Utf8Base64", "=?UTF-8?B?Q2Fmw6k=?=", "Café"},
        DecodeCase{"Utf8QLowerCaseLetters", "=?utf-8?q?Caf=c3=a9?=", "Café"},
        DecodeCase{"Latin1Q", "=?ISO-8859-1?Q?Caf=E9?=", "Café"},
        DecodeCase{"Latin1Base64", "=?iso-8859-1?b?Q2Fm6Q==?=", "Café"},
        DecodeCase{"Windows1252Q", "=?windows-1252?Q?=80_5_=93quoted=94?=", "€ 5 “quoted”"},
        DecodeCase{"Windows1252Base64", "=?Windows-1252?B?gJM=?=", "€“"},
        DecodeCase{"UnderscoreInQIsASpace", "=?UTF-8?Q?hello_world?=", "hello world"},
        DecodeCase{"EncodedQuestionMark", "=?UTF-8?Q?why=3F?=", "why?"},
        DecodeCase{"EqualsWithoutHexDigitsStays", "=?UTF-8?Q?a=ZZb?=", "a=ZZb"},
        DecodeCase{"EqualsAmongLastTwoBytesStays", "=?UTF-8?Q?ab=4?=", "ab=4"},
        DecodeCase{"AdjacentWordsJoinWithoutTheBlank",
                   "=?UTF-8?Q?Caf=C3=A9?= =?UTF-8?Q?_au_lait?=", "Café au lait"},
        DecodeCase{"AdjacentWordsJoinAcrossTabsAndSpaces", "=?UTF-8?Q?a?= \t =?UTF-8?B?Yg==?=",
                   "ab"},
        DecodeCase{"PlainWordAfterEncodedWordKeepsTheBlank", "=?UTF-8?Q?Caf=C3=A9?= au lait",
                   "Café au lait"},
        DecodeCase{"TextBetweenEncodedWordsIsKept", "=?UTF-8?Q?a?= and =?UTF-8?Q?b?=",
                   "a and b"},
        DecodeCase{"BlanksBeforeTheFirstWordAreKept", "Re:  =?UTF-8?Q?x?=", "Re:  x"},
        DecodeCase{"UnknownCharsetIsReadAsUtf8", "=?x-no-such-charset?Q?Caf=C3=A9?=", "Café"},
        DecodeCase{"LanguageSuffixIsNotPartOfTheCharset", "=?ISO-8859-1*fr?Q?Caf=E9?=",
                   "Café"},
        DecodeCase{"Base64WithoutPaddingIsAccepted", "=?UTF-8?B?Q2Fmw6k?=", "Café"},
        DecodeCase{"EmptyPayloadIsEmptyText", "[=?UTF-8?B?" "?=]", "[]"},
        DecodeCase{"InvalidBase64StaysAsWritten", "=?UTF-8?B?no*base64?=",
                   "=?UTF-8?B?no*base64?="},
        DecodeCase{"BytesInvalidInTheCharsetStayAsWritten", "=?UTF-8?Q?Caf=E9?=",
                   "=?UTF-8?Q?Caf=E9?="},
        DecodeCase{"UndecodableWordStillJoinsItsNeighbour", "=?UTF-8?Q?=FF?= =?UTF-8?Q?x?=",
                   "=?UTF-8?Q?=FF?=x"},
        DecodeCase{"UnknownEncodingLetterIsNoEncodedWord", "=?UTF-8?X?abc?= x",
                   "=?UTF-8?X?abc?= x"},
        DecodeCase{"UnterminatedWordIsNoEncodedWord", "=?UTF-8?Q?abc", "=?UTF-8?Q?abc"},
        DecodeCase{"EmptyCharsetIsNoEncodedWord", "=??Q?abc?=", "=??Q?abc?="},
        DecodeCase{"WordStartingInsideAFalseStartIsFound", "=?=?UTF-8?Q?x?=", "=?x"}),
    rowName);

struct PayloadCase {
  const char* name;
  std::string_view payload;
  std::string_view charset;
  bool base64;
  std::optional<std::string> expected;
};

class DecodePayload : public testing::TestWithParam<PayloadCase> {};

TEST_P(DecodePayload, givesTheTextOrNothingWhenUndecodable) {
  EXPECT_EQ(MailText::decodePayload(GetParam().payload, GetParam().charset, GetParam().base64),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MailText, DecodePayload,
    testing::Values(
        PayloadCase{"QInLatin1", "Caf=E9", "ISO-8859-1", false, "Café"},
        PayloadCase{"Base64InUtf8", "w6lsw6h2ZQ==", "utf-8", true, "élève"},
        PayloadCase{"Base64OfImpossibleLength", "Q2Fmw", "utf-8", true, std::nullopt},
        PayloadCase{"Base64PaddingInTheMiddle", "QQ==QQ==", "utf-8", true, std::nullopt},
        PayloadCase{"Base64PaddingOnAWrongLength", "QUI=A", "utf-8", true, std::nullopt},
        PayloadCase{"TruncatedUtf8Sequence", "=C3", "utf-8", false, std::nullopt}),
    rowName);

struct AddressCase {
  const char* name;
  std::string_view raw;
  std::vector<MailPerson> expected;
};

class ParseAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(ParseAddresses, givesThePersonsInHeaderOrder) {
  EXPECT_EQ(MailText::parseAddresses(GetParam().raw), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MailText, ParseAddresses,
    testing::Values(
        AddressCase{"EmptyHeader", "", {}},
        AddressCase{"BareAddress", "alice@example.com", {{"", "alice@example.com"}}},
        AddressCase{"NameAndAddressKeepLetterCase", "Alice Smith <Alice.Smith@Example.com>",
                    {{"Alice Smith", "Alice.Smith@Example.com"}}},
        AddressCase{"QuotedLastNameFirstIsTurned", "\"Doe, Jane\" <jane@example.com>",
                    {{"Jane Doe", "jane@example.com"}}},
        AddressCase{"UnquotedCommaSplitsTheName", "Doe, Jane <jane@example.com>",
                    {{"Jane", "jane@example.com"}}},
        AddressCase{"NameWithThreeCommaPiecesStays", "\"Doe, Jane, Dr.\" <j@example.com>",
                    {{"Doe, Jane, Dr.", "j@example.com"}}},
        AddressCase{"EmptyAngleBrackets", "Alice <>", {{"Alice", ""}}},
        AddressCase{"ApostrophesAroundTheNameGo", "'Alice' <a@x.org>", {{"Alice", "a@x.org"}}},
        AddressCase{"SeveralPersonsInOrder", "a@x.org, Bob <bob@y.org>,carol@z.org",
                    {{"", "a@x.org"}, {"Bob", "bob@y.org"}, {"", "carol@z.org"}}},
        AddressCase{"CommaInsideAngleBrackets", "Odd <a,b@x.org>", {{"Odd", "a,b@x.org"}}},
        AddressCase{"BlanksAndLineBreaksAroundAPart", " \r\n Alice <a@x.org>\t",
                    {{"Alice", "a@x.org"}}},
        AddressCase{"EncodedName", "=?UTF-8?Q?Ren=C3=A9e_Dupont?= <renee@x.fr>",
                    {{"Renée Dupont", "renee@x.fr"}}},
        AddressCase{"EncodedQuotesAreDecodedBeforeSplitting",
                    "=?UTF-8?Q?=22Dupont=2C_Ren=C3=A9e=22?= <renee@x.fr>",
                    {{"Renée Dupont", "renee@x.fr"}}},
        AddressCase{"QuotedColonIsPartOfTheName", "\"Re: Alice\" <a@x.org>",
                    {{"Re: Alice", "a@x.org"}}},
        AddressCase{"StrayWordIsDropped", "Alice, bob@x.org", {{"", "bob@x.org"}}},
        AddressCase{"UndisclosedRecipientsGiveNobody", "undisclosed-recipients:;", {}},
        AddressCase{"GroupGivesItsMembers", "Team: a@x.org, Bob <b@x.org>;, c@y.org",
                    {{"", "a@x.org"}, {"Bob", "b@x.org"}, {"", "c@y.org"}}}),
    rowName);

struct TokensCase {
  const char* name;
  std::string_view text;
  std::vector<std::string> expected;
};

class Tokens : public testing::TestWithParam<TokensCase> {};

TEST_P(Tokens, areTheFoldedRunsOfLettersAndNumbers) {
  EXPECT_EQ(MailText::tokens(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MailText, Tokens,
    testing::Values(
        TokensCase{"AccentsAndCaseFolded", "Über-Café d'été 2024",
                   {"uber", "cafe", "d", "ete", "2024"}},
        TokensCase{"AddressSplitsAtDotsAndAtSign", "ALICE.Smith@Example.COM",
                   {"alice", "smith", "example", "com"}},
        TokensCase{"UnderscoreSeparates", "Zoë_Ångström", {"zoe", "angstrom"}},
        TokensCase{"DecomposedAccentsFolded", "Rene\u0301e", {"renee"}},
        TokensCase{"NonLatinLettersKept", "東京 Tower", {"東京", "tower"}},
        TokensCase{"NoLettersNoTokens", " -- @ ", {}},
        TokensCase{"EmptyText", "", {}}),
    rowName);

}  // namespace
}  // namespace mivora
