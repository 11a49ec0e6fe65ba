#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/store/FileIndexer.h"
#include "platform/CountingLauncher.h"
#include "platform/EndedLockHolder.h"
#include "platform/Eventually.h"
#include "platform/HungStorage.h"
#include "platform/InflatingPdf.h"
#include "platform/StorageJudge.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperDocumentText.h"
#include "runtime/FailureLines.h"
#include "store/IndexerTestSupport.h"

// A share in the home whose folders or files stop answering (a stale network mount, a dying
// disk: a FUSE folder that waits while a flag file exists) never keeps the rest of the home out
// of the index: the crawl passes over what does not answer, keeps what the index held there,
// records the storage as waiting, so a later start passes it over without a wait of its own,
// and reads it once it answers.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using indexertest::TemporaryHome;
using namespace std::chrono_literals;

// Long enough for any crawl here on a busy machine; a crawl that waits on the share never ends.
constexpr auto kCrawlPatience = 120s;

// A share mounted at `<home>/<name>`, showing the folder `shown`, whose `waiting` paths stop
// answering while the flag file exists.
struct Share {
  Share(const TemporaryHome& home, const std::string& name, std::vector<std::string> waiting)
      : shown(home.folder / ("shown-" + name)), flag(home.folder / ("stalled-" + name)),
        mount(home.home / name), waiting(std::move(waiting)) {
    fs::create_directories(shown);
  }
  ~Share() { answer(); }

  bool mountIt(std::string& whyNot) {
    storage = platformtest::HungStorage::mirror(mount, shown, flag, waiting, whyNot);
    return storage != nullptr;
  }
  void stall() const { indexertest::writeFile(flag, "stalled"); }
  void answer() const {
    std::error_code ignored;
    fs::remove(flag, ignored);
  }
  void write(const std::string& relative, const std::string& content) const {
    indexertest::writeFile(shown / relative, content);
  }

  fs::path shown;
  fs::path flag;
  fs::path mount;
  std::vector<std::string> waiting;
  std::unique_ptr<platformtest::HungStorage> storage;
};

// The crawl's result, or nothing when it did not end within kCrawlPatience; it then ends once
// the share answers.
std::optional<FileIndexer::Result> crawlOrGiveUp(const TemporaryHome& home, const Share& share) {
  std::future<FileIndexer::Result> crawl = std::async(std::launch::async, [&home] {
    return home.crawl();
  });
  if (crawl.wait_for(kCrawlPatience) == std::future_status::ready) return crawl.get();
  share.answer();
  crawl.wait();
  return std::nullopt;
}

// A later start of the program: a judge of its own, knowing only what the index recorded.
void startAgain(TemporaryHome& home) { home.services = home.servicesOfItsOwn(); }

int linesSaying(const testenv::FailureLines& log, const std::string& words) {
  int count = 0;
  for (const std::string& line : log.lines()) count += line.find(words) != std::string::npos;
  return count;
}

constexpr const char* kNoAnswer = "did not answer";

TEST(FileIndexerWaitingStorage, aFolderThatNeverListsKeepsNeitherTheHomeNorTheNextStartWaiting) {
  TemporaryHome home;
  Share share(home, "mnt", {"backup/2019"});
  share.write("backup/2019/ledger-2019.txt", "harbour ledger of 2019");
  share.write("backup/2020/ledger-2020.txt", "harbour ledger of 2020");
  std::string whyNot;
  if (!share.mountIt(whyNot)) GTEST_SKIP() << whyNot;
  indexertest::writeFile(home.path("Documents/local-note.txt"), "a local note");
  ASSERT_TRUE(crawlOrGiveUp(home, share));
  const std::string ledger = home.path("mnt/backup/2019/ledger-2019.txt");
  ASSERT_TRUE(home.store->record(ledger));

  share.stall();
  indexertest::writeFile(home.path("Documents/written-since.txt"), "a note written since");
  const testenv::FailureLines log;
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "the start that finds the folder not listing" : "the next start");
    startAgain(home);
    const std::optional<FileIndexer::Result> crawled = crawlOrGiveUp(home, share);
    ASSERT_TRUE(crawled) << "the crawl waited for the folder that does not list";
    EXPECT_GE(crawled->waitingOnStorage, 1);
    EXPECT_TRUE(home.store->record(home.path("Documents/written-since.txt")));
    EXPECT_TRUE(home.store->record(home.path("Documents/local-note.txt")));
    EXPECT_TRUE(home.store->record(ledger)) << "what the folder held is still found";
    EXPECT_TRUE(home.store->record(home.path("mnt/backup/2020/ledger-2020.txt")));
    EXPECT_EQ(linesSaying(log, kNoAnswer), 1) << "the next start pays no wait of its own";
  }
  share.answer();
}

// A share whose server fails every call (EIO) or has gone (ENOTCONN, a dropped sshfs) is
// storage that does not answer: the crawls while it fails keep its rows as they were and say so
// once, and the share is read again once it answers.
TEST(FileIndexerWaitingStorage, aShareThatFailsKeepsItsRowsAndIsReadAgainOnceItAnswers) {
  constexpr int kLedgers = 40;
  const auto ledger = [](int number) { return "ledgers/ledger-" + std::to_string(number) + ".txt"; };
  for (const std::string error : {"EIO", "ENOTCONN"}) {
    SCOPED_TRACE(error);
    TemporaryHome home;
    const fs::path shown = home.folder / "shown-nas";
    const fs::path flag = home.folder / "failing-nas";
    for (int number = 0; number < kLedgers; ++number)
      indexertest::writeFile(shown / ledger(number), "harbour ledger " + std::to_string(number));
    std::string whyNot;
    const auto storage = platformtest::HungStorage::failingMirror(home.home / "nas", shown, flag,
                                                                  error, {"."}, whyNot);
    if (!storage) GTEST_SKIP() << whyNot;
    indexertest::writeFile(home.path("Documents/local-note.txt"), "a local note");
    home.crawl();
    const auto ledgersFound = [&home, &ledger] {
      int found = 0;
      for (int number = 0; number < kLedgers; ++number)
        found += home.store->record(home.path("nas/" + ledger(number))).has_value();
      return found;
    };
    ASSERT_EQ(ledgersFound(), kLedgers);

    indexertest::writeFile(flag, "failing");
    indexertest::writeFile(home.path("Documents/written-since.txt"), "a note written since");
    indexertest::writeFile(shown / "ledgers/ledger-new.txt", "a ledger written since");
    const testenv::FailureLines log;
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "the start that finds the share failing" : "the next start");
      startAgain(home);
      const FileIndexer::Result crawled = home.crawl();
      EXPECT_GE(crawled.waitingOnStorage, 1);
      EXPECT_EQ(ledgersFound(), kLedgers) << "the share's rows are kept as they were";
      EXPECT_TRUE(home.store->record(home.path("nas")));
      EXPECT_TRUE(home.store->record(home.path("Documents/written-since.txt")));
      EXPECT_EQ(linesSaying(log, "the storage at " + home.path("nas") + " failed"), 1);
    }

    fs::remove(flag);
    startAgain(home);
    home.crawl();
    ASSERT_TRUE(platformtest::eventually(
        [&] { return !home.services.storage->waits(home.path("nas")); }, kCrawlPatience));
    home.crawl();
    EXPECT_TRUE(home.store->record(home.path("nas/ledgers/ledger-new.txt"))) << "read again";
    EXPECT_EQ(ledgersFound(), kLedgers);
  }
}

// A share that answers every call slowly (a share over a slow link) is read whole, however many
// files one folder of it holds, and nothing says it did not answer.
TEST(FileIndexerWaitingStorage, aShareAnsweringEachCallSlowlyIsReadWhole) {
  TemporaryHome home;
  constexpr int kFiles = 200;
  const fs::path shown = home.folder / "shown-slow";
  for (int file = 0; file < kFiles; ++file) {
    indexertest::writeFile(shown / "Docs" / ("minutes-" + std::to_string(file) + ".txt"),
                           "minutes of meeting " + std::to_string(file));
  }
  std::string whyNot;
  const auto share = platformtest::HungStorage::slowMirror(home.home / "nas", shown, 30, whyNot);
  if (!share) GTEST_SKIP() << whyNot;
  const testenv::FailureLines log;
  const FileIndexer::Result crawled = home.crawl();
  int indexed = 0;
  for (int file = 0; file < kFiles; ++file)
    indexed += home.store->record(home.path("nas/Docs/minutes-" + std::to_string(file) + ".txt"))
                   .has_value();
  EXPECT_EQ(indexed, kFiles);
  EXPECT_EQ(crawled.waitingOnStorage, 0);
  EXPECT_EQ(linesSaying(log, kNoAnswer), 0);
  EXPECT_FALSE(home.services.storage->anyWaiting());
}

// Readers of the real helper, started through a launcher that counts them.
struct Readers {
  Readers() : launcher(std::make_shared<platformtest::CountingLauncher>()) {
    readers = std::make_unique<DocumentReaders>(DocumentReaders::Options{
        .program = fs::path(MIVORA_DOCUMENT_READER_PATH), .launcher = launcher});
  }
  void readFor(TemporaryHome& home) const {
    home.services.documents = std::make_shared<HelperDocumentText>(*readers);
  }
  std::shared_ptr<platformtest::CountingLauncher> launcher;
  std::unique_ptr<DocumentReaders> readers;
};

constexpr int kGoodFiles = 300;
constexpr int kStalledFiles = 30;

std::string goodName(int file) { return "share/good-" + std::to_string(file) + ".txt"; }
std::string stalledName(int file) { return "share/stalled-" + std::to_string(file) + ".pdf"; }
std::string stalledWords(int file) { return "harbour survey number" + std::to_string(file); }

TEST(FileIndexerWaitingStorage, manyFilesThatDoNotAnswerCostOneWaitAndAreReadOnceTheyAnswer) {
  TemporaryHome home;
  std::vector<std::string> stalled;
  for (int file = 0; file < kStalledFiles; ++file) stalled.push_back(stalledName(file));
  Share share(home, "nas", stalled);
  for (int file = 0; file < kGoodFiles; ++file)
    share.write(goodName(file), "good note " + std::to_string(file));
  for (int file = 0; file < kStalledFiles; ++file) {
    share.write(stalledName(file),
                pdftest::InflatingPdf().page(pdftest::textOperators(stalledWords(file))).bytes());
  }
  std::string whyNot;
  if (!share.mountIt(whyNot)) GTEST_SKIP() << whyNot;
  share.stall();
  const testenv::FailureLines log;
  const Readers first;
  first.readFor(home);
  const std::optional<FileIndexer::Result> crawled = crawlOrGiveUp(home, share);
  ASSERT_TRUE(crawled) << "the crawl waited on each file that does not answer";
  int missing = 0;
  for (int file = 0; file < kGoodFiles; ++file)
    missing += !home.store->record(home.path("nas/" + goodName(file)));
  for (int file = 0; file < kStalledFiles; ++file) {
    const std::string path = home.path("nas/" + stalledName(file));
    missing += !home.store->record(path);
    EXPECT_TRUE(home.store->waitingRead(path)) << path;
  }
  EXPECT_EQ(missing, 0) << "of " << kGoodFiles + kStalledFiles << " files of the share";
  EXPECT_EQ(crawled->leftUnread, 0);
  EXPECT_EQ(first.readers->helpersLeftStuck(), 0) << "no reader waits on the share";

  startAgain(home);
  const Readers later;
  later.readFor(home);
  ASSERT_TRUE(crawlOrGiveUp(home, share));
  EXPECT_EQ(later.launcher->asked(), 0) << "a later start hands no reader a file that waits";
  EXPECT_EQ(linesSaying(log, kNoAnswer), 1);

  share.answer();
  ASSERT_TRUE(platformtest::eventually([&] { return home.services.storage->takeAnswered(); },
                                       kCrawlPatience));
  ASSERT_TRUE(crawlOrGiveUp(home, share));
  for (int file = 0; file < kStalledFiles; ++file) {
    const std::string path = home.path("nas/" + stalledName(file));
    EXPECT_NE(home.store->content(path).value_or("").find(stalledWords(file)), std::string::npos)
        << path;
    EXPECT_FALSE(home.store->waitingRead(path)) << path;
  }
  for (int file = 0; file < kGoodFiles; ++file) {
    const std::string path = home.path("nas/" + goodName(file));
    EXPECT_EQ(home.store->content(path).value_or(""), "good note " + std::to_string(file));
  }
}

// A launcher that ended while a thread of it was stuck on storage that does not answer keeps its
// files, the crawl lock among them: the next crawl takes the lock over from it, says so once,
// and crawls, rather than waiting for it.
// A root on storage that does not answer even when its path is resolved is passed over: the
// crawl does not wait on it, and the other roots are crawled.
TEST(FileIndexerWaitingStorage, aRootWhosePathDoesNotResolveKeepsTheCrawlNotWaiting) {
  TemporaryHome home;
  const fs::path shown = home.folder / "shown-far";
  const fs::path flag = home.folder / "stalled-far";
  indexertest::writeFile(shown / "archive/ledger.txt", "harbour ledger");
  std::string whyNot;
  const auto storage = platformtest::HungStorage::mirror(home.folder / "far", shown, flag,
                                                         {"archive"}, whyNot,
                                                         /*attributesWait=*/true);
  if (!storage) GTEST_SKIP() << whyNot;
  indexertest::writeFile(home.path("Documents/local-note.txt"), "a local note");
  indexertest::writeFile(flag, "stalled");
  const testenv::FailureLines log;
  const std::vector<std::string> roots = {home.home.string(),
                                          (home.folder / "far/archive").string()};
  std::future<FileIndexer::Result> crawl =
      std::async(std::launch::async, [&home, &roots] { return home.indexer().crawl(roots, {}); });
  const bool ended = crawl.wait_for(kCrawlPatience) == std::future_status::ready;
  std::error_code ignored;
  fs::remove(flag, ignored);
  ASSERT_TRUE(ended) << "the crawl waited for the root that does not resolve";
  const FileIndexer::Result crawled = crawl.get();
  EXPECT_EQ(crawled.waitingOnStorage, 1);
  EXPECT_TRUE(home.store->record(home.path("Documents/local-note.txt")));
  EXPECT_EQ(linesSaying(log, kNoAnswer), 1);
}

TEST(FileIndexerWaitingStorage, aCrawlTakesTheLockOverFromALauncherThatEndedButHoldsIt) {
  TemporaryHome home;
  indexertest::writeFile(home.path("Documents/note.txt"), "a note");
  const std::optional<fs::path> index = home.store->location();
  ASSERT_TRUE(index);
  const platformtest::EndedLockHolder ended(FileIndexer::crawlLockFile(*index));
  ASSERT_TRUE(ended.held());
  ASSERT_TRUE(platformtest::eventually([&] { return ended.isZombie(); }));
  const testenv::FailureLines log;
  const FileIndexer::Result crawled = home.crawl();
  EXPECT_FALSE(crawled.busy);
  EXPECT_TRUE(home.store->record(home.path("Documents/note.txt")));
  EXPECT_EQ(linesSaying(log, "has ended but cannot let go of it"), 1);
}

}  // namespace
}  // namespace mivora
