// Cost of mail answers over a generated index of 150k message headers among 300 correspondents:
// "pdf from <person>", whose 500 messages are real Maildir files with a PDF each, answered with
// 12 attachments written anew each time (the written files are removed between calls); the
// people query alone; and "attachments from bob" where beside Bob's ordinary message lies a newer
// one whose To: holds 3 million addresses (about 24 MB).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "CallTimes.h"
#include "core/intelligence/mail/MailAnswers.h"
#include "platform/MailParts.h"

namespace {

using namespace mivora;
namespace fs = std::filesystem;

constexpr int kMessages = 150'000;
constexpr int kPeople = 300;
constexpr int kAnsweredPerson = 7;

// A temporary folder of the run, removed when the program ends.
struct BenchFolder {
  fs::path path;
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "mivora-mail-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

fs::path benchFolder() {
  static const BenchFolder folder;
  return folder.path;
}

// Four digits each, so no name begins another.
std::string personName(int person) { return "Name" + std::to_string(1000 + person) + " Surname"; }

// A message with a text body and a PDF of about 60 kB, as a mail program writes it.
std::string messageText(int number, const std::string& from) {
  std::string base64Line(76, 'A');
  std::string pdf;
  for (int line = 0; line < 800; ++line) pdf += base64Line + "\r\n";
  return "From: " + from + " <p@example.org>\r\nTo: me@example.org\r\nSubject: Report " +
         std::to_string(number) +
         "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--b\r\n"
         "Content-Type: application/pdf; name=\"report-" + std::to_string(number) +
         ".pdf\"\r\nContent-Disposition: attachment\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         pdf + "--b--\r\n";
}

const MailIndex& generatedIndex() {
  static const std::unique_ptr<MailIndex> index = [] {
    const fs::path maildir = benchFolder() / "Maildir/cur";
    fs::create_directories(maildir);
    std::vector<MailMessage> messages;
    messages.reserve(kMessages);
    const Date start = Date{} + std::chrono::hours(24 * 19000);
    for (int i = 0; i < kMessages; ++i) {
      const int person = i % kPeople;
      const fs::path file = maildir / (std::to_string(i) + ".host:2,S");
      if (person == kAnsweredPerson) std::ofstream(file, std::ios::binary) << messageText(i, personName(person));
      messages.push_back(MailMessage{
          .path = file.string(),
          .subject = "Report " + std::to_string(i),
          .from = {MailPerson{personName(person), "p" + std::to_string(person) + "@example.org"}},
          .to = {MailPerson{"Me Myself", "me@example.org"}},
          .date = start + std::chrono::minutes(i)});
    }
    return std::make_unique<MailIndex>(std::move(messages));
  }();
  return *index;
}

QueryPlan pdfPlan() {
  QueryPlan plan;
  plan.source = QueryPlan::Source::mail;
  plan.wants = QueryPlan::Wants::pdf;
  plan.people = {"name" + std::to_string(1000 + kAnsweredPerson)};
  return plan;
}

void BM_MailAnswerPdfFromPerson(benchmark::State& state) {
  const MailIndex& index = generatedIndex();
  const QueryPlan plan = pdfPlan();
  const SearchIntent intent{SearchIntent::Arguments{}};
  const std::shared_ptr<MailParts> parts = MailParts::shared();
  const MailRowFiles files(parts, benchFolder() / "rows");
  fs::create_directories(files.folder());
  bench::timeCalls(state, [&] {
    files.clear();
    const auto answer = MailAnswers::compose(plan, intent, index, {}, *parts, files);
    return answer ? answer->candidates.size() : 0;
  });
}
BENCHMARK(BM_MailAnswerPdfFromPerson)->Unit(benchmark::kMillisecond)->Iterations(40);

// Bob's ordinary message with its PDF, and a newer one of his whose To: holds 3 million
// addresses, eight to a folded line.
const MailIndex& grownIndex() {
  static const std::unique_ptr<MailIndex> index = [] {
    const fs::path maildir = benchFolder() / "Grown/cur";
    fs::create_directories(maildir);
    const MailPerson bob{"Bob Jones", "bob@example.org"};
    const Date start = Date{} + std::chrono::hours(24 * 19000);
    std::vector<MailMessage> messages;
    for (int i = 0; i < 2; ++i) {
      const fs::path file = maildir / (std::to_string(i) + ".host:2,S");
      std::string text = messageText(i, "Bob Jones");
      if (i == 1) {
        std::string to = "To: ";
        for (int address = 0; address < 3'000'000; ++address) {
          to += (address % 8 == 7) ? "b@x.io,\r\n " : "b@x.io, ";
        }
        text.replace(text.find("To: "), text.find("\r\n", text.find("To: ")) - text.find("To: "),
                     to + "me@example.org");
      }
      std::ofstream(file, std::ios::binary) << text;
      messages.push_back(MailMessage{.path = file.string(),
                                     .subject = "Report " + std::to_string(i),
                                     .from = {bob},
                                     .date = start + std::chrono::minutes(i)});
    }
    return std::make_unique<MailIndex>(std::move(messages));
  }();
  return *index;
}

void BM_MailAnswerBesideThreeMillionAddresses(benchmark::State& state) {
  const MailIndex& index = grownIndex();
  QueryPlan plan = pdfPlan();
  plan.wants = QueryPlan::Wants::attachment;
  plan.people = {"bob"};
  const SearchIntent intent{SearchIntent::Arguments{}};
  const std::shared_ptr<MailParts> parts = MailParts::shared();
  const MailRowFiles files(parts, benchFolder() / "grown-rows");
  fs::create_directories(files.folder());
  bench::timeCalls(state, [&] {
    files.clear();
    const auto answer = MailAnswers::compose(plan, intent, index, {}, *parts, files);
    return answer ? answer->candidates.size() : 0;
  });
}
BENCHMARK(BM_MailAnswerBesideThreeMillionAddresses)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MailPeopleQuery(benchmark::State& state) {
  const MailIndex& index = generatedIndex();
  const std::vector<std::string> people = {"name" + std::to_string(1000 + kAnsweredPerson)};
  bench::timeCalls(state, [&] { return index.messages(people, std::nullopt, {}).size(); });
}
BENCHMARK(BM_MailPeopleQuery)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
