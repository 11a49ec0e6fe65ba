#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/intelligence/mail/AttachmentName.h"
#include "core/intelligence/mail/MailRowFiles.h"
#include "platform/ScopedEnvironment.h"
#include "platform/linux/GmimeMailParts.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

TEST(AttachmentName, keepsOnlyASafeLastComponent) {
  const std::string longStem(300, 'a');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\bob\\q3.xlsx", "q3.xlsx"},
      {std::string("a\0b\x01\x1f\x7f.txt", 10), "ab.txt"},
      {"..", "attachment"},
      {".", "attachment"},
      {"", "attachment"},
      {"dir/", "attachment"},
      {"Résumé d'été.pdf", "Résumé d'été.pdf"},
      {longStem + ".pdf", std::string(251, 'a') + ".pdf"},
  };
  for (const auto& [name, mended] : cases) EXPECT_EQ(AttachmentName::mended(name), mended) << name;
  // A cut never splits a character.
  const std::string cut = AttachmentName::mended(std::string(200, 'a') + std::string(40, '\0') +
                                                 std::string(60, 'x') + "é");
  EXPECT_LE(cut.size(), AttachmentName::kMaxBytes);
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A message with a text body and three named parts: an RFC 2231 name, an RFC 2047 name in
// Content-Type, and broken base64 named like a path outside the folder.
const char* const kMessage =
    "From: Alice Smith <alice@example.org>\r\n"
    "To: bob@example.org\r\n"
    "Subject: parts\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "hello\r\n"
    "--b1\r\n"
    "Content-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename*=UTF-8''R%C3%A9sum%C3%A9.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQK\r\n"
    "--b1\r\n"
    "Content-Type: image/png; name=\"=?UTF-8?Q?caf=C3=A9.png?=\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "iVBORw0K\r\n"
    "--b1\r\n"
    "Content-Type: application/octet-stream\r\n"
    "Content-Disposition: attachment; filename=\"../../.bashrc\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "ZWNobyBoaQ==\r\n"
    "!!!!\r\n"
    "--b1--\r\n";

class MailRowFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mivora-rowfiles-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  std::shared_ptr<GmimeMailParts> parts_ = std::make_shared<GmimeMailParts>();
};

TEST_F(MailRowFilesTest, namedPartsAreDecodedAndWrittenPrivately) {
  const std::vector<MailAttachmentPart> found = parts_->attachments(kMessage);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], (MailAttachmentPart{"Résumé.pdf", 2}));
  EXPECT_EQ(found[1], (MailAttachmentPart{"café.png", 3}));
  EXPECT_EQ(found[2], (MailAttachmentPart{"../../.bashrc", 4}));
  EXPECT_TRUE(parts_->attachments("not a message at all").empty());
  EXPECT_FALSE(parts_->partContent(kMessage, 99));

  const fs::path file = root_ / "Maildir/cur/1.host:2,S";
  writeFile(file, kMessage);
  const MailMessage message{.path = file.string(), .subject = "parts"};
  platformtest::ScopedEnvironment runtime("XDG_RUNTIME_DIR", (root_ / "run").c_str());
  fs::create_directories(root_ / "run");
  const fs::path folder = MailRowFiles::defaultFolder();
  EXPECT_EQ(folder, root_ / "run/mivora/mail");
  const MailRowFiles files(parts_, folder);

  const auto pdf = files.attachment(message, found[0]);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->filename(), "Résumé.pdf");
  EXPECT_EQ(pdf->parent_path().parent_path(), folder);
  EXPECT_EQ(pdf->parent_path().filename().string().size(), 16u);
  EXPECT_EQ(fileText(*pdf), "%PDF-1.4\n");
  for (const fs::path& made : {*pdf, pdf->parent_path(), folder}) {
    struct stat status {};
    ASSERT_EQ(::stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, made == *pdf ? 0600u : 0700u) << made;
  }

  // Broken base64 is written as far as it decodes; the name stays inside the folder.
  const auto bashrc = files.attachment(message, found[2]);
  ASSERT_TRUE(bashrc);
  EXPECT_EQ(bashrc->filename(), "bashrc");
  EXPECT_EQ(bashrc->parent_path().parent_path(), folder);
  EXPECT_EQ(fileText(*bashrc).substr(0, 7), "echo hi");

  // Asked again, the written file is reused, not written anew.
  writeFile(*pdf, "kept");
  EXPECT_EQ(files.attachment(message, found[0]), pdf);
  EXPECT_EQ(fileText(*pdf), "kept");

  files.clear();
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(MailRowFilesTest, anMboxMessageIsWrittenAsEmlBesideItsAttachments) {
  const std::string first =
      "From alice@example.org Mon Jan  1 10:00:00 2024\n"
      "From: Alice <alice@example.org>\nSubject: one\n\n>From the start\n\n";
  const std::string second =
      "From bob@example.org Mon Jan  1 11:00:00 2024\n"
      "From: Bob <bob@example.org>\nSubject: two\nMIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: text/plain\n\nhi\n"
      "--x\nContent-Type: application/pdf; name=b.pdf\nContent-Transfer-Encoding: base64\n\n"
      "JVBERi0xLjQK\n--x--\n";
  const fs::path mbox = root_ / "Sent";
  writeFile(mbox, first + second);
  const MailMessage one{.path = mbox.string(), .mboxOffset = 0, .mboxLength = first.size(),
                        .subject = "one/two"};
  const MailMessage two{.path = mbox.string(), .mboxOffset = first.size(),
                        .mboxLength = second.size(), .subject = "two"};
  const MailRowFiles files(parts_, root_ / "rows");
  fs::create_directories(root_ / "rows");
  const auto eml = files.message(one);
  ASSERT_TRUE(eml);
  EXPECT_EQ(eml->filename(), "one-two.eml");
  EXPECT_EQ(fileText(*eml), "From: Alice <alice@example.org>\nSubject: one\n\nFrom the start\n\n");
  const auto pdf = files.attachment(two, {"b.pdf", 2});
  ASSERT_TRUE(pdf);
  EXPECT_EQ(fileText(*pdf), "%PDF-1.4\n");
  EXPECT_NE(pdf->parent_path(), eml->parent_path());
}

}  // namespace
}  // namespace mivora
