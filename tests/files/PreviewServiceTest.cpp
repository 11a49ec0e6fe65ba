#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "NamedRows.h"
#include "core/files/PreviewService.h"
#include "core/model/MetadataKey.h"
#include "core/ranking/RelativeDateFormatter.h"
#include "core/runtime/Clock.h"
#include "core/shell/presentation/RowSubtitle.h"
#include "core/sources/TerminalHistoryCapability.h"
#include "files/PdfFixture.h"
#include "files/PreviewTestSupport.h"
#include "platform/DocumentText.h"
#include "platform/Paths.h"
#include "platform/fake/FakeFileTypeDescriptions.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

using storetest::ScratchFolder;
using ::testing::Contains;
using ::testing::Not;

constexpr std::chrono::sys_seconds kModifiedDay{
    std::chrono::sys_days{std::chrono::year{2024} / 3 / 1}};

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class PreviewServiceTest : public ::testing::Test {
 protected:
  PreviewServiceTest() {
    services_.clock = clock_;
    services_.dates = RelativeDateFormatter::make("en_US", "UTC");
    services_.fileTypes =
        std::make_shared<FakeFileTypeDescriptions>(std::map<std::string, std::string, std::less<>>{
            {"txt", "Plain text document"}, {"pdf", "PDF document"}});
  }

  // A file written three days before the test's "now".
  std::string fileDatedThreeDaysAgo(const std::string& name, std::string_view contents) const {
    const std::filesystem::path file = scratch_.write(name, contents);
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(kModifiedDay));
    return file.string();
  }

  static SearchCandidate fileCandidate(const std::string& path, CandidateMetadata metadata = {}) {
    return SearchCandidate({.id = path,
                            .type = SearchCandidateType::file,
                            .title = std::filesystem::path(path).filename().string(),
                            .path = Url::fromFilePath(path),
                            .metadata = std::move(metadata)});
  }

  PreviewContent preview(const SearchCandidate& candidate, std::vector<std::string> terms,
                         std::optional<std::string> extractedText = std::nullopt) const {
    return PreviewService::content(services_, candidate, terms, IndexPolicy::defaultPolicy(),
                                   extractedText);
  }

  std::shared_ptr<ManualClock> clock_ =
      std::make_shared<ManualClock>(kModifiedDay + std::chrono::days{3});
  ScratchFolder scratch_;
  PreviewService::Services services_ = filestest::realPreviewServices();
};

TEST_F(PreviewServiceTest, textFileShowsItsFactsAndAWindowAroundTheTerm) {
  const std::string text =
      repeated("alpha beta ", 30) + "quarterly budget review" + repeated(" gamma delta", 30);
  const std::string path = fileDatedThreeDaysAgo("notes.txt", text);

  const PreviewContent content = preview(fileCandidate(path), {"budget"});

  EXPECT_EQ(content.kind, "Plain text document");
  EXPECT_THAT(content.facts, Contains(PreviewFact{"Size", "713 bytes"}));
  EXPECT_THAT(content.facts, Contains(PreviewFact{"Modified", "3 days ago"}));
  EXPECT_EQ(content.snippet, "…" + repeated("alpha beta ", 9) + "quarterly budget review" +
                                 repeated(" gamma delta", 8) + " gamma…");
  EXPECT_FALSE(content.contentsHidden);
  EXPECT_EQ(content.path, path);
  EXPECT_EQ(content.terms, std::vector<std::string>{"budget"});
}

TEST_F(PreviewServiceTest, pdfSnippetGathersEveryPageOfAShortDocument) {
  const std::filesystem::path pdf = scratch_.write(
      "report.pdf", pdffixture::document({"Alpha page one", "Beta page two", "Gamma page three"}));

  const PreviewContent content = preview(fileCandidate(pdf.string()), {"gamma"});

  EXPECT_EQ(content.kind, "PDF document");
  EXPECT_EQ(content.snippet, "Alpha page one Beta page two Gamma page three");
}

TEST_F(PreviewServiceTest, sensitiveFileKeepsItsFactsButHidesItsContents) {
  const std::string path = fileDatedThreeDaysAgo("aws-credentials.txt", "secret budget key");
  const SearchCandidate candidate =
      fileCandidate(path, {{std::string(MetadataKey::service), "Google Drive"}});

  const PreviewContent content = preview(candidate, {"budget"}, "secret budget key");

  EXPECT_TRUE(content.contentsHidden);
  EXPECT_EQ(content.snippet, std::nullopt);
  EXPECT_EQ(content.kind, "Plain text document");
  EXPECT_THAT(content.facts, Contains(PreviewFact{"Size", "17 bytes"}));
  EXPECT_THAT(content.facts, Contains(PreviewFact{"Modified", "3 days ago"}));
  EXPECT_THAT(content.facts, Contains(PreviewFact{"Downloaded from", "Google Drive"}));
}

TEST_F(PreviewServiceTest, passwordAndSecretFilesShowNoText) {
  for (const char* name : {"passwords.txt", "client_secret.json", "prod.env", "backup.gpg"}) {
    const std::string path = fileDatedThreeDaysAgo(name, "bank login TRIALSECRET");

    const PreviewContent content = preview(fileCandidate(path), {"trialsecret"}, std::nullopt);

    EXPECT_TRUE(content.contentsHidden) << name;
    EXPECT_EQ(content.snippet, std::nullopt) << name;
  }
}

TEST_F(PreviewServiceTest, fileHoldingACredentialKeepsItsFactsButHidesItsContents) {
  const std::pair<const char*, const char*> files[] = {
      {"config.json", R"({"budget": 12, "password": "hunter2"})"},
      {"servers.txt", "budget box\npassword = MySecret2024\n"},
      {"database.yml", "production:\n  database: budget\n  db_password: Password123\n"}};
  for (const auto& [name, text] : files) {
    const std::string path = fileDatedThreeDaysAgo(name, text);

    const PreviewContent content = preview(fileCandidate(path), {"budget"});

    EXPECT_TRUE(content.contentsHidden) << name;
    EXPECT_EQ(content.snippet, std::nullopt) << name;
    EXPECT_THAT(content.facts, Contains(PreviewFact{"Modified", "3 days ago"})) << name;
  }
}

TEST_F(PreviewServiceTest, credentialInTheIndexTextOfAnUnreadableFileIsHiddenToo) {
  const std::string path = fileDatedThreeDaysAgo("scan.raw", "binary");

  const PreviewContent content =
      preview(fileCandidate(path), {"budget"}, "budget -----begin rsa private key-----");

  EXPECT_TRUE(content.contentsHidden);
  EXPECT_EQ(content.snippet, std::nullopt);
}

TEST_F(PreviewServiceTest, textThatOnlyMentionsPasswordsIsShown) {
  const std::string path =
      fileDatedThreeDaysAgo("help.md", "Forgot your password? Run login --password <value>.");

  const PreviewContent content = preview(fileCandidate(path), {"forgot"});

  EXPECT_FALSE(content.contentsHidden);
  EXPECT_EQ(content.snippet, "Forgot your password? Run login --password <value>.");
}

TEST_F(PreviewServiceTest, folderCountsItsEntriesAndHasNoSizeOrSnippet) {
  scratch_.write("Holiday/.keep", "");

  const PreviewContent content = preview(fileCandidate((scratch_ / "Holiday").string()), {"x"});

  EXPECT_EQ(content.kind, "Folder");
  ASSERT_FALSE(content.facts.empty());
  EXPECT_EQ(content.facts.front(), (PreviewFact{"Contains", "1 item"}));
  EXPECT_THAT(content.facts, Not(Contains(::testing::Field(&PreviewFact::label, "Size"))));
  EXPECT_EQ(content.snippet, std::nullopt);
  EXPECT_FALSE(content.contentsHidden);
}

TEST_F(PreviewServiceTest, applicationShowsItsDesktopFileIdAndNoSize) {
  const std::filesystem::path entry = scratch_.write("applications/org.example.Notes.desktop",
                                                     "[Desktop Entry]\nType=Application\n");
  const SearchCandidate app({.id = "app::org.example.Notes",
                             .type = SearchCandidateType::application,
                             .title = "Notes",
                             .path = Url::fromFilePath(entry.string())});

  const PreviewContent content = preview(app, {"notes"});

  EXPECT_EQ(content.kind, "Application");
  EXPECT_THAT(content.facts, Contains(PreviewFact{"Bundle ID", "org.example.Notes"}));
  EXPECT_THAT(content.facts, Not(Contains(::testing::Field(&PreviewFact::label, "Size"))));
  EXPECT_EQ(content.snippet, std::nullopt);
}

struct CandidateCase {
  std::string name;
  SearchCandidate::Fields fields;
  PreviewContent expected;
};

class PreviewOfOtherResultsTest : public PreviewServiceTest,
                                  public ::testing::WithParamInterface<CandidateCase> {};

TEST_P(PreviewOfOtherResultsTest, showsTheKindFactsAndSnippetOfTheResult) {
  const CandidateCase& row = GetParam();
  EXPECT_EQ(preview(SearchCandidate(row.fields), {"budget"}), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PreviewOfOtherResultsTest,
    ::testing::Values(
        CandidateCase{"clipboardEntry",
                      {.id = "clip::1",
                       .type = SearchCandidateType::clipboard,
                       .title = "Meeting notes",
                       .clipboardContent = "Meeting notes: budget for Q3",
                       .originApp = "Notes"},
                      {.title = "Meeting notes",
                       .kind = "Clipboard",
                       .facts = {{"Length", "28 characters"}, {"Copied from", "Notes"}},
                       .snippet = "Meeting notes: budget for Q3",
                       .terms = {"budget"}}},
        CandidateCase{"openingOfALongClipboardEntry",
                      {.id = "clip::3",
                       .type = SearchCandidateType::clipboard,
                       .title = "Meeting notes",
                       .metadata = {{std::string(MetadataKey::clipboardLength), "5400000"}},
                       .clipboardContent = "Meeting notes: budget for Q3"},
                      {.title = "Meeting notes",
                       .kind = "Clipboard",
                       .facts = {{"Length", "5400000 characters"}},
                       .snippet = "Meeting notes: budget for Q3",
                       .terms = {"budget"}}},
        CandidateCase{"oneCharacterClipboardEntry",
                      {.id = "clip::2",
                       .type = SearchCandidateType::clipboard,
                       .title = "x",
                       .clipboardContent = "x"},
                      {.title = "x",
                       .kind = "Clipboard",
                       .facts = {{"Length", "1 characters"}},
                       .snippet = "x",
                       .terms = {"budget"}}},
        CandidateCase{"screenCaptureWithoutTextFallsBackToTheSubtitle",
                      {.id = "win::1",
                       .type = SearchCandidateType::window,
                       .title = "Budget — Firefox",
                       .subtitle = "Firefox",
                       .metadata = {{std::string(MetadataKey::visualEvidence), "true"},
                                    {std::string(MetadataKey::localSearchText), ""}}},
                      {.title = "Budget — Firefox",
                       .kind = "Screen capture",
                       .facts = {{"App", "Firefox"}},
                       .terms = {"budget"}}},
        CandidateCase{
            "calculationShowsItsSubtitle",
            {.id = "calc::1",
             .type = SearchCandidateType::calculation,
             .title = "6 * 7",
             .subtitle = "= 42"},
            {.title = "6 * 7", .kind = "Calculation", .snippet = "= 42", .terms = {"budget"}}}),
    rowName);

TEST_F(PreviewServiceTest, terminalCommandShowsItsFolderUnderHomeAndTheWholeCommand) {
  const std::string folder = paths::home().string() + "/src/mivora";
  const SearchCandidate command(
      {.id = "cmd::1",
       .type = SearchCandidateType::terminalCommand,
       .title = "cmake --build build",
       .path = Url::fromFilePath(folder),
       .lastOpenedAt = clock_->now() - std::chrono::days{2},
       .metadata = {{std::string(MetadataKey::projectSummary), "C++ launcher"}},
       .clipboardContent = "cmake --build build && ctest --output-on-failure"});

  EXPECT_EQ(
      preview(command, {"budget"}),
      (PreviewContent{
          .title = "cmake --build build",
          .kind = "Terminal command",
          .facts = {{"Ran", "2 days ago"}, {"Folder", "~/src/mivora"}, {"Project", "C++ launcher"}},
          .snippet = "cmake --build build && ctest --output-on-failure",
          .terms = {"budget"},
          .path = folder}));
}

// A result's age reads the same in its row and in its preview: days as the calendar counts
// them. At 01:00, a file written at 23:00 three days before and a command run then are "3 days
// ago" in both, although only two days and two hours have passed.
TEST_F(PreviewServiceTest, aResultsAgeInThePreviewIsTheAgeInItsRow) {
  const Date written = Date(kModifiedDay) + std::chrono::hours{23};
  const Date now = written + std::chrono::hours{50};
  clock_->set(now);
  RelativeDateFormatter::setShared(RelativeDateFormatter::make("en_US", "UTC"));
  const std::string path = scratch_.write("plan.txt", "plan").string();
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(written));
  const SearchCandidate listed = fileCandidate(path);
  const SearchCandidate file({.id = path, .title = listed.title(), .path = listed.path(),
                              .modifiedAt = written});
  const std::string home = paths::home().string();
  EXPECT_THAT(RowSubtitle::text(file, now, home), testing::Optional(testing::EndsWith("Modified 3 days ago")));
  EXPECT_THAT(preview(file, {}).facts, Contains(PreviewFact{"Modified", "3 days ago"}));

  const SearchCandidate command = TerminalHistoryCapability::candidate(
      {.text = "make plan", .date = written}, std::nullopt, now, home, *services_.dates);
  EXPECT_EQ(command.subtitle(), "Terminal \u00B7 3 days ago");
  EXPECT_THAT(preview(command, {}).facts, Contains(PreviewFact{"Ran", "3 days ago"}));
  RelativeDateFormatter::setShared(nullptr);
}

struct TextReadCase {
  std::string name;
  std::string fileName;
  std::string contents;
  bool hasSnippet;
};

class PreviewTextReadTest : public PreviewServiceTest,
                            public ::testing::WithParamInterface<TextReadCase> {};

TEST_P(PreviewTextReadTest, readsTextFilesAsUtf8) {
  const TextReadCase& row = GetParam();
  const std::filesystem::path file = scratch_.write(row.fileName, row.contents);
  const auto snippet = PreviewService::snippet(services_, Url::fromFilePath(file.string()),
                                               {"needle"}, std::nullopt);
  EXPECT_EQ(snippet.has_value(), row.hasSnippet);
  if (row.hasSnippet) {
    EXPECT_TRUE(snippet->starts_with("needle")) << *snippet;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PreviewTextReadTest,
    ::testing::Values(
        TextReadCase{"upperCaseExtension", "README.MD", "needle in a file", true},
        TextReadCase{"makefileWithoutExtension", "MAKEFILE", "needle:\n\tcc x.c", true},
        TextReadCase{"dockerfileWithoutExtension", "Dockerfile", "needle FROM debian", true},
        // The 65,536-byte read ends inside "é": the text before the cut is kept.
        TextReadCase{"readCutInsideACharacter", "long.txt",
                     "needle " + std::string(65536 - 8, 'a') + "\u00E9 tail", true},
        TextReadCase{"invalidUtf8", "latin1.txt", "needle caf\xE9", false},
        TextReadCase{"unknownExtensionWithoutIndexText", "photo.raw", "needle", false}),
    rowName);

TEST_F(PreviewServiceTest, indexTextIsUsedOnlyWhenTheFileGivesNone) {
  const std::filesystem::path raw = scratch_.write("scan.raw", "binary");
  const std::filesystem::path text = scratch_.write("plain.txt", "file text");

  EXPECT_EQ(PreviewService::snippet(services_, Url::fromFilePath(raw.string()), {}, "index text"),
            "index text");
  EXPECT_EQ(PreviewService::snippet(services_, Url::fromFilePath(text.string()), {}, "index text"),
            "file text");
}

// Pages of a fixed text; counts the pages asked for. The reader fails on the document as the
// page `failsAt` is read, when set.
class CountingPdf final : public DocumentText::Pdf {
 public:
  CountingPdf(std::vector<std::string> pages, int& pagesRead, std::optional<int> failsAt)
      : pages_(std::move(pages)), pagesRead_(pagesRead), failsAt_(failsAt) {}
  int pageCount() const override { return static_cast<int>(pages_.size()); }
  std::optional<std::string> pageText(int index) const override {
    ++pagesRead_;
    if (failsAt_ && index >= *failsAt_) failed_ = true;
    if (failed_) return std::nullopt;
    return pages_.at(static_cast<std::size_t>(index));
  }
  bool failed() const override { return failed_; }

 private:
  std::vector<std::string> pages_;
  int& pagesRead_;
  std::optional<int> failsAt_;
  mutable bool failed_ = false;
};

class FixedDocumentText final : public DocumentText {
 public:
  explicit FixedDocumentText(std::vector<std::string> pages,
                             std::optional<int> failsAt = std::nullopt)
      : pages_(std::move(pages)), failsAt_(failsAt) {}
  std::unique_ptr<Pdf> openPdf(const std::filesystem::path&) override {
    return std::make_unique<CountingPdf>(pages_, pagesRead, failsAt_);
  }
  RichText richText(const std::filesystem::path&) override {
    return {.failed = failsAt_.has_value()};
  }
  int pagesRead = 0;

 private:
  std::vector<std::string> pages_;
  std::optional<int> failsAt_;
};

TEST_F(PreviewServiceTest, aDocumentItsReaderFailedOnGivesTheIndexTextInstead) {
  services_.documents = std::make_shared<FixedDocumentText>(
      std::vector<std::string>{"first page", "second page"}, /*failsAt=*/1);
  for (const char* file : {"/nowhere/odd.pdf", "/nowhere/odd.docx", "/nowhere/odd.rtf"}) {
    EXPECT_EQ(PreviewService::snippet(services_, Url::fromFilePath(file), {}, "index text"),
              "index text")
        << file;
  }
}

struct PdfPagesCase {
  std::string name;
  std::vector<std::string> pages;
  int expectedPagesRead;
};

class PreviewPdfPagesTest : public PreviewServiceTest,
                            public ::testing::WithParamInterface<PdfPagesCase> {};

TEST_P(PreviewPdfPagesTest, readsAtMostFivePagesAndStopsPastTheCharacterCap) {
  const PdfPagesCase& row = GetParam();
  const auto documents = std::make_shared<FixedDocumentText>(row.pages);
  services_.documents = documents;

  PreviewService::snippet(services_, Url::fromFilePath("/nowhere/long.pdf"), {"page"},
                          std::nullopt);

  EXPECT_EQ(documents->pagesRead, row.expectedPagesRead);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, PreviewPdfPagesTest,
    ::testing::Values(
        PdfPagesCase{"fiftyShortPages", std::vector<std::string>(50, "short page"), 5},
        PdfPagesCase{"secondPagePassesTheCap",
                     {"first page", std::string(20000, 'x'), "third", "fourth"},
                     2},
        PdfPagesCase{"exactlyTheCapReadsOn", {std::string(19998, 'x'), "", "third"}, 3}),
    rowName);

}  // namespace
}  // namespace mivora
