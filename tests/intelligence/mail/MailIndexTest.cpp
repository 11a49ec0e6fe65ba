#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "core/intelligence/mail/MailIndex.h"
#include "core/intelligence/mail/MailMessageBytes.h"
#include "core/model/IndexPolicy.h"
#include "intelligence/mail/MailStoreFixture.h"

namespace mivora {
namespace {

using namespace mailtest;

std::vector<std::string> subjects(const std::vector<MailMessage>& messages) {
  std::vector<std::string> result;
  for (const MailMessage& message : messages) result.push_back(message.subject);
  return result;
}

std::vector<std::string> sortedSubjects(const std::vector<MailMessage>& messages) {
  std::vector<std::string> result = subjects(messages);
  std::ranges::sort(result);
  return result;
}

std::shared_ptr<const MailIndex> build(const std::vector<std::string>& roots,
                                       std::size_t maxMessages = MailIndex::kDefaultMaxMessages) {
  UserStorageFolderLister lister;
  return MailIndex::build(lister, roots, IndexPolicy::defaultPolicy(), maxMessages);
}

MailMessage made(std::string subject, std::vector<MailPerson> from, std::vector<MailPerson> cc,
                 int minutes) {
  MailMessage message;
  message.path = "/m/" + subject;
  message.subject = std::move(subject);
  message.from = std::move(from);
  message.cc = std::move(cc);
  message.date = Date(std::chrono::minutes(minutes));
  return message;
}

TEST(MailIndexBuild, readsCurAndNewOfEveryMaildirFolderButNeverTmp) {
  const TemporaryHome home;
  const fs::path maildir = makeMaildir(home.path() / "Maildir");
  writeFile(maildir / "cur/1:2,S", message("a@x.org", "seen"));
  writeFile(maildir / "new/2", message("a@x.org", "unseen"));
  writeFile(maildir / "tmp/3", message("a@x.org", "being delivered"));
  writeFile(maildir / "dovecot-uidlist", "3 V1 N4\n");
  writeFile(makeMaildir(maildir / ".Sent") / "cur/4:2,S", message("a@x.org", "sent"));
  writeFile(makeMaildir(maildir / ".Archive.2023") / "cur/5", message("a@x.org", "archived"));
  const fs::path elsewhere = makeMaildir(home.path() / "elsewhere");
  writeFile(elsewhere / "cur/6", message("a@x.org", "behind a link"));
  fs::create_directory_symlink(elsewhere, maildir / ".Linked");
  fs::create_symlink(maildir / "cur/1:2,S", maildir / "new/link-to-a-message");

  EXPECT_EQ(sortedSubjects(build({maildir.string()})->messages()),
            (std::vector<std::string>{"archived", "seen", "sent", "unseen"}));
}

TEST(MailIndexBuild, anUnreadableFolderIsSkippedAndTheRestRead) {
  const TemporaryHome home;
  const fs::path maildir = makeMaildir(home.path() / "Maildir");
  writeFile(maildir / "cur/1", message("a@x.org", "kept"));
  writeFile(makeMaildir(maildir / ".Private") / "cur/2", message("a@x.org", "refused"));
  RefusingFolderLister lister(std::set<std::string>{home / "Maildir/.Private"});
  EXPECT_EQ(subjects(MailIndex::build(lister, {maildir.string()}, IndexPolicy::defaultPolicy())
                         ->messages()),
            std::vector<std::string>{"kept"});
}

TEST(MailIndexBuild, foldersThePolicyExcludesAreNotWalked) {
  const TemporaryHome home;
  const fs::path maildir = makeMaildir(home.path() / "Maildir");
  writeFile(maildir / "cur/1", message("a@x.org", "kept"));
  writeFile(makeMaildir(maildir / ".Secret") / "cur/2", message("a@x.org", "private"));
  const IndexPolicy policy({home / "Maildir/.Secret"}, {}, {});
  UserStorageFolderLister lister;
  EXPECT_EQ(subjects(MailIndex::build(lister, {maildir.string()}, policy)->messages()),
            std::vector<std::string>{"kept"});
}

TEST(MailIndexBuild, notMessagesAreSkipped) {
  const TemporaryHome home;
  const fs::path maildir = makeMaildir(home.path() / "Maildir");
  writeFile(maildir / "cur/binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  writeFile(maildir / "cur/empty", "");
  writeFile(maildir / "cur/real", message("a@x.org", "real"));
  EXPECT_EQ(subjects(build({maildir.string()})->messages()), std::vector<std::string>{"real"});
}

// Thunderbird's layout: mbox files without extension beside their ".msf" summaries.
TEST(MailIndexBuild, readsEveryMessageOfAnMboxLaterOnesNewer) {
  const TemporaryHome home;
  const fs::path folder = home.path() / ".thunderbird/p/Mail/Local Folders";
  const std::string first = "From alice@x.org Mon Mar  4 10:00:00 2024\n" +
                            message("Alice Smith <alice@x.org>", "first") +
                            ">From the start, said the body\nFrom the kitchen: soup.\n\n";
  const std::string second = "From bob@x.org Tue Mar  5 10:00:00 2024\n" +
                             message("Bob Jones <bob@x.org>", "second",
                                     "Date: Tue, 5 Mar 2024 10:00:00 +0000\n");
  const std::string third = "From carol@x.org Wed Mar  6 10:00:00 2024\n"
                            "From: Carol <carol@x.org>\nSubject: cut off\n\nThe body stops he";
  writeFile(folder / "Inbox", first + second + third, minutesAgo(5));
  writeFile(folder / "Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
  writeFile(folder / "Notes", "Not an mbox\nFrom here on\n");

  const auto index = build({(home.path() / ".thunderbird/p/Mail").string()});
  // Without a Date header a message takes the file's time; of those, the later one is newer.
  ASSERT_EQ(subjects(index->messages()),
            (std::vector<std::string>{"cut off", "first", "second"}));
  const MailMessage& cutOff = index->messages()[0];
  const MailMessage& firstMessage = index->messages()[1];
  EXPECT_EQ(firstMessage.mboxOffset, 0u);
  EXPECT_EQ(firstMessage.mboxLength, first.size());
  EXPECT_EQ(cutOff.mboxOffset, first.size() + second.size());
  EXPECT_EQ(cutOff.location(), (folder / "Inbox").string() + "#" +
                                   std::to_string(first.size() + second.size()));
  EXPECT_EQ(index->messages()[2].date, Date(std::chrono::seconds(1709632800)));

  const auto bytes = mailMessageBytes(firstMessage);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->starts_with("From: Alice Smith"));
  EXPECT_NE(bytes->find("\nFrom the start, said the body\n"), std::string::npos);
  EXPECT_EQ(mailMessageBytes(cutOff).value_or(""),
            "From: Carol <carol@x.org>\nSubject: cut off\n\nThe body stops he");
}

TEST(MailIndexBuild, keepsTheMostRecentlyModifiedFilesWhateverTheirHeadersSay) {
  const TemporaryHome home;
  const fs::path maildir = makeMaildir(home.path() / "Maildir");
  for (int i = 1; i <= 5; ++i) {
    // The oldest files carry the latest Date headers.
    writeFile(maildir / "cur" / std::to_string(i),
              message("a@x.org", "m" + std::to_string(i),
                      "Date: Tue, " + std::to_string(i + 10) + " Mar 2024 10:00:00 +0000\n"),
              minutesAgo(60 - i));
  }
  EXPECT_EQ(sortedSubjects(build({maildir.string()}, 3)->messages()),
            (std::vector<std::string>{"m3", "m4", "m5"}));
  EXPECT_TRUE(build({maildir.string()}, 0)->messages().empty());
  EXPECT_TRUE(build({})->messages().empty());
}

// Found by fuzzing: a Date header in the year 20214 overflowed the clock while it was read.
TEST(MailIndexBuild, aMessageDatedBeyondTheClockTakesItsFilesTime) {
  const TemporaryHome home;
  const fs::path maildir = makeMaildir(home.path() / "Maildir");
  const std::string bytes =
      "From: Anna =?utf-8?q?M=C3=BCller?= <anna@example.com>\nTo: bob@example.org, \"Carl, "
      "Jr.\" <carl@example.net>\nSubject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\nDate: Tue, 14 May 20214 "
      "0:00:00 +0200\nContenb@example.org, \"Carl, Jr.\" <carl@example.net>\nSubject: "
      "=?utf-8?q?Gr=C3=BC=C3=9Fe?=\nDate: Tue, 14 May 2024 10:00:00 +0200\nContent-T; "
      "charset=\"utf-8\"\nContent-Transf\xedr-Encoding: 7bit\nMIME-Version: 1.0\n\nSee the "
      "figures below.\n\nFrom here on it is the bot-T; charset=\"utf-8\"\nContent-Transf\xedr-"
      "Encoding: 7bit\nMIME-Version: 1.0\n\nSee the figures below.\n\nFrom here on it is the "
      "body.\n";
  writeFile(maildir / "cur/1715682600.M1P1.host:2,S", bytes, minutesAgo(5));
  const auto messages = build({maildir.string()})->messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].subject, "Grüße");
  ASSERT_TRUE(messages[0].date);
  EXPECT_LT(std::chrono::abs(*messages[0].date - std::chrono::system_clock::now()),
            std::chrono::hours(1));
}

TEST(MailIndexBuild, aCancelledWalkGivesAnEmptyIndex) {
  const TemporaryHome home;
  const fs::path maildir = makeMaildir(home.path() / "Maildir");
  writeFile(maildir / "cur/1", message("a@x.org", "one"));
  UserStorageFolderLister lister;
  const auto index = MailIndex::build(lister, {maildir.string()}, IndexPolicy::defaultPolicy(), 10,
                                      [] { return true; });
  EXPECT_TRUE(index->messages().empty());
}

TEST(MailIndex, keepsMessagesNewestFirstAndEqualDatesInGivenOrder) {
  const MailIndex index({made("old", {}, {}, 1), made("new a", {}, {}, 5),
                         made("new b", {}, {}, 5)});
  EXPECT_EQ(subjects(index.messages()), (std::vector<std::string>{"new a", "new b", "old"}));
}

TEST(MailIndex, knownPeopleAreNamesOfTwoWordsOrMoreMostFrequentFirst) {
  const MailPerson jane{"Jane Doe", "jane@x.org"};
  const MailIndex index({made("1", {jane}, {{"jane doe", "j@x.org"}, {"Cher", "c@x.org"}}, 1),
                         made("2", {jane}, {{"", "nobody@x.org"}}, 2),
                         made("3", {{"Anna Maria Lopez", "am@x.org"}}, {}, 3)});
  EXPECT_EQ(index.knownPeople(),
            (std::vector<std::string>{"Jane Doe", "Anna Maria Lopez", "jane doe"}));
}

TEST(MailIndex, findsMessagesByPeopleRangeAndFoldedSubjectWords) {
  const MailPerson jane{"Jane Doe", "jane@x.org"};
  const MailPerson bob{"Bob Jones", "bob@y.org"};
  const MailIndex index({made("Q3 Report final", {bob}, {jane}, 10),
                         made("Café résumé", {{"Müller", "m@z.de"}}, {}, 20),
                         made("Lunch", {bob}, {}, 30)});
  const auto find = [&index](std::vector<std::string> people, std::vector<std::string> words,
                             std::optional<DateInterval> range = {}) {
    return subjects(index.messages(people, range, words));
  };
  EXPECT_EQ(find({"Jane"}, {}), std::vector<std::string>{"Q3 Report final"});
  EXPECT_EQ(find({"jane", "müller"}, {}),
            (std::vector<std::string>{"Café résumé", "Q3 Report final"}));
  EXPECT_EQ(find({}, {"q3", "rep"}), std::vector<std::string>{"Q3 Report final"});
  EXPECT_EQ(find({}, {"Report"}), std::vector<std::string>{"Q3 Report final"});
  EXPECT_EQ(find({}, {"Café"}), std::vector<std::string>{"Café résumé"});
  EXPECT_EQ(find({}, {"RESUME"}), std::vector<std::string>{"Café résumé"});
  EXPECT_EQ(find({}, {"port"}), std::vector<std::string>{});
  EXPECT_EQ(find({"bob"}, {}, DateInterval{Date(std::chrono::minutes(25)),
                                           Date(std::chrono::minutes(30))}),
            std::vector<std::string>{"Lunch"});
  EXPECT_EQ(find({"nobody"}, {}), std::vector<std::string>{});
}

}  // namespace
}  // namespace mivora
