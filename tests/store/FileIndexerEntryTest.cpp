#include <gtest/gtest.h>

#include "core/store/FileIndexer.h"
#include "core/store/ProvenanceService.h"
#include "platform/ExtendedAttributes.h"
#include "platform/ScopedEnvironment.h"
#include "platform/fake/FakeExtendedAttributes.h"
#include "platform/fake/FakeTextRecognition.h"
#include "store/IndexerTestSupport.h"

namespace mivora {
namespace {

using indexertest::TemporaryHome;
using indexertest::writeFile;
namespace fs = std::filesystem;

struct Counters {
  int ocrBudget = FileIndexer::kOcrBudget;
  int extracted = 0;
};

class FileIndexerEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.services.recognition = recognition_;
    home_.services.provenance = std::make_shared<const ProvenanceService>(
        ProvenanceService::Services{.attributes = attributes_, .frontmost = nullptr});
    recognition_->setLines("shot.png", {"QUARTERLY", "INVOICE"});
  }

  IndexEntry entryOf(const fs::path& file, Counters& counters,
                     const std::optional<std::string>& sourceApp = std::nullopt,
                     const std::string& projectRoot = "",
                     const IndexPolicy& policy = IndexPolicy::defaultPolicy()) const {
    FileIndexer::ImageTextReader images(home_.services.recognition);
    const FileValues values{.isRegularFile = true};
    return home_.indexer(policy).makeEntry(file.string(), values, /*isDirectory=*/false,
                                           /*isProjectRoot=*/false, projectRoot, sourceApp,
                                           counters.ocrBudget, counters.extracted, images);
  }

  TemporaryHome home_;
  std::shared_ptr<FakeTextRecognition> recognition_ = std::make_shared<FakeTextRecognition>();
  std::shared_ptr<FakeExtendedAttributes> attributes_ = std::make_shared<FakeExtendedAttributes>();
};

TEST_F(FileIndexerEntry, sensitiveFilesKeepTheirNameButNoContentOrCode) {
  struct Case {
    const char* name;
    bool readableWithoutPatterns;  // a text or source file
  };
  const Case cases[] = {
      {".env", true}, {"aws-credentials.txt", true}, {"secrets.py", true}, {"server.pem", false}};
  const IndexPolicy noPatterns({}, {}, {});
  for (const Case& c : cases) {
    const fs::path file = home_.home / "app" / c.name;
    writeFile(file, "MATERIAL = 'topsecretmaterial'\n");
    Counters counters;

    const IndexEntry entry = entryOf(file, counters, std::nullopt, home_.path("app"));

    EXPECT_EQ(entry.text.content, "") << c.name;
    EXPECT_TRUE(entry.text.name.starts_with(c.name)) << c.name;
    EXPECT_FALSE(entry.code) << c.name;
    EXPECT_EQ(counters.extracted, 0) << c.name;
    EXPECT_EQ(entryOf(file, counters, std::nullopt, home_.path("app"), noPatterns)
                      .text.content.find("topsecretmaterial") != std::string::npos,
              c.readableWithoutPatterns)
        << c.name;
  }
}

TEST_F(FileIndexerEntry, imagesAreRecognisedOnlyInsideTheScopeAndWithinTheBudget) {
  struct Case {
    const char* name;
    const char* folder;
    int budget;
    int budgetAfter;
    int extracted;  // recognition, plus a provenance read in Downloads and Desktop
    const char* content;
  };
  const Case cases[] = {
      {"Pictures lies outside the scope", "Pictures", 5, 5, 0, ""},
      {"the Screenshots folder of Pictures", "Pictures/Screenshots", 1, 0, 1, "quarterly invoice"},
      {"Downloads with no budget left", "Downloads", 0, 0, 1, ""},
      {"Downloads with budget", "Downloads", 1, 0, 2, "quarterly invoice"},
      {"Documents with budget", "Documents", 1, 0, 1, "quarterly invoice"},
      {"a folder named like Downloads is no scope folder", "Downloads-old", 1, 1, 1, ""},
  };
  for (const Case& c : cases) {
    const fs::path image = home_.home / c.folder / "shot.png";
    writeFile(image, "");
    Counters counters{.ocrBudget = c.budget};

    const IndexEntry entry = entryOf(image, counters);

    EXPECT_EQ(counters.ocrBudget, c.budgetAfter) << c.name;
    EXPECT_EQ(counters.extracted, c.extracted) << c.name;
    EXPECT_EQ(entry.text.content, c.content) << c.name;
  }
}

TEST_F(FileIndexerEntry, downloadProvenanceFillsTheRecordAndTheMetaText) {
  const fs::path file = home_.home / "Downloads/report.csv";
  writeFile(file, "a,b\n");
  attributes_->set(file, ProvenanceService::kOriginAttribute,
                   "https://www.github.com/o/r/report.csv");
  attributes_->set(file, ProvenanceService::kReferrerAttribute, "https://github.com/o/r");
  Counters counters;

  const IndexEntry entry = entryOf(file, counters);

  EXPECT_EQ(entry.record.sourceURL, "https://www.github.com/o/r/report.csv");
  EXPECT_EQ(entry.record.domain, "github.com");
  EXPECT_EQ(entry.record.service, "GitHub");
  EXPECT_FALSE(entry.record.originApp);
  EXPECT_EQ(entry.text.meta, "GitHub github.com");
  EXPECT_EQ(counters.extracted, 2);
}

TEST_F(FileIndexerEntry, localisedDownloadsAndDesktopAreReadForProvenance) {
  writeFile(home_.folder / "config/user-dirs.dirs",
            "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  const platformtest::ScopedEnvironment configHome("XDG_CONFIG_HOME",
                                                   (home_.folder / "config").c_str());
  struct Case {
    const char* folder;
    std::optional<std::string> domain;
  };
  const Case cases[] = {
      {"Téléchargements", "github.com"}, {"Bureau", "github.com"}, {"Dokumente", std::nullopt}};
  for (const Case& c : cases) {
    const fs::path file = home_.home / c.folder / "report.csv";
    writeFile(file, "a,b\n");
    attributes_->set(file, ProvenanceService::kOriginAttribute,
                     "https://www.github.com/o/r/report.csv");
    Counters counters;

    EXPECT_EQ(entryOf(file, counters).record.domain, c.domain) << c.folder;
  }
}

TEST_F(FileIndexerEntry, givenSourceApplicationReplacesTheProvenanceRead) {
  const fs::path file = home_.home / "Downloads/photo-notes.txt";
  writeFile(file, "harbour");
  attributes_->set(file, ProvenanceService::kOriginAttribute, "https://example.com/x");
  Counters counters;

  const IndexEntry entry = entryOf(file, counters, std::string("Signal"));

  EXPECT_EQ(entry.record.originApp, "Signal");
  EXPECT_FALSE(entry.record.sourceURL);
  EXPECT_EQ(entry.text.meta, "Signal");
  EXPECT_EQ(counters.extracted, 1) << "the text read only";
}

TEST_F(FileIndexerEntry, sourceHoldingACredentialKeepsItsNameButNoContentOrCode) {
  const fs::path secret = home_.home / "app/deploy.py";
  writeFile(secret,
            "def deploy_invoice():\n    pass\n\nSTRIPE = \"sk_live_4eC39HqLyjWDarjtT1zdp7dc\"\n");
  const fs::path ordinary = home_.home / "app/login.py";
  writeFile(ordinary, "def reset_invoice(password):\n    \"\"\"Forgot your password?\"\"\"\n");
  Counters counters;

  const IndexEntry hidden = entryOf(secret, counters, std::nullopt, home_.path("app"));
  const IndexEntry shown = entryOf(ordinary, counters, std::nullopt, home_.path("app"));

  EXPECT_EQ(hidden.text.content, "");
  EXPECT_FALSE(hidden.code);
  EXPECT_TRUE(hidden.text.name.starts_with("deploy.py"));
  EXPECT_NE(shown.text.content.find("forgot your password"), std::string::npos);
  EXPECT_TRUE(shown.code);
}

TEST_F(FileIndexerEntry, sourceFilesAreChunkedOnlyInsideAProject) {
  const fs::path file = home_.home / "app/main.py";
  writeFile(file, "import os\n\ndef handle_invoice():\n    return os.getcwd()\n");
  Counters counters;

  EXPECT_TRUE(entryOf(file, counters, std::nullopt, home_.path("app")).code);
  const IndexEntry outside = entryOf(file, counters);
  EXPECT_FALSE(outside.code);
  EXPECT_NE(outside.text.content.find("handle_invoice"), std::string::npos);
}

TEST_F(FileIndexerEntry, projectFolderCarriesItsDocumentationAndFacts) {
  const fs::path project = home_.home / "Projects/SideQuest";
  writeFile(project / "README.md", "# SideQuest\n\nA Tiny Game Engine for weekend jams.\n");
  writeFile(project / "package.json", R"({"dependencies": {"left-pad": "1.0.0"}})");
  FileIndexer::ImageTextReader images(home_.services.recognition);
  Counters counters;

  const IndexEntry entry = home_.indexer().makeEntry(
      project.string(), FileValues{.isDirectory = true}, /*isDirectory=*/true,
      /*isProjectRoot=*/true, project.string(), std::nullopt, counters.ocrBudget,
      counters.extracted, images);

  EXPECT_NE(entry.text.content.find("a tiny game engine"), std::string::npos);
  EXPECT_NE(entry.text.meta.find("left-pad"), std::string::npos);
  EXPECT_TRUE(entry.record.projectDescription);
  EXPECT_EQ(entry.text.path, "Projects");
}

TEST(FileIndexerWords, namesSplitIntoLowerCasedWords) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"MyReport2024.pdf", {"my", "report", "2024", "pdf"}},
      {"IMG_4031.HEIC", {"img", "4031", "heic"}},
      {"README", {}},
      {"HTTPServer", {}},
      {"notes.txt", {"notes", "txt"}},
      {"Überweisung-März.pdf", {"überweisung", "märz", "pdf"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FileIndexer::splitIdentifier(c.name), c.words) << c.name;
}

TEST(FileIndexerWords, pathTextNamesTheFoldersBelowHomeAndTheirWords) {
  EXPECT_EQ(FileIndexer::pathText("/Users/me/Projects/SideQuest/src", "/Users/me"),
            "Projects SideQuest side quest src");
  EXPECT_EQ(FileIndexer::pathText("/srv/data", "/Users/me"), "srv data");
}

TEST(FileIndexerWords, indexabilityTestsEveryComponentBelowHome) {
  const IndexPolicy policy({"/Users/me/Private"}, {}, {});
  struct Case {
    const char* path;
    bool indexable;
  };
  const Case cases[] = {
      {"/Users/me/Documents/notes.txt", true},
      {"/Users/me/.config/app.json", false},
      {"/Users/me/Projects/app/node_modules/x.js", false},
      {"/Users/me/Private/diary.txt", false},
      {"/Users/me/Photos.photoslibrary", false},
      {"/opt/.cache/data.txt", false},
      {"/opt/data/.env", false},
      // The mail stores the mail source reads: ~/Maildir, Evolution's and Thunderbird's.
      {"/Users/me/Maildir/cur/1797000000.12_0.host:2,S", false},
      {"/Users/me/.local/share/evolution/mail/local/Inbox", false},
      {"/Users/me/.thunderbird/p.default/Mail/Local Folders/Sent", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileIndexer::isIndexable(c.path, "/Users/me", policy), c.indexable) << c.path;
}

}  // namespace
}  // namespace mivora
