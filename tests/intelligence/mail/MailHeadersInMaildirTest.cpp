#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "NamedRows.h"
#include "core/intelligence/mail/MailIndex.h"
#include "core/model/IndexPolicy.h"
#include "core/model/mail/MailText.h"
#include "intelligence/mail/MailStoreFixture.h"

namespace mivora {
namespace {

using namespace mailtest;

struct HeaderCase {
  const char* name;
  std::string headers;  // the header block of a message file, without the blank line
  std::function<void(const MailMessage&)> check;
};

Date utcSeconds(long long seconds) { return Date(std::chrono::seconds(seconds)); }

void subjectIs(const MailMessage& message, const std::string& expected) {
  EXPECT_EQ(message.subject, expected);
}

// Each row is one real message file in ~/Maildir/cur, read back through the index.
class HeadersInMaildir : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeadersInMaildir, areReadAsTheMessageSays) {
  const TemporaryHome home;
  const fs::path maildir = makeMaildir(home.path() / "Maildir");
  writeFile(maildir / "cur" / "1700000000.1.host:2,S", GetParam().headers + "\n\nBody\n");
  const auto index = MailIndex::build(*platformDefault<FolderLister>(), {maildir.string()}, IndexPolicy::defaultPolicy());
  ASSERT_EQ(index->messages().size(), 1u);
  GetParam().check(index->messages().front());
}

INSTANTIATE_TEST_SUITE_P(
    MailHeaders, HeadersInMaildir,
    testing::Values(
        HeaderCase{"QEncodedLatin1", "From: a@x.org\nSubject: =?ISO-8859-1?Q?Caf=E9?=",
                   [](const MailMessage& m) { subjectIs(m, "Café"); }},
        HeaderCase{"BadQEscapeStaysLiteral", "From: a@x.org\nSubject: =?utf-8?Q?100=ZZ?=",
                   [](const MailMessage& m) { subjectIs(m, "100=ZZ"); }},
        HeaderCase{"UnderscoreIsASpace", "From: a@x.org\nSubject: =?utf-8?Q?q3_report?=",
                   [](const MailMessage& m) { subjectIs(m, "q3 report"); }},
        HeaderCase{"UnknownCharsetReadAsUtf8",
                   "From: a@x.org\nSubject: =?x-no-such-set?Q?na=C3=AFve?=",
                   [](const MailMessage& m) { subjectIs(m, "naïve"); }},
        HeaderCase{"BadBase64KeptAsWritten", "From: a@x.org\nSubject: =?utf-8?B?@@@?= x",
                   [](const MailMessage& m) { subjectIs(m, "=?utf-8?B?@@@?= x"); }},
        HeaderCase{"AdjacentEncodedWordsJoined",
                   "From: a@x.org\nSubject: =?utf-8?Q?Hel?=  =?utf-8?B?bG8=?= world",
                   [](const MailMessage& m) { subjectIs(m, "Hello world"); }},
        HeaderCase{"QuotedLastNameFirst", "From: \"Doe, Jane\" <jane@x.org>\nSubject: hi",
                   [](const MailMessage& m) {
                     EXPECT_EQ(m.from, (std::vector<MailPerson>{{"Jane Doe", "jane@x.org"}}));
                   }},
        HeaderCase{"FoldedSubjectWithCrLf",
                   "From: a@x.org\r\nSubject: one\r\n two\r\n\tthree\r\nTo: b@x.org",
                   [](const MailMessage& m) { subjectIs(m, "one two three"); }},
        HeaderCase{"FirstRepeatedHeaderWins",
                   "From: a@x.org\nSubject: first\nSubject: second\n more",
                   [](const MailMessage& m) { subjectIs(m, "first"); }},
        HeaderCase{"DateWithZoneComment",
                   "From: a@x.org\nDate: Tue, 1 Jul 2003 10:52:37 +0200 (CEST)",
                   [](const MailMessage& m) { EXPECT_EQ(m.date, utcSeconds(1057049557)); }},
        HeaderCase{"DateWithoutWeekday", "From: a@x.org\nDate: 5 Mar 2024 10:30:00 +0100",
                   [](const MailMessage& m) { EXPECT_EQ(m.date, utcSeconds(1709631000)); }},
        HeaderCase{"DateWithoutSeconds", "From: a@x.org\nDate: Tue, 5 Mar 2024 10:30 +0100",
                   [](const MailMessage& m) { EXPECT_EQ(m.date, utcSeconds(1709631000)); }},
        HeaderCase{"DateWithZoneName", "From: a@x.org\nDate: Tue, 05 Mar 2024 09:30:00 GMT",
                   [](const MailMessage& m) { EXPECT_EQ(m.date, utcSeconds(1709631000)); }},
        HeaderCase{"NoBlankLineAfterTheHeaders", "From: a@x.org\nSubject: only headers",
                   [](const MailMessage& m) { subjectIs(m, "only headers"); }},
        HeaderCase{"InvalidUtf8Replaced", "From: a@x.org\nSubject: caf\xE9 \xFF!",
                   [](const MailMessage& m) { subjectIs(m, "caf\uFFFD \uFFFD!"); }}),
    rowName);

TEST(MailHeaders, tokensFoldCaseAndAccentsAndCutAtPunctuation) {
  EXPECT_EQ(MailText::tokens("Über-Café d'été 2024"),
            (std::vector<std::string>{"uber", "cafe", "d", "ete", "2024"}));
}

TEST(MailHeaders, anUnreadableDateLeavesTheFileTime) {
  const TemporaryHome home;
  const fs::path maildir = makeMaildir(home.path() / "Maildir");
  const fs::path file = maildir / "new" / "1.host";
  writeFile(file, "From: a@x.org\nDate: the day before yesterday\n\nx\n", minutesAgo(90));
  const auto index = MailIndex::build(*platformDefault<FolderLister>(), {maildir.string()}, IndexPolicy::defaultPolicy());
  ASSERT_EQ(index->messages().size(), 1u);
  const auto fileTime = fs::file_time_type::clock::to_sys(fs::last_write_time(file));
  EXPECT_EQ(index->messages().front().date, std::chrono::time_point_cast<Date::duration>(fileTime));
}

}  // namespace
}  // namespace mivora
