#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/intelligence/mail/BoundedMimeBytes.h"
#include "intelligence/mail/MailStoreFixture.h"
#include "platform/linux/GmimeMailParts.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string bounded(std::string message) {
  BoundedMimeBytes::bound(message);
  return message;
}

// `count` short addresses, folded ten to a line as mail programs fold them.
std::string addresses(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    list += "u" + std::to_string(i) + "@x.org" + (i + 1 < count ? "," : "");
    list += (i % 10 == 9) ? "\n " : " ";
  }
  return list;
}

std::string part(const std::string& name, const std::string& content,
                 const std::string& extraFields = "") {
  return "Content-Type: application/pdf; name=\"" + name + "\"\n" + extraFields +
         "Content-Disposition: attachment; filename=\"" + name + "\"\n\n" + content + "\n";
}

// A message from Ben with the given parts after a text part, inside `boundary`.
std::string multipartMessage(const std::string& headers, const std::vector<std::string>& parts,
                             const std::string& boundary = "b1") {
  std::string message = "From: Ben Okafor <ben@example.org>\n" + headers +
                        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"" +
                        boundary + "\"\n\n--" + boundary + "\nContent-Type: text/plain\n\nhello\n";
  for (const std::string& each : parts) message += "--" + boundary + "\n" + each;
  return message + "--" + boundary + "--\n";
}

struct ReadParts {
  std::vector<MailAttachmentPart> parts;
  std::vector<std::optional<std::string>> contents;
  bool operator==(const ReadParts&) const = default;
};

ReadParts readParts(GmimeMailParts& library, const std::string& message) {
  ReadParts read{library.attachments(message), {}};
  for (const MailAttachmentPart& each : read.parts) {
    read.contents.push_back(library.partContent(message, each.part));
  }
  return read;
}

// What mutt writes, attachments and an encoded subject included, reaches the MIME library as
// it is, byte for byte.
TEST(BoundedMimeBytes, mailAsAMailProgramWritesItIsLeftAsItIs) {
  const mailtest::TemporaryHome home;
  mailtest::makeMaildir(home.path() / "Maildir");
  const fs::path pdf = home.path() / "report.pdf";
  const fs::path photo = home.path() / "site photo.png";
  std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n" << std::string(3000, 'x');
  std::ofstream(photo, std::ios::binary) << "\x89PNG\r\n\x1a\n not a whole picture";
  if (!mailtest::muttFiles(home, "Über den Café-Bericht", {pdf, photo})) {
    GTEST_SKIP() << "mutt is not installed";
  }
  std::vector<fs::path> written;
  for (const char* folder : {"cur", "new"}) {
    for (const auto& entry : fs::directory_iterator(home.path() / "Maildir" / folder)) {
      written.push_back(entry.path());
    }
  }
  ASSERT_EQ(written.size(), 1u);
  const std::string message = fileText(written.front());
  std::string copy = message;
  const BoundedMimeBytes::Outcome outcome = BoundedMimeBytes::bound(copy);
  EXPECT_EQ(copy, message);
  EXPECT_EQ(outcome.parts, 3u);
  EXPECT_EQ(outcome.cut, "");
}

// Bytes that end inside the headers, on a field without its line break, are kept as they are
// (the last line's empty break was once copied from nowhere, which the sanitizers stop on).
TEST(BoundedMimeBytes, headersEndingWithoutALineBreakAreLeftAsTheyAre) {
  for (const std::string message :
       {"Subject: hello", "From: ben@example.org\nSubject: hi", "Content-Type: text/plain",
        "Subject: hello\r\n\r\nbody"}) {
    EXPECT_EQ(bounded(message), message);
  }
}

// Header blocks grown past what any sender writes are held to a few kilobytes, and the MIME
// library still finds the same parts, with the same numbers, names and content.
TEST(BoundedMimeBytes, grownHeadersShrinkAndThePartsStayTheSame) {
  const std::string pdf = part("minutes.pdf", "JVBERi0xLjQK");
  const std::string inner = "From: Carol <carol@example.org>\nTo: " + addresses(20000) +
                            "\nSubject: inner\n\nforwarded\n";
  struct Case {
    const char* name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"twenty thousand addresses in To and Cc",
       multipartMessage("To: " + addresses(20000) + "\nCc: " + addresses(20000) + "\n", {pdf})},
      {"a subject of a megabyte on one line",
       multipartMessage("Subject: " + std::string(1 << 20, 'w') + "\n", {pdf})},
      {"ten thousand trace fields",
       multipartMessage([] {
         std::string trace;
         for (int i = 0; i < 10000; ++i) trace += "Received: from host" + std::to_string(i) + "\n";
         return trace;
       }(), {pdf})},
      {"lines that are no fields among the fields",
       multipartMessage("not a field\nTo: ana@example.org\n" + std::string(1000, '!') + "\n",
                        {part("a.pdf", "QQ==", "bad line in a part\n")})},
      {"a part naming its type twice and a long field of its own",
       multipartMessage("", {part("b.pdf", "Qg==",
                                  "Content-Type: text/plain\nX-Long: " +
                                      std::string(1 << 20, 'l') + "\n")})},
      {"an attached message with twenty thousand addresses",
       multipartMessage("", {"Content-Type: message/rfc822\n\n" + inner, pdf})},
      {"a boundary written the RFC 2231 way",
       "Content-Type: multipart/mixed; boundary*=utf-8''b%31\n\n--b1\n" + pdf + "--b1--\n"},
      {"a part ending at the next boundary", multipartMessage("", {"Content-Type: text/plain\n", pdf})},
  };
  GmimeMailParts library;
  for (const Case& each : cases) {
    const std::string shrunk = bounded(each.message);
    EXPECT_LT(shrunk.size(), 200u * 1024) << each.name;
    const ReadParts before = readParts(library, each.message);
    EXPECT_FALSE(before.parts.empty()) << each.name;
    EXPECT_EQ(readParts(library, shrunk), before) << each.name;
  }
}

// Parts past the caps are left out (and the outcome says why); those before keep their
// numbers and names.
TEST(BoundedMimeBytes, partsPastTheCapsAreLeftOut) {
  std::vector<std::string> many;
  for (int i = 0; i < 2000; ++i) many.push_back(part("p" + std::to_string(i) + ".pdf", "QQ=="));
  const std::string manyParts = multipartMessage("", many);

  std::string nested = "Content-Type: multipart/mixed; boundary=\"n0\"\n\n";
  for (int level = 1; level < 40; ++level) {
    nested += "--n" + std::to_string(level - 1) + "\nContent-Type: multipart/mixed; boundary=\"n" +
              std::to_string(level) + "\"\n\n" + "--n" + std::to_string(level) + "\n" +
              part("at" + std::to_string(level) + ".pdf", "QQ==");
  }
  struct Case {
    const char* name;
    std::string message;
    std::size_t partsKept;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"two thousand attachments", manyParts, BoundedMimeBytes::kMaxParts - 1, "more than 512 parts"},
      {"multiparts forty deep", nested, BoundedMimeBytes::kMaxNesting - 1,
       "multiparts nested more than 32 deep"},
      {"two boundaries, of which the library takes the last",
       "Content-Type: multipart/mixed; boundary=a; boundary=b\n\n--b\n" + part("x.pdf", "QQ==") +
           "--b--\n",
       0, "a multipart whose boundary is written oddly"},
  };
  GmimeMailParts library;
  for (const Case& each : cases) {
    std::string shrunk = each.message;
    const BoundedMimeBytes::Outcome outcome = BoundedMimeBytes::bound(shrunk);
    EXPECT_EQ(outcome.cut, each.why) << each.name;
    const std::vector<MailAttachmentPart> all = library.attachments(each.message);
    const std::vector<MailAttachmentPart> kept = library.attachments(shrunk);
    ASSERT_EQ(kept.size(), each.partsKept) << each.name;
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin())) << each.name;
  }
}

}  // namespace
}  // namespace mivora
