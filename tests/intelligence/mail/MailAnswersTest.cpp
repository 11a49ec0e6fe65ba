#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/files/PreviewService.h"
#include "core/intelligence/mail/MailAnswers.h"
#include "core/intelligence/mail/MailIntelligence.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/runtime/Clock.h"
#include "files/PreviewTestSupport.h"
#include "intelligence/mail/MailStoreFixture.h"
#include "platform/Paths.h"
#include "platform/fake/FakeMailParts.h"
#include "platform/linux/GmimeMailParts.h"
#include "platform/linux/UserStorageFolderLister.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Wants = QueryPlan::Wants;

Date day(int n) { return Date{} + std::chrono::hours(24 * (19000 + n)); }

QueryPlan mailPlan(std::vector<std::string> people, Wants wants) {
  QueryPlan plan;
  plan.source = QueryPlan::Source::mail;
  plan.people = std::move(people);
  plan.wants = wants;
  return plan;
}

SearchIntent intentWith(std::vector<std::string> keywords) {
  SearchIntent::Arguments arguments;
  arguments.keywords = std::move(keywords);
  return SearchIntent(arguments);
}

SearchCandidate savedFile(const std::string& path) {
  SearchCandidate::Fields fields;
  fields.id = path;
  fields.type = SearchCandidateType::file;
  fields.title = fs::path(path).filename().string();
  fields.path = Url::fromFilePath(path);
  fields.metadata = {{"section", "Files"}, {"why", "name"}};
  return SearchCandidate(std::move(fields));
}

std::vector<double> scores(const std::vector<SearchCandidate>& rows) {
  std::vector<double> all;
  for (const SearchCandidate& row : rows) all.push_back(row.localScore());
  return all;
}

class MailAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mivora-mailanswers-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "rows");
    files_ = std::make_shared<MailRowFiles>(parts_, root_ / "rows");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A Maildir message from `from` with the named parts; the fake knows its parts by its bytes.
  MailMessage message(const std::string& name, std::vector<MailPerson> from, std::string subject,
                      std::optional<Date> date, std::vector<std::string> parts = {},
                      std::vector<MailPerson> to = {}) {
    const fs::path file = root_ / "Maildir/cur" / name;
    const std::string bytes = "Subject: " + name + "\n\n";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    std::vector<FakeMailParts::Part> named;
    for (const std::string& part : parts) named.push_back({part, "content of " + part});
    parts_->add(bytes, std::move(named));
    return MailMessage{.path = file.string(), .subject = std::move(subject), .from = std::move(from),
                       .to = std::move(to), .date = date};
  }

  MailIntelligence service() {
    MailIntelligence::Environment environment;
    environment.library = library_;
    environment.parts = parts_;
    environment.files = files_;
    environment.policy = [] { return IndexPolicy::defaultPolicy(); };
    return MailIntelligence(std::move(environment));
  }

  std::optional<MailAnswer> compose(const QueryPlan& plan, const SearchIntent& intent,
                                    const std::vector<MailMessage>& messages,
                                    const std::vector<SearchCandidate>& saved = {}) {
    const MailIndex index(messages);
    return MailAnswers::compose(plan, intent, index, saved, *parts_, *files_);
  }

  fs::path root_;
  std::shared_ptr<FakeMailParts> parts_ = std::make_shared<FakeMailParts>();
  std::shared_ptr<const MailRowFiles> files_;
  std::shared_ptr<MailLibrary> library_ = std::make_shared<MailLibrary>(platformDefault<FolderLister>());
};

const MailPerson kCarol{"Carol Jones", "carol@example.org"};
const MailPerson kAlice{"Alice Smith", "alice@example.org"};
const MailPerson kBob{"Bob", "bob@example.org"};

TEST_F(MailAnswersTest, twoHundredMessagesWithAPdfEachGiveTwelveFilesThenFourEmails) {
  std::vector<MailMessage> messages;
  for (int i = 0; i < 200; ++i) {
    messages.push_back(message("m" + std::to_string(i), {kCarol}, "Invoice " + std::to_string(i),
                               day(i), {"invoice-" + std::to_string(i) + ".pdf", "logo.png"}));
  }
  const auto answer = compose(mailPlan({"carol"}, Wants::pdf), intentWith({"pdf"}), messages);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->summary, "200 emails · Carol · 12 files");
  EXPECT_FALSE(answer->needsAccess);
  ASSERT_EQ(answer->candidates.size(), 16u);
  std::vector<double> expected;
  for (int i = 0; i < 12; ++i) expected.push_back(0.9 - 0.001 * i);
  for (int i = 0; i < 4; ++i) expected.push_back(0.7 - 0.001 * i);
  const std::vector<double> got = scores(answer->candidates);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
  // Newest first; only the first 60 messages were opened.
  EXPECT_EQ(parts_->listings(), 60);
  const SearchCandidate& first = answer->candidates.front();
  EXPECT_EQ(first.title(), "invoice-199.pdf");
  EXPECT_TRUE(first.id().starts_with("mailatt::" + (root_ / "rows").string()));
  EXPECT_EQ(first.metadataValue("section"), "Attachments · Carol");
  EXPECT_EQ(first.metadataValue("why"), "mail-attachment");
  EXPECT_EQ(first.metadataValue("sender"), "Carol Jones");
  EXPECT_TRUE(first.subtitle()->starts_with("Carol Jones · \u201CInvoice 199\u201D · "));
  std::ifstream written(first.path()->filePath());
  std::string content;
  std::getline(written, content);
  EXPECT_EQ(content, "content of invoice-199.pdf");
  const SearchCandidate& email = answer->candidates[12];
  EXPECT_EQ(email.title(), "Invoice 199");
  EXPECT_EQ(email.id(), "mail::" + (root_ / "Maildir/cur/m199").string());
  EXPECT_EQ(email.path()->filePath(), (root_ / "Maildir/cur/m199").string());
  EXPECT_EQ(email.metadataValue("section"), "Emails · Carol");
  EXPECT_EQ(email.metadataValue("isEmail"), "true");
  EXPECT_TRUE(email.subtitle()->starts_with("From Carol Jones · "));

  // Asked again, the same files answer.
  const auto again = compose(mailPlan({"carol"}, Wants::pdf), intentWith({"pdf"}), messages);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->candidates.front().id(), first.id());
}

TEST_F(MailAnswersTest, screenshotsComeFirstAndOtherKindsAreNotGathered) {
  const std::vector<MailMessage> messages = {
      message("new", {kBob}, "Photos", day(9), {"photo.png", "notes.txt"}),
      message("old", {kBob}, "", day(1), {"Screen Shot 2024-05-01 at 10.00.png"}),
  };
  const auto shots = compose(mailPlan({"bob"}, Wants::screenshot), intentWith({}), messages);
  ASSERT_TRUE(shots);
  ASSERT_GE(shots->candidates.size(), 2u);
  EXPECT_EQ(shots->candidates[0].title(), "Screen Shot 2024-05-01 at 10.00.png");
  EXPECT_EQ(shots->candidates[1].title(), "photo.png");
  EXPECT_EQ(shots->candidates[0].metadataValue("section"), "Screenshots · Bob");
  EXPECT_EQ(shots->summary, "2 emails · Bob · 2 files");
  const auto images = compose(mailPlan({"bob"}, Wants::image), intentWith({}), messages);
  ASSERT_TRUE(images);
  EXPECT_EQ(images->candidates[0].title(), "photo.png");
}

TEST_F(MailAnswersTest, rowsSayWhatIsMissing) {
  const std::vector<MailMessage> messages = {
      message("a", {}, "", std::nullopt, {"a.pdf"}, {kBob}),
  };
  const auto answer = compose(mailPlan({"bob"}, Wants::attachment), intentWith({}), messages);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->candidates.size(), 2u);
  EXPECT_EQ(answer->candidates[0].subtitle(), "Unknown sender");
  EXPECT_EQ(answer->candidates[1].title(), "(no subject)");
  EXPECT_EQ(answer->candidates[1].subtitle(), "To Bob");
  EXPECT_EQ(answer->summary, "1 email · Bob · 1 file");

  const std::vector<MailMessage> plain = {message("b", {kBob}, "Lunch", day(2))};
  const auto none = compose(mailPlan({"bob"}, Wants::attachment), intentWith({}), plain);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->summary, "1 email · Bob · no matching attachments");
  EXPECT_EQ(none->candidates.size(), 1u);
}

TEST_F(MailAnswersTest, subjectWordsAreFoldedAndPlannerWordsDropped) {
  const std::vector<MailMessage> messages = {
      message("a", {kAlice}, "Café plans", day(1)),
      message("b", {kAlice}, "Q3 Report final", day(2)),
  };
  const auto cafe = compose(mailPlan({}, Wants::email), intentWith({"Café"}), messages);
  ASSERT_TRUE(cafe);
  ASSERT_EQ(cafe->candidates.size(), 1u);
  EXPECT_EQ(cafe->candidates[0].title(), "Café plans");
  EXPECT_EQ(cafe->summary, "1 email · Mail");
  const auto report = compose(mailPlan({}, Wants::any), intentWith({"Report", "q3"}), messages);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->candidates[0].title(), "Q3 Report final");
  EXPECT_FALSE(compose(mailPlan({}, Wants::any), intentWith({"emails", "attachment"}), messages));
  EXPECT_FALSE(compose(mailPlan({}, Wants::any), intentWith({"swift"}), messages));
  EXPECT_FALSE(compose(mailPlan({}, Wants::any), intentWith({}), messages));
}

TEST_F(MailAnswersTest, fiveHundredAttachmentsAndSavedFilesOfTheSameName) {
  std::vector<std::string> many;
  for (int i = 0; i < 500; ++i) many.push_back("scan-" + std::to_string(1000 + i) + ".pdf");
  const std::vector<MailMessage> messages = {message("big", {kCarol}, "Scans", day(3), many)};
  const std::vector<SearchCandidate> saved = {savedFile("/d/scan-1000.pdf"), savedFile("/d/other.pdf"),
                                              savedFile("/d/photo.png")};
  const auto answer = compose(mailPlan({"carol"}, Wants::pdf), intentWith({}), messages, saved);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->candidates.size(), 14u);
  EXPECT_EQ(answer->candidates[0].title(), "scan-1000.pdf");  // by name, then part order
  EXPECT_EQ(answer->candidates[11].title(), "scan-1011.pdf");
  EXPECT_EQ(answer->candidates[12].title(), "other.pdf");
  EXPECT_EQ(answer->candidates[12].metadataValue("section"), "Attachments · Carol");
  EXPECT_EQ(answer->candidates[12].metadataValue("why"), "mail-attachment");
  EXPECT_EQ(answer->summary, "1 email · Carol · 12 files");
}

TEST_F(MailAnswersTest, anMboxMessageOpensAsItsWrittenCopy) {
  const fs::path mbox = root_ / "Sent";
  const std::string before(420, 'x');
  const std::string stretch = "From a@b Mon Jan  1 10:00:00 2024\nFrom: Alice\nSubject: Hello\n\nhi\n";
  std::ofstream(mbox, std::ios::binary) << before << stretch;
  const std::vector<MailMessage> messages = {
      MailMessage{.path = mbox.string(), .mboxOffset = 420, .mboxLength = stretch.size(),
                  .subject = "Hello / there", .from = {kAlice}, .date = day(1)}};
  const auto answer = compose(mailPlan({"alice"}, Wants::email), intentWith({}), messages);
  ASSERT_TRUE(answer);
  const SearchCandidate& row = answer->candidates.at(0);
  EXPECT_EQ(row.id(), "mail::" + mbox.string() + "#420");
  EXPECT_EQ(row.path()->lastPathComponent(), "Hello - there.eml");
  std::ifstream written(row.path()->filePath());
  std::string firstLine;
  std::getline(written, firstLine);
  EXPECT_EQ(firstLine, "From: Alice");
}

// mutt files a message with a photo into a real Maildir. The attachment's row opens the copy
// written under the rows folder; its preview tells the message the photo came from (sender,
// subject, the message's date) and neither that copy's place nor its dates.
TEST(MailAttachmentPreview, namesTheMessageItCameFromAndNotItsCopy) {
  const mailtest::TemporaryHome home;
  mailtest::makeMaildir(home.path() / "Maildir");
  const fs::path photo = home.path() / "site-photo.png";
  std::ofstream(photo, std::ios::binary) << "\x89PNG\r\n\x1a\n not a whole picture";
  if (!mailtest::muttFiles(home, "Signed contract", {photo})) {
    GTEST_SKIP() << "mutt is not installed";
  }
  UserStorageFolderLister lister;
  const auto index = MailIndex::build(lister, {(home.path() / "Maildir").string()},
                                      IndexPolicy::defaultPolicy());
  ASSERT_EQ(index->messages().size(), 1u);
  const fs::path copies = home.path() / "runtime/mail";
  fs::create_directories(copies);
  const auto parts = std::make_shared<GmimeMailParts>();
  const auto answer = MailAnswers::compose(mailPlan({"ben"}, Wants::image), intentWith({}), *index,
                                           {}, *parts, MailRowFiles(parts, copies));
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->candidates.empty());
  const SearchCandidate& row = answer->candidates.front();
  ASSERT_EQ(row.title(), "site-photo.png");
  ASSERT_TRUE(row.path()->filePath().starts_with(copies.string()));

  PreviewService::Services services = filestest::realPreviewServices();
  services.clock = std::make_shared<ManualClock>(*index->messages().front().date + std::chrono::days{2});
  services.dates = RelativeDateFormatter::make("en_US", "UTC");
  const PreviewContent preview = PreviewService::content(services, row, {}, IndexPolicy::defaultPolicy());

  EXPECT_EQ(preview.title, "site-photo.png");
  EXPECT_EQ(preview.path, std::nullopt);
  std::vector<PreviewFact> facts = preview.facts;
  std::erase_if(facts, [](const PreviewFact& fact) { return fact.label == "Size"; });
  EXPECT_EQ(facts, (std::vector<PreviewFact>{{"From", "Ben Okafor"},
                                             {"Subject", "Signed contract"},
                                             {"Sent", "2 days ago"}}));
}

// A message of a mailbox file opens as a copy written under the rows folder; its preview too
// names the message, never that copy's place or dates.
TEST(MailMessagePreview, anMboxMessageNamesTheMessageAndNotItsCopy) {
  const mailtest::TemporaryHome home;
  const fs::path mail = home.path() / "Mail";
  fs::create_directories(mail);
  if (!mailtest::muttFiles(home, "Signed contract", {}, mail / "sent")) {
    GTEST_SKIP() << "mutt is not installed";
  }
  UserStorageFolderLister lister;
  const auto index = MailIndex::build(lister, {mail.string()}, IndexPolicy::defaultPolicy());
  ASSERT_EQ(index->messages().size(), 1u);
  ASSERT_TRUE(index->messages().front().mboxOffset);
  const fs::path copies = home.path() / "runtime/mail";
  fs::create_directories(copies);
  const auto parts = std::make_shared<GmimeMailParts>();
  const auto answer = MailAnswers::compose(mailPlan({"ben"}, Wants::email), intentWith({}),
                                           *index, {}, *parts, MailRowFiles(parts, copies));
  ASSERT_TRUE(answer);
  const SearchCandidate& row = answer->candidates.at(0);
  ASSERT_EQ(row.title(), "Signed contract");
  ASSERT_TRUE(row.path()->filePath().starts_with(copies.string()));

  PreviewService::Services services = filestest::realPreviewServices();
  services.clock = std::make_shared<ManualClock>(*index->messages().front().date + std::chrono::days{2});
  services.dates = RelativeDateFormatter::make("en_US", "UTC");
  const PreviewContent preview = PreviewService::content(services, row, {}, IndexPolicy::defaultPolicy());

  EXPECT_EQ(preview.path, std::nullopt);
  std::vector<PreviewFact> facts = preview.facts;
  std::erase_if(facts, [](const PreviewFact& fact) { return fact.label == "Size"; });
  EXPECT_EQ(facts, (std::vector<PreviewFact>{{"From", "Ben Okafor"}, {"Sent", "2 days ago"}}));
}

TEST(MailAnswersLabel, namesThePeopleCapitalised) {
  EXPECT_EQ(MailAnswers::label(mailPlan({"anna  maria"}, Wants::any)), "Anna Maria");
  EXPECT_EQ(MailAnswers::label(mailPlan({"alice smith", "bob"}, Wants::any)), "Alice Smith, Bob");
  EXPECT_EQ(MailAnswers::label(mailPlan({"mcKay"}, Wants::any)), "McKay");
  EXPECT_EQ(MailAnswers::label(mailPlan({}, Wants::any)), "Mail");
}

TEST_F(MailAnswersTest, theServiceAnswersMailPlansOnly) {
  MailIntelligence mail = service();
  library_->install(std::make_shared<MailIndex>(std::vector<MailMessage>{
      message("a", {kAlice}, "Hi", day(1))}));
  for (auto source : {QueryPlan::Source::messages, QueryPlan::Source::files, QueryPlan::Source::code,
                      QueryPlan::Source::any}) {
    QueryPlan plan = mailPlan({"alice"}, Wants::any);
    plan.source = source;
    EXPECT_FALSE(mail.answer(plan, intentWith({}), {}));
  }
  EXPECT_TRUE(mail.answer(mailPlan({"alice"}, Wants::any), intentWith({}), {}));
}

TEST_F(MailAnswersTest, aProtectedStoreAnswersWithTheAccessRowLast) {
  MailIntelligence mail = service();
  EXPECT_FALSE(mail.answer(mailPlan({"carol"}, Wants::pdf), intentWith({}), {}));

  library_->install(nullptr, MailAccess{.state = MailAccess::State::needsFullDiskAccess,
                                        .refusedFolder = (paths::home() / "Maildir").string()});
  const auto alone = mail.answer(mailPlan({"carol"}, Wants::pdf), intentWith({}), {});
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->candidates.size(), 1u);
  const SearchCandidate& row = alone->candidates[0];
  EXPECT_EQ(row.id(), "toggle:allowFullDiskAccess");
  EXPECT_EQ(row.type(), SearchCandidateType::systemToggle);
  EXPECT_EQ(row.title(), "Allow Orvanta to search Mail");
  EXPECT_EQ(row.subtitle(), "Orvanta may not read the mail folder ~/Maildir. Give your user read "
                            "access to it.");
  EXPECT_EQ(row.metadataValue("systemToggle"), "allowFullDiskAccess");
  EXPECT_EQ(alone->summary,
            "Orvanta cannot read your mail folder. Give your user read access to it to search "
            "mail");
  EXPECT_TRUE(alone->needsAccess);

  const auto withSaved = mail.answer(
      mailPlan({"carol"}, Wants::pdf), intentWith({}),
      {savedFile("/d/a.pdf"), savedFile("/d/b.png"), savedFile("/d/c.pdf")});
  ASSERT_TRUE(withSaved);
  ASSERT_EQ(withSaved->candidates.size(), 3u);
  EXPECT_EQ(withSaved->candidates[0].title(), "a.pdf");
  EXPECT_EQ(withSaved->candidates[0].metadataValue("section"), "Saved from mail · Carol");
  EXPECT_EQ(withSaved->candidates[0].metadataValue("why"), "mail-attachment");
  EXPECT_EQ(withSaved->candidates[1].title(), "c.pdf");
  EXPECT_EQ(withSaved->candidates[2].id(), "toggle:allowFullDiskAccess");

  // Ready (or still building) without an index: saved files alone.
  library_->install(nullptr, MailAccess{.state = MailAccess::State::ready});
  const auto saving = mail.answer(mailPlan({"carol"}, Wants::pdf), intentWith({}),
                                  {savedFile("/d/a.pdf"), savedFile("/d/c.pdf")});
  ASSERT_TRUE(saving);
  EXPECT_FALSE(saving->needsAccess);
  EXPECT_EQ(saving->summary, "2 files saved from mail");
  const auto one = mail.answer(mailPlan({"carol"}, Wants::pdf), intentWith({}), {savedFile("/d/a.pdf")});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->summary, "1 file saved from mail");
}

}  // namespace
}  // namespace mivora
