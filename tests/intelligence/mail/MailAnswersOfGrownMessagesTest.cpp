#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/intelligence/mail/BoundedMimeBytes.h"
#include "core/intelligence/mail/MailAnswers.h"
#include "core/model/IndexPolicy.h"
#include "intelligence/mail/MailStoreFixture.h"
#include "platform/linux/GmimeMailParts.h"
#include "platform/linux/UserStorageFolderLister.h"
#include "runtime/FailureLines.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Wants = QueryPlan::Wants;

// The real MIME library, counting what it is handed: the largest message and the most parts
// one listing gave.
class CountingMailParts final : public MailParts {
 public:
  std::vector<MailAttachmentPart> attachments(std::string_view message) override {
    std::vector<MailAttachmentPart> found = real_.attachments(message);
    std::lock_guard lock(mutex_);
    largestMessage_ = std::max(largestMessage_, message.size());
    mostParts_ = std::max(mostParts_, found.size());
    return found;
  }
  std::optional<std::string> partContent(std::string_view message, int part) override {
    {
      std::lock_guard lock(mutex_);
      largestMessage_ = std::max(largestMessage_, message.size());
    }
    return real_.partContent(message, part);
  }
  std::size_t largestMessage() const {
    std::lock_guard lock(mutex_);
    return largestMessage_;
  }
  std::size_t mostParts() const {
    std::lock_guard lock(mutex_);
    return mostParts_;
  }

 private:
  GmimeMailParts real_;
  mutable std::mutex mutex_;
  std::size_t largestMessage_ = 0;  // guarded by mutex_
  std::size_t mostParts_ = 0;       // guarded by mutex_
};

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The message files of the Maildir.
std::vector<fs::path> messageFiles(const fs::path& maildir) {
  std::vector<fs::path> files;
  for (const char* folder : {"cur", "new"}) {
    for (const auto& entry : fs::directory_iterator(maildir / folder)) files.push_back(entry.path());
  }
  return files;
}

// The message with the line beginning `field` replaced by `replacement`.
std::string withField(const std::string& message, const std::string& field,
                      const std::string& replacement) {
  const std::size_t start = message.find("\n" + field) + 1;
  const std::size_t end = message.find('\n', start);
  return message.substr(0, start) + replacement + message.substr(end);
}

std::string manyAttachments(int count) {
  std::string message =
      "From: Ben Okafor <ben@example.org>\nTo: ana@example.org\nSubject: Scans\n"
      "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"s\"\n\n";
  for (int i = 0; i < count; ++i) {
    message += "--s\nContent-Disposition: attachment; filename=\"scan.txt\"\n\nx\n";
  }
  return message + "--s--\n";
}

QueryPlan mailPlan(Wants wants) {
  QueryPlan plan;
  plan.source = QueryPlan::Source::mail;
  plan.people = {"ben"};
  plan.wants = wants;
  return plan;
}

std::vector<std::string> titles(const MailAnswer& answer) {
  std::vector<std::string> all;
  for (const SearchCandidate& row : answer.candidates) all.push_back(row.title());
  return all;
}

// Beside an ordinary message that mutt filed with report.pdf lies a message grown past what
// any sender writes: its header block, or its number of parts. Each is handed to the MIME
// library held to a bounded size, its parts to a bounded number, and the ordinary message's
// PDF, as the grown one's own, stays in the answer.
TEST(MailAnswersOfGrownMessages, theOrdinaryAttachmentStaysAndTheMimeLibraryGetsLittle) {
  const mailtest::TemporaryHome home;
  const fs::path maildir = mailtest::makeMaildir(home.path() / "Maildir");
  const fs::path report = home.path() / "report.pdf";
  const fs::path minutes = home.path() / "minutes.pdf";
  std::ofstream(report, std::ios::binary) << "%PDF-1.4\nQ3 numbers\n";
  std::ofstream(minutes, std::ios::binary) << "%PDF-1.4\nminutes\n";
  if (!mailtest::muttFiles(home, "Q3 report", {report})) GTEST_SKIP() << "mutt is not installed";
  const std::vector<fs::path> ordinary = messageFiles(maildir);
  ASSERT_EQ(ordinary.size(), 1u);
  ASSERT_TRUE(mailtest::muttFiles(home, "Minutes", {minutes}));
  fs::path grown;
  for (const fs::path& file : messageFiles(maildir)) {
    if (file != ordinary.front()) grown = file;
  }
  const std::string minutesMessage = fileText(grown);

  std::string twoMillionAddresses = "To: ";
  for (int i = 0; i < 2'000'000; ++i) twoMillionAddresses += (i % 8 == 7) ? "b@x.io,\n " : "b@x.io, ";
  twoMillionAddresses += "ana@example.org";
  struct Case {
    const char* name;
    std::string message;
    Wants wants;
    std::vector<std::string> attachments;
    std::size_t failureLines;
  };
  const std::vector<Case> cases = {
      {"two million addresses in To", withField(minutesMessage, "To:", twoMillionAddresses),
       Wants::attachment, {"minutes.pdf", "report.pdf"}, 0},
      {"a subject of 16 MB",
       withField(minutesMessage, "Subject:", "Subject: " + std::string(16 << 20, 'm')),
       Wants::attachment, {"minutes.pdf", "report.pdf"}, 0},
      {"a hundred thousand attachments", manyAttachments(100'000), Wants::pdf, {"report.pdf"}, 1},
  };
  for (const Case& each : cases) {
    mailtest::writeFile(grown, each.message);
    UserStorageFolderLister lister;
    const auto index = MailIndex::build(lister, {maildir.string()}, IndexPolicy::defaultPolicy());
    ASSERT_EQ(index->messages().size(), 2u) << each.name;
    const auto parts = std::make_shared<CountingMailParts>();
    const fs::path rows = home.path() / "rows" / each.name;
    fs::create_directories(rows);
    const testenv::FailureLines failures;
    for (int time = 0; time < 2; ++time) {  // asked twice, it says a cut once
      const auto answer = MailAnswers::compose(mailPlan(each.wants),
                                               SearchIntent(SearchIntent::Arguments{}), *index,
                                               {}, *parts, MailRowFiles(parts, rows));
      ASSERT_TRUE(answer) << each.name;
      std::vector<std::string> shown = titles(*answer);
      shown.resize(each.attachments.size());
      std::ranges::sort(shown);
      EXPECT_EQ(shown, each.attachments) << each.name;
      for (const SearchCandidate& row : answer->candidates) {
        if (row.title() == "report.pdf") {
          EXPECT_EQ(fileText(row.path()->filePath()), fileText(report)) << each.name;
        }
      }
    }
    EXPECT_LT(parts->largestMessage(), 256u * 1024) << each.name;
    EXPECT_LE(parts->mostParts(), BoundedMimeBytes::kMaxParts) << each.name;
    EXPECT_EQ(failures.lines().size(), each.failureLines) << each.name;
  }
}

}  // namespace
}  // namespace mivora
