#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <stop_token>
#include <thread>

#include "core/store/FileIndexer.h"
#include "platform/Eventually.h"
#include "platform/FileEnumerator.h"
#include "platform/FileLock.h"
#include "platform/OpenDescriptors.h"
#include "platform/ScopedEnvironment.h"
#include "platform/fake/FakeTextRecognition.h"
#include "platform/linux/LinuxFileEnumerator.h"
#include "store/IndexerTestSupport.h"

namespace mivora {
namespace {

using indexertest::copyFixture;
using indexertest::makeFifo;
using indexertest::setModified;
using indexertest::TemporaryHome;
using indexertest::writeFile;
using storetest::pathsOf;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kSomeInstant = 1'700'000'000.5;

std::vector<std::string> found(MivoraStore& store, const std::string& term) {
  std::vector<std::string> paths = pathsOf(store, store.matches(term, /*prefix=*/false, 20));
  std::ranges::sort(paths);
  return paths;
}

std::set<std::string> indexedPaths(MivoraStore& store) {
  std::set<std::string> paths;
  for (const FileRecord& record : store.allRecords(/*limit=*/100)) paths.insert(record.path);
  return paths;
}

IndexPolicy policyWithPatterns(std::vector<std::string> patterns) {
  return IndexPolicy({}, {}, patterns);
}

// The Linux walk, asking for a stop once it has handed out `entriesBeforeStop` entries.
class StoppingEnumerator final : public FileEnumerator {
 public:
  StoppingEnumerator(std::stop_source stop, int entriesBeforeStop)
      : stop_(std::move(stop)), remaining_(entriesBeforeStop) {}

  std::unique_ptr<Walk> walk(const std::string& root) override {
    auto inner = linux_.walk(root);
    if (!inner) return nullptr;
    return std::make_unique<StoppingWalk>(std::move(inner), *this);
  }
  std::optional<FileValues> values(std::string_view path) override { return linux_.values(path); }

 private:
  class StoppingWalk final : public Walk {
   public:
    StoppingWalk(std::unique_ptr<Walk> inner, StoppingEnumerator& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    const FileEnumerator::Entry* next() override {
      if (owner_.remaining_-- == 0) owner_.stop_.request_stop();
      return inner_->next();
    }
    void skipDescendants() override { inner_->skipDescendants(); }

   private:
    std::unique_ptr<Walk> inner_;
    StoppingEnumerator& owner_;
  };

  LinuxFileEnumerator linux_;
  std::stop_source stop_;
  int remaining_;
};

// The look-up indexes of name and symbol the index file holds, read through a connection of
// its own.
std::set<std::string> lookupIndexes(const fs::path& file) {
  SQLiteDatabase database(file.string(), SQLiteDatabase::Access::readOnly);
  std::set<std::string> names;
  database.query(
      "SELECT name FROM sqlite_master WHERE name IN ('files_name', 'code_chunks_symbol')", {},
      [&](const SQLiteDatabase::Row& row) {
        names.insert(*row.string(0));
        return true;
      });
  return names;
}

// The Linux walk, noting the look-up indexes the index file holds at each entry it hands out.
class ObservingEnumerator final : public FileEnumerator {
 public:
  explicit ObservingEnumerator(fs::path file) : file_(std::move(file)) {}

  std::unique_ptr<Walk> walk(const std::string& root) override {
    auto inner = linux_.walk(root);
    if (!inner) return nullptr;
    return std::make_unique<ObservingWalk>(std::move(inner), *this);
  }
  std::optional<FileValues> values(std::string_view path) override { return linux_.values(path); }

  std::set<std::set<std::string>> seen;

 private:
  class ObservingWalk final : public Walk {
   public:
    ObservingWalk(std::unique_ptr<Walk> inner, ObservingEnumerator& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    const FileEnumerator::Entry* next() override {
      owner_.seen.insert(lookupIndexes(owner_.file_));
      return inner_->next();
    }
    void skipDescendants() override { inner_->skipDescendants(); }

   private:
    std::unique_ptr<Walk> inner_;
    ObservingEnumerator& owner_;
  };

  LinuxFileEnumerator linux_;
  fs::path file_;
};

// Lowers this process's soft limit of open files for its life.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t files) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit lowered = saved_;
    lowered.rlim_cur = std::min(files, saved_.rlim_cur);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;

 private:
  struct rlimit saved_ {};
};

// The Linux walk, except that folders of the given name fail to open with `error`.
std::shared_ptr<FileEnumerator> failingToOpen(std::string name, int error) {
  return std::make_shared<LinuxFileEnumerator>(
      [name = std::move(name), error](int parent, const char* folder, int flags) {
        if (folder == name) {
          errno = error;
          return -1;
        }
        return ::openat(parent, folder, flags);
      });
}

class FileIndexerCrawl : public ::testing::Test {
 protected:
  void SetUp() override { home_.services.recognition = recognition_; }

  TemporaryHome home_;
  std::shared_ptr<FakeTextRecognition> recognition_ = std::make_shared<FakeTextRecognition>();
};

TEST_F(FileIndexerCrawl, findsTextByContentAndPrunesExcludedAndHiddenEntries) {
  writeFile(home_.home / "Documents/notes.txt", "Quarterly invoice for March");
  writeFile(home_.home / "node_modules/left-pad/readme.txt", "quarterly invoice template");
  writeFile(home_.home / "Projects/app/node_modules/x.txt", "quarterly invoice again");
  writeFile(home_.home / ".config/app/invoice.txt", "quarterly invoice settings");
  writeFile(home_.home / ".draft-invoice.txt", "quarterly invoice draft");

  const FileIndexer::Result result = home_.crawl();

  EXPECT_EQ(found(*home_.store, "invoice"),
            std::vector<std::string>{home_.path("Documents/notes.txt")});
  EXPECT_EQ(result.visited, 4);  // Documents, notes.txt, Projects and Projects/app
  EXPECT_FALSE(home_.store->record(home_.path("node_modules")));
  EXPECT_FALSE(home_.store->record(home_.path(".config")));
  EXPECT_FALSE(home_.store->record(home_.home.string())) << "a root gets no row of its own";
  EXPECT_FALSE(result.cancelled);
}

TEST_F(FileIndexerCrawl, leavesTheMaildirToTheMailSource) {
  writeFile(home_.home / "Documents/notes.txt", "Quarterly invoice for March");
  writeFile(home_.home / "Maildir/cur/1797000000.M1P2.host:2,S",
            "Subject: Quarterly invoice\n\nThe invoice is attached.");
  writeFile(home_.home / "Maildir/new/1797000001.M3P4.host", "Subject: invoice reminder\n");

  home_.crawl();

  EXPECT_EQ(found(*home_.store, "invoice"),
            std::vector<std::string>{home_.path("Documents/notes.txt")});
  EXPECT_FALSE(home_.store->record(home_.path("Maildir")));
  EXPECT_FALSE(home_.store->record(home_.path("Maildir/cur")));
}

TEST_F(FileIndexerCrawl, secondCrawlOfAnUnchangedTreeOnlyStamps) {
  writeFile(home_.home / "Documents/notes.txt", "quarterly invoice");
  writeFile(home_.home / "Documents/todo.md", "- pay the invoice");
  const FileIndexer::Result first = home_.crawl();

  const FileIndexer::Result second = home_.crawl();

  EXPECT_EQ(first.extracted, 2);
  EXPECT_EQ(second,
            (FileIndexer::Result{.visited = 3, .written = 0, .extracted = 0, .removed = 0}));
  EXPECT_EQ(found(*home_.store, "invoice").size(), 2u);
}

TEST_F(FileIndexerCrawl, modificationWithinAMillisecondCountsAsUnchanged) {
  struct Case {
    const char* name;
    double shiftSeconds;
    int extracted;
  };
  const Case cases[] = {
      {"0.0009 s later is only stamped", 0.0009, 0},
      {"0.001 s later is read again", 0.001, 1},
      {"0.001 s earlier is read again", -0.001, 1},
  };
  for (const Case& c : cases) {
    const TemporaryHome home;
    const fs::path file = home.home / "notes.txt";
    writeFile(file, "quarterly invoice");
    setModified(file, kSomeInstant);
    home.crawl();
    setModified(file, kSomeInstant + c.shiftSeconds);

    EXPECT_EQ(home.crawl().extracted, c.extracted) << c.name;
  }
}

TEST_F(FileIndexerCrawl, sweepRemovesWhatTheCrawlNoLongerFinds) {
  writeFile(home_.home / "Documents/notes.txt", "quarterly invoice");
  writeFile(home_.home / "Documents/old.txt", "old invoice");
  home_.crawl();
  fs::remove(home_.home / "Documents/old.txt");

  const FileIndexer::Result result = home_.crawl();

  EXPECT_EQ(result.removed, 1);
  EXPECT_FALSE(home_.store->record(home_.path("Documents/old.txt")));
  EXPECT_TRUE(home_.store->record(home_.path("Documents/notes.txt")));
}

TEST_F(FileIndexerCrawl, cancelledCrawlWritesWhatItReachedAndSweepsNothing) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
    writeFile(home_.home / name, "invoice");
  const std::string gone = home_.path("gone.txt");
  home_.store->upsert({storetest::entry(gone, "invoice")}, home_.store->nextGeneration());
  std::stop_source stop;
  home_.services.files = std::make_shared<StoppingEnumerator>(stop, /*entriesBeforeStop=*/2);

  const FileIndexer::Result result =
      home_.indexer().crawl({home_.home.string()}, {}, stop.get_token());

  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.removed, 0);
  EXPECT_EQ(result.written, 2);
  EXPECT_EQ(home_.store->count(), 3) << "the two entries reached, and the row no sweep removed";
  EXPECT_TRUE(home_.store->record(gone));
}

// One full crawl of an index file at a time: a crawl that finds another holding the index
// (another process, here another holder in this one) writes nothing meanwhile, not even a
// generation; it crawls once that one is done, or stops while it waits.
TEST_F(FileIndexerCrawl, aCrawlWaitsWhileAnotherCrawlsTheSameIndex) {
  struct Case {
    const char* name;
    bool stopWhileWaiting;
    std::int64_t rows;
    bool cancelled;
  };
  const Case cases[] = {
      {"the other crawl ends: this one crawls", false, 2, false},
      {"stopped while it waits: it crawls nothing", true, 0, true},
  };
  for (const Case& c : cases) {
    const TemporaryHome home;
    writeFile(home.home / "Documents/notes.txt", "quarterly invoice");
    const fs::path lockFile = FileIndexer::crawlLockFile(*home.store->location());
    auto other = std::make_unique<FileLock>(lockFile, 0ms);
    ASSERT_TRUE(other->held());
    std::stop_source stop;
    FileIndexer::Result result;
    std::thread crawl(
        [&] { result = home.indexer().crawl({home.home.string()}, {}, stop.get_token()); });
    const bool waiting =
        platformtest::eventually([&] { return platformtest::descriptorsOn(getpid(), lockFile) == 2; });
    EXPECT_TRUE(waiting) << c.name << ": the crawl never reached the lock";
    EXPECT_EQ(home.store->count(), 0) << c.name;
    if (c.stopWhileWaiting) {
      stop.request_stop();
    } else {
      other.reset();
    }
    crawl.join();
    EXPECT_EQ(result.cancelled, c.cancelled) << c.name;
    EXPECT_EQ(home.store->count(), c.rows) << c.name;
    EXPECT_EQ(home.store->nextGeneration(), c.stopWhileWaiting ? 1 : 2) << c.name;
  }
}

TEST_F(FileIndexerCrawl, aFirstCrawlBuildsTheNameAndSymbolIndexesOnceAtItsEndAndLaterOnesKeepThem) {
  writeFile(home_.home / "Projects/app/main.py", "def parse_invoice(text):\n    return text\n");
  writeFile(home_.home / "Documents/Invoice March.txt", "quarterly invoice");
  const fs::path file = home_.folder / "mivora-index.sqlite";
  const std::set<std::string> both = {"files_name", "code_chunks_symbol"};
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first crawl" : "second crawl");
    const auto observing = std::make_shared<ObservingEnumerator>(file);
    home_.services.files = observing;

    home_.crawl();

    EXPECT_EQ(observing->seen,
              first ? std::set<std::set<std::string>>{{}} : std::set<std::set<std::string>>{both});
    EXPECT_EQ(lookupIndexes(file), both);
    EXPECT_EQ(home_.store->recent({.namedOrBelow = MivoraStore::RecentQuery::NamedOrBelow{
                                       .namePrefix = "invoice m"},
                                   .limit = 5})
                  .size(),
              1u);
  }
}

TEST_F(FileIndexerCrawl, aFirstCrawlThatIsCancelledStillBuildsTheNameAndSymbolIndexes) {
  for (const char* name : {"a.py", "b.py", "c.py", "d.py"})
    writeFile(home_.home / name, "def parse_invoice(text):\n    return text\n");
  std::stop_source stop;
  home_.services.files = std::make_shared<StoppingEnumerator>(stop, /*entriesBeforeStop=*/2);

  EXPECT_TRUE(home_.indexer().crawl({home_.home.string()}, {}, stop.get_token()).cancelled);

  EXPECT_EQ(lookupIndexes(home_.folder / "mivora-index.sqlite"),
            (std::set<std::string>{"files_name", "code_chunks_symbol"}));
  EXPECT_EQ(home_.store->count(), 2);
}

TEST_F(FileIndexerCrawl, sensitiveFilesAreFoundByNameButTheirContentIsNeverStored) {
  writeFile(home_.home / "keys/server.pem", "-----BEGIN PRIVATE KEY----- topsecretmaterial");
  writeFile(home_.home / "keys/aws-credentials.txt", "aws_secret_access_key=topsecretmaterial");

  home_.crawl();

  EXPECT_TRUE(found(*home_.store, "topsecretmaterial").empty());
  EXPECT_EQ(found(*home_.store, "pem"), std::vector<std::string>{home_.path("keys/server.pem")});
  EXPECT_EQ(found(*home_.store, "credentials"),
            std::vector<std::string>{home_.path("keys/aws-credentials.txt")});
  EXPECT_FALSE(home_.store->content(home_.path("keys/aws-credentials.txt")));
}

TEST_F(FileIndexerCrawl, filesHoldingCredentialsAreFoundByNameButNotByTheirText) {
  const std::string ghp = "ghp_" + std::string(36, 'x');
  writeFile(home_.home / "deploy/production.env", "ZEPHYRWORD=1\nDB_PASSWORD=hunter2\n");
  writeFile(home_.home / "deploy/token.txt", "zephyrword token for ci: " + ghp + "\n");
  writeFile(home_.home / "deploy/config.json",
            R"({"title": "zephyrword", "user": "ann", "password": "hunter2"})");
  writeFile(home_.home / "deploy/aws.ini", "[zephyrword]\nid = AKIAIOSFODNN7EXAMPLE\n");
  writeFile(home_.home / "deploy/signing.txt",
            "zephyrword\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE\n");
  const std::string help = home_.path("deploy/help.md");
  writeFile(help, "Zephyrword login: forgot your password? Run `login --password <value>`.\n");

  home_.crawl();

  EXPECT_EQ(found(*home_.store, "zephyrword"), std::vector<std::string>{help});
  EXPECT_TRUE(found(*home_.store, "hunter2").empty());
  for (const char* name :
       {"production.env", "token.txt", "config.json", "aws.ini", "signing.txt"}) {
    const std::string path = home_.path(std::string("deploy/") + name);
    EXPECT_TRUE(home_.store->record(path)) << name;
    EXPECT_FALSE(home_.store->content(path)) << name;
  }
  EXPECT_EQ(found(*home_.store, "token"), std::vector<std::string>{home_.path("deploy/token.txt")});
}

TEST_F(FileIndexerCrawl, aPasswordHoldingItsSettingsWordKeepsItsFileOutOfTheTextIndex) {
  writeFile(home_.home / "notes/servers.txt",
            "Quillfern staging box\nuser = deploy\npassword = MySecret2024\n");
  writeFile(home_.home / "shop/config/database.yml",
            "default: &default\n  adapter: postgresql\n  host: quillfern.internal\n\n"
            "production:\n  <<: *default\n  database: shop_production\n  username: shop\n"
            "  db_password: Password123\n");
  // Text that names a password without holding one stays searchable.
  const std::vector<std::string> kept = {home_.path("shop/config/locales/en.json"),
                                         home_.path("shop/docs/rules.md"),
                                         home_.path("shop/login.py")};
  writeFile(kept[0], R"({"login": {"title": "Quillfern", "password": "Password",)"
                     R"( "forgot_password": "Forgot your password?"}})");
  writeFile(kept[1], "# Quillfern accounts\n\npassword: must be 8 characters long\n");
  writeFile(kept[2], "# quillfern login\npassword = args.password\n");

  home_.crawl();

  EXPECT_EQ(found(*home_.store, "quillfern"), kept);
  EXPECT_TRUE(found(*home_.store, "mysecret2024").empty());
  EXPECT_TRUE(found(*home_.store, "password123").empty());
  EXPECT_EQ(found(*home_.store, "servers"),
            std::vector<std::string>{home_.path("notes/servers.txt")});
  EXPECT_EQ(found(*home_.store, "database"),
            std::vector<std::string>{home_.path("shop/config/database.yml")});
}

TEST_F(FileIndexerCrawl, textStoredBeforeCredentialsWereRecognisedIsDroppedByTheNextCrawl) {
  const std::string config = home_.path("config.json");
  writeFile(config, R"({"password": "hunter2"})");
  home_.crawl();
  home_.store->setMetaValue(FileIndexer::kPatternsDigestKey, "digest of an older indexer");
  const IndexEntry olderEntry{*home_.store->record(config), FileText{.content = "hunter2"}, {}};
  home_.store->upsert({olderEntry}, home_.store->nextGeneration());
  ASSERT_EQ(found(*home_.store, "hunter2"), std::vector<std::string>{config});

  home_.crawl();

  EXPECT_TRUE(found(*home_.store, "hunter2").empty());
}

TEST_F(FileIndexerCrawl, changedSensitivePatternsRereadUnchangedFiles) {
  writeFile(home_.home / "keys/aws-credentials.txt", "topsecretmaterial");
  const IndexPolicy withoutPatterns = policyWithPatterns({});
  home_.crawl();

  const FileIndexer::Result relaxed = home_.crawl(withoutPatterns);
  EXPECT_EQ(relaxed.extracted, 1);
  EXPECT_EQ(found(*home_.store, "topsecretmaterial"),
            std::vector<std::string>{home_.path("keys/aws-credentials.txt")});

  const FileIndexer::Result again = home_.crawl(withoutPatterns);
  EXPECT_EQ(again.extracted, 0) << "the same patterns leave unchanged files alone";

  home_.crawl();
  EXPECT_TRUE(found(*home_.store, "topsecretmaterial").empty())
      << "a file that matches a pattern again loses its stored text";
}

TEST_F(FileIndexerCrawl, anIndexBuiltWithTheOlderDefaultNamesDropsTheTextOfNewlyHiddenFiles) {
  const IndexPolicy olderDefaults = policyWithPatterns(
      {".env", ".env.*", "*.pem", "*.key", "*.p12", "*.pfx", "*.keystore", "*.jks", "id_rsa*",
       "id_ed25519*", "id_ecdsa*", "*.kdbx", "*.ovpn", ".npmrc", ".netrc", "*credentials*",
       "*secrets*", "*.secret"});
  const std::string passwords = home_.path("Documents/passwords.txt");
  writeFile(passwords, "bank login TRIALSECRET");
  home_.crawl(olderDefaults);
  ASSERT_EQ(found(*home_.store, "trialsecret"), std::vector<std::string>{passwords});

  const FileIndexer::Result result = home_.crawl();

  EXPECT_EQ(result.written, 2) << "the unchanged folder and file are written again";
  EXPECT_TRUE(found(*home_.store, "trialsecret").empty());
  EXPECT_FALSE(home_.store->content(passwords));
  EXPECT_EQ(found(*home_.store, "passwords"), std::vector<std::string>{passwords});
}

TEST_F(FileIndexerCrawl, picturesAndMusicAreCrawledAndOnlyTheirScreenshotsAreRecognised) {
  struct Case {
    const char* name;
    const char* userDirs;
    const char* pictures;
  };
  const Case cases[] = {
      {"English folder names", "", "Pictures"},
      {"localised Pictures folder", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder"},
  };
  for (const Case& c : cases) {
    TemporaryHome home;
    writeFile(home.folder / "config/user-dirs.dirs", c.userDirs);
    const platformtest::ScopedEnvironment configHome("XDG_CONFIG_HOME",
                                                     (home.folder / "config").c_str());
    auto recognition = std::make_shared<FakeTextRecognition>();
    home.services.recognition = recognition;
    const fs::path pictures = home.home / c.pictures;
    const fs::path screenshot = pictures / "Screenshots/Screenshot From 2025-03-01 10-00-00.png";
    recognition->setLines(screenshot.filename(), {"QUARTERLY", "INVOICE"});
    writeFile(screenshot, "");
    for (const char* photo : {"Holiday/IMG_0001.jpg", "Holiday/IMG_0002.jpg", "IMG_0003.png"})
      writeFile(pictures / photo, "");
    writeFile(pictures / ".thumbnails/large/cached.png", "");
    writeFile(home.home / "Music/Artist/song.flac", "");

    home.crawl();

    EXPECT_EQ(recognition->imagesRecognized(), 1) << c.name;
    EXPECT_EQ(found(*home.store, "quarterly"), std::vector<std::string>{screenshot.string()})
        << c.name;
    EXPECT_TRUE(home.store->record((pictures / "Holiday/IMG_0002.jpg").string())) << c.name;
    EXPECT_TRUE(home.store->record(home.path("Music/Artist/song.flac"))) << c.name;
    EXPECT_FALSE(home.store->record((pictures / ".thumbnails/large/cached.png").string()))
        << c.name;
  }
}

TEST_F(FileIndexerCrawl, patternChangeIsRecordedOnlyByACrawlThatCompletes) {
  writeFile(home_.home / "notes.txt", "quarterly invoice");
  home_.crawl();
  const IndexPolicy stricter = policyWithPatterns({"*.txt"});
  std::stop_source stop;
  stop.request_stop();
  home_.indexer(stricter).crawl({home_.home.string()}, {}, stop.get_token());

  EXPECT_EQ(home_.crawl(stricter).written, 1) << "the cancelled crawl recorded nothing";
  EXPECT_TRUE(found(*home_.store, "quarterly").empty());
  EXPECT_EQ(home_.crawl(stricter).written, 0);
}

TEST_F(FileIndexerCrawl, documentsImagesAndPdfPagesAreSearchable) {
  copyFixture("REPORT.PDF", home_.home / "Documents/REPORT.PDF");
  copyFixture("kickoff.docx", home_.home / "Documents/kickoff.docx");
  copyFixture("memo.rtf", home_.home / "Documents/memo.rtf");
  copyFixture("text.png", home_.home / "Downloads/text.png");
  home_.services.recognition = platformDefault<TextRecognition>();  // the real engine

  const FileIndexer::Result result = home_.crawl();

  EXPECT_EQ(found(*home_.store, "pagemarker05"),
            std::vector<std::string>{home_.path("Documents/REPORT.PDF")});
  EXPECT_TRUE(found(*home_.store, "pagemarker06").empty()) << "only the first five pages are read";
  EXPECT_EQ(found(*home_.store, "dana"),
            std::vector<std::string>{home_.path("Documents/kickoff.docx")});
  EXPECT_EQ(found(*home_.store, "lait"),
            std::vector<std::string>{home_.path("Documents/memo.rtf")});
  EXPECT_EQ(found(*home_.store, "invoice"),
            std::vector<std::string>{home_.path("Downloads/text.png")});
  EXPECT_EQ(result.extracted, 5) << "four extractions and one provenance read in Downloads";
}

TEST_F(FileIndexerCrawl, imagesOfOneCrawlShareOneRecognitionEngine) {
  for (const char* name : {"a.png", "b.png", "c.png"}) writeFile(home_.home / "Desktop" / name, "");

  home_.crawl();

  EXPECT_EQ(recognition_->enginesStarted(), 1);
  EXPECT_EQ(recognition_->imagesRecognized(), 3);
}

TEST_F(FileIndexerCrawl, refreshOfANewFolderWritesItsOwnRowButNeverARootsRow) {
  home_.crawl();
  writeFile(home_.home / "Reports/2024/summary.txt", "quarterly invoice");

  home_.indexer().refresh(home_.path("Reports"), std::nullopt);
  home_.indexer().refresh(home_.home.string(), std::nullopt);

  const std::optional<FileRecord> folder = home_.store->record(home_.path("Reports"));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->isDirectory);
  EXPECT_TRUE(home_.store->record(home_.path("Reports/2024/summary.txt")));
  EXPECT_FALSE(home_.store->record(home_.home.string()));
}

TEST_F(FileIndexerCrawl, refreshRemovesAnEntryThatBecameALinkOrFifoButNotTheLinkTarget) {
  struct Case {
    const char* name;
    void (*replace)(const fs::path& entry, const fs::path& target);
  };
  const Case cases[] = {
      {"symbolic link", [](const fs::path& e, const fs::path& t) { fs::create_symlink(t, e); }},
      {"FIFO", [](const fs::path& e, const fs::path&) { makeFifo(e); }},
  };
  for (const Case& c : cases) {
    const TemporaryHome home;
    const fs::path entry = home.home / "notes.txt";
    const fs::path target = home.home / "Documents/target.txt";
    writeFile(entry, "quarterly invoice");
    writeFile(target, "target text");
    home.crawl();
    fs::remove(entry);
    c.replace(entry, target);

    home.indexer().refresh(entry.string(), std::nullopt);

    // `record` would resolve the link to its target; the stored paths tell what is there.
    const std::set<std::string> stored = indexedPaths(*home.store);
    EXPECT_FALSE(stored.contains(entry.string())) << c.name;
    EXPECT_TRUE(stored.contains(target.string())) << c.name;
  }
}

TEST_F(FileIndexerCrawl, refreshOfAChangedFileRewritesItsText) {
  const fs::path file = home_.home / "notes.txt";
  writeFile(file, "quarterly invoice");
  home_.crawl();
  writeFile(file, "annual budget");

  home_.indexer().refresh(file.string(), std::nullopt);

  EXPECT_EQ(found(*home_.store, "budget"), std::vector<std::string>{file.string()});
  EXPECT_TRUE(found(*home_.store, "invoice").empty());
}

// What a store holds per path: the row and its text.
std::map<std::string, std::pair<FileRecord, std::optional<std::string>>> storedRows(
    MivoraStore& store) {
  std::map<std::string, std::pair<FileRecord, std::optional<std::string>>> rows;
  for (const FileRecord& record : store.allRecords(/*limit=*/1000))
    rows.emplace(record.path, std::pair{record, store.content(record.path)});
  return rows;
}

std::set<std::int64_t> generationsOf(const fs::path& database,
                                     const std::vector<std::string>& paths) {
  SQLiteDatabase reader(database.string());
  std::set<std::int64_t> generations;
  for (const std::string& path : paths) {
    if (auto generation = reader.scalarInt("SELECT generation FROM files WHERE path = ?", {path}))
      generations.insert(*generation);
  }
  return generations;
}

// More changed files than one transaction takes, after a removal and a new folder.
TEST_F(FileIndexerCrawl, aChangeBatchWritesItsFilesUnderOneGenerationWithTheRowsOfSingleRefreshes) {
  writeFile(home_.home / "Documents/a-gone.txt", "old invoice");
  writeFile(home_.home / "Documents/z-changed.txt", "quarterly invoice");
  home_.crawl();
  const fs::path singlesFile = home_.folder / "singles.sqlite";
  const auto singles = std::make_shared<MivoraStore>(singlesFile);
  FileIndexer(singles, IndexPolicy::defaultPolicy(), home_.home, home_.services)
      .crawl({home_.home.string()}, {});

  fs::remove(home_.home / "Documents/a-gone.txt");
  writeFile(home_.home / "Documents/b-folder/inside.txt", "roadmap");
  std::vector<std::string> files;
  for (std::size_t i = 0; i < FileIndexer::kBatchSize + 50; ++i) {
    files.push_back(home_.path("Documents/drop-" + std::to_string(1000 + i) + ".txt"));
    writeFile(files.back(), "dropped note " + std::to_string(i) + " about the budget");
  }
  writeFile(home_.home / "Documents/z-changed.txt", "annual budget");
  files.push_back(home_.path("Documents/z-changed.txt"));
  std::vector<std::string> changed = {home_.path("Documents/a-gone.txt"),
                                      home_.path("Documents/b-folder")};
  changed.insert(changed.end(), files.begin(), files.end());

  const FileIndexer indexer = home_.indexer();
  FileIndexer::ChangeBatch batch(indexer);
  for (const std::string& path : changed) batch.add(path, std::nullopt);
  batch.finish();
  const FileIndexer singleIndexer(singles, IndexPolicy::defaultPolicy(), home_.home,
                                  home_.services);
  for (const std::string& path : changed) singleIndexer.refresh(path, std::nullopt);

  EXPECT_EQ(storedRows(*home_.store), storedRows(*singles));
  EXPECT_EQ(home_.store->count(), static_cast<std::int64_t>(files.size()) + 3)
      << "the changed files, the new folder and its file, and the home's Documents folder";
  const std::set<std::int64_t> generations =
      generationsOf(home_.folder / "mivora-index.sqlite", files);
  ASSERT_EQ(generations.size(), 1u);
  EXPECT_EQ(home_.store->nextGeneration(), *generations.begin() + 1)
      << "the batch handed out no other generation after its files'";
  EXPECT_EQ(generationsOf(singlesFile, files).size(), files.size());
}

TEST_F(FileIndexerCrawl, fifoWithATextFileNameDoesNotHoldUpTheCrawl) {
  makeFifo(home_.home / "notes.txt");
  writeFile(home_.home / "other.txt", "quarterly invoice");

  const FileIndexer::Result result = home_.crawl();

  EXPECT_EQ(result.visited, 1);
  EXPECT_FALSE(home_.store->record(home_.path("notes.txt")));
}

// 400 folders deep, well past the limit of 256 open files the case sets for itself.
TEST_F(FileIndexerCrawl, aTreeDeeperThanTheOpenFileLimitIsIndexedWhole) {
  constexpr int kLevels = 400;
  fs::path folder = home_.home;
  for (int level = 0; level < kLevels; ++level) {
    folder /= "d";
    writeFile(folder / ("f" + std::to_string(level) + ".txt"), "level");
  }
  const OpenFileLimit limit(256);

  const FileIndexer::Result result = home_.crawl();

  EXPECT_FALSE(result.incomplete);
  EXPECT_EQ(result.visited, 2 * kLevels);
  EXPECT_EQ(home_.store->count(), 2 * kLevels);
  EXPECT_TRUE(home_.store->record((folder / "f399.txt").string()));
}

// A folder the walk cannot open for want of resources is not a folder that went away: the
// rows below it stay, what the crawl reached is written, and the result says incomplete.
// Refused permission is an answer about the folder, and the sweep takes its rows.
TEST_F(FileIndexerCrawl, aFolderLeftForWantOfResourcesKeepsItsRowsAndMakesTheCrawlIncomplete) {
  struct Case {
    int error;
    bool incomplete;
  };
  const Case cases[] = {{EMFILE, true}, {ENFILE, true}, {ENOMEM, true}, {EACCES, false}};
  for (const Case& c : cases) {
    TemporaryHome home;
    writeFile(home.home / "Documents/deep/report.txt", "quarterly invoice");
    writeFile(home.home / "Documents/deep/more/plan.txt", "quarterly plan");
    home.crawl();
    writeFile(home.home / "Documents/new.txt", "quarterly notes");
    home.services.files = failingToOpen("deep", c.error);

    const FileIndexer::Result result = home.crawl();

    const char* name = std::strerror(c.error);
    EXPECT_EQ(result.incomplete, c.incomplete) << name;
    EXPECT_FALSE(result.cancelled) << name;
    EXPECT_TRUE(home.store->record(home.path("Documents/new.txt"))) << name;
    EXPECT_EQ(result.removed, c.incomplete ? 0 : 3) << name;
    EXPECT_EQ(home.store->record(home.path("Documents/deep/more/plan.txt")).has_value(),
              c.incomplete)
        << name;
  }
}

}  // namespace
}  // namespace mivora
