#include <gtest/gtest.h>

#include <string>

#include "core/model/mail/MailHeaderParser.h"
#include "core/model/mail/MailText.h"

namespace mivora {
namespace {

TEST(MailHeaderParser, needsFromToOrSubject) {
  EXPECT_FALSE(parseMailHeaders("Date: Tue, 5 Mar 2024 10:30 +0100\n\nbody", "m"));
  EXPECT_FALSE(parseMailHeaders("Subject : spaced name\n\nbody", "m"));
  EXPECT_TRUE(parseMailHeaders("To:\n\n", "m"));
}

TEST(MailHeaderParser, binaryDataIsNoMessage) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) % 256));
  binary.replace(100, 9, "\nSubject ");  // no colon after it: still no header
  EXPECT_FALSE(parseMailHeaders(binary, "m"));
  EXPECT_FALSE(parseMailHeaders("", "m"));
}

TEST(MailHeaderParser, keepsThePathAndReadsEveryAddressList) {
  const auto message = parseMailHeaders(
      "From: Alice <alice@x.org>\nTo: bob@x.org, \"Doe, Jane\" <jane@x.org>\nCc: Carl <>\n"
      "Subject:  =?utf-8?Q?hi?=  \n\nbody",
      "/mail/cur/1");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->path, "/mail/cur/1");
  EXPECT_FALSE(message->mboxOffset);
  EXPECT_EQ(message->subject, "hi");
  EXPECT_EQ(message->participants(),
            (std::vector<MailPerson>{{"Alice", "alice@x.org"},
                                     {"", "bob@x.org"},
                                     {"Jane Doe", "jane@x.org"},
                                     {"Carl", ""}}));
  EXPECT_FALSE(message->date);
}

TEST(MailHeaderParser, tenThousandAddressesAreReadUpToTheWindow) {
  std::string to = "To: ";
  for (int i = 0; i < 10000; ++i) to += "person" + std::to_string(i) + "@example.org, ";
  const auto message = parseMailHeaders("From: a@x.org\n" + to + "\nSubject: many\n\nx", "m");
  ASSERT_TRUE(message);
  EXPECT_GT(message->to.size(), 1000u);
  EXPECT_LT(message->to.size(), 10000u);  // the rest lies past the header window
  EXPECT_EQ(message->to.front().email, "person0@example.org");
}

TEST(MailHeaderParser, crLfBlankLineWinsOverALaterLfPair) {
  const auto message =
      parseMailHeaders("From: a@x.org\r\n\r\nSubject: in the body\n\nmore", "m");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->subject, "");
}

TEST(MailDate, unreadableDatesGiveNothing) {
  EXPECT_FALSE(MailText::parseDate(""));
  EXPECT_FALSE(MailText::parseDate("yesterday"));
  EXPECT_FALSE(MailText::parseDate("Tue, 5 Mar 2024 10:30:00 +0100 trailing"));
  EXPECT_TRUE(MailText::parseDate("Tue 5 Mar 2024 10:30:00 +0100"));
}

TEST(MailDate, yearsTheClockCannotHoldGiveNothing) {
  EXPECT_FALSE(MailText::parseDate("Tue, 14 May 20214 0:00:00 +0200"));
  EXPECT_FALSE(MailText::parseDate("Sat, 1 Jan 1600 00:00:00 +0000"));
  EXPECT_TRUE(MailText::parseDate("Thu, 1 Jan 2260 00:00:00 +0000"));
}

}  // namespace
}  // namespace mivora
