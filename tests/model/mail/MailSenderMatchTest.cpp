#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "NamedRows.h"
#include "core/model/mail/MailSenderMatch.h"

namespace mivora {
namespace {

struct SenderCase {
  const char* name;
  std::string_view sender;
  std::vector<std::string> people;
  bool expected;
};

class SenderMatches : public testing::TestWithParam<SenderCase> {};

TEST_P(SenderMatches, whenSomePersonMatchesTheSender) {
  EXPECT_EQ(senderMatches(GetParam().sender, GetParam().people), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MailSender, SenderMatches,
    testing::Values(
        SenderCase{"BareNameByFirstName", "Alice Smith", {"alice"}, true},
        SenderCase{"BareNameByThreeLetterBeginning", "Alice Smith", {"ali"}, true},
        SenderCase{"BareNameTwoLettersAreTooFew", "Alice Smith", {"al"}, false},
        SenderCase{"EmptyPeopleList", "Alice Smith", {}, false},
        SenderCase{"BareNameHasNoAddressWords", "Alice Smith", {"invalid"}, false},
        SenderCase{"BareNameWithComma", "Doe, Jane", {"jane doe"}, true},
        SenderCase{"ByAddress", "Alice Smith <asmith@example.com>", {"asmith"}, true},
        SenderCase{"BareAddressByHost", "ZOE@EXAMPLE.COM", {"example"}, true},
        SenderCase{"AnyEntryMayMatch", "Alice Smith <a@x.org>", {"bob", "smith"}, true},
        SenderCase{"EveryWordOfTheEntryMustMatch", "Alice Smith", {"alice jones"}, false},
        SenderCase{"WordsOfOneEntryMatchNameAndAddress", "Alice <asmith@x.org>",
                   {"alice asmith"}, true},
        SenderCase{"AccentAndCaseBlind", "Zoë Ångström", {"ZOE ANGSTROM"}, true},
        SenderCase{"EncodedSenderIsDecoded", "=?UTF-8?Q?Ren=C3=A9e?= <r@x.fr>", {"renee"},
                   true},
        SenderCase{"EntryWithoutWordsMatchesNothing", "Alice Smith", {" ", ""}, false},
        SenderCase{"EmptySender", "", {"alice"}, false},
        SenderCase{"SenderWithoutAPerson", "@", {"alice"}, false}),
    rowName);

}  // namespace
}  // namespace mivora
