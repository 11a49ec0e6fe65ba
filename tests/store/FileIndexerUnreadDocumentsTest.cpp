#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/store/FileIndexer.h"
#include "platform/CountingLauncher.h"
#include "platform/HungStorage.h"
#include "platform/InflatingPdf.h"
#include "platform/linux/DocumentReaders.h"
#include "platform/linux/HelperDocumentText.h"
#include "runtime/FailureLines.h"
#include "store/IndexerTestSupport.h"

// A document its reader could not read for a cause not its own (no reader could start: missing,
// ending at once, never greeting, of another version; or the reader was ended or stopped from
// outside while it read) is indexed by its name and neither failed nor left for good: the
// first crawl a reader works for reads it, though the file did not change. A reader that
// cannot start costs one start per crawl, not one per document.
namespace mivora {
namespace {

namespace fs = std::filesystem;
using indexertest::TemporaryHome;

constexpr int kDocuments = 3;

std::string words(int document) { return "harbour ledger number" + std::to_string(document); }
std::string documentPath(int document) {
  return "Documents/ledger-" + std::to_string(document) + ".pdf";
}

void writeDocuments(const TemporaryHome& home) {
  fs::create_directories(home.home / "Documents");
  for (int document = 0; document < kDocuments; ++document) {
    indexertest::writeFile(
        home.path(documentPath(document)),
        pdftest::InflatingPdf().page(pdftest::textOperators(words(document))).bytes());
  }
}

// Readers of `program` (the helper itself when none is given), starting it through `launcher`.
struct Readers {
  explicit Readers(std::optional<fs::path> program = std::nullopt)
      : launcher(std::make_shared<platformtest::CountingLauncher>()) {
    DocumentReaders::Options options{
        .program = program.value_or(fs::path(MIVORA_DOCUMENT_READER_PATH)), .launcher = launcher};
    options.limits.startPatience = std::chrono::seconds(1);
    options.limits.textPatience = std::chrono::seconds(1);
    readers = std::make_unique<DocumentReaders>(options);
  }
  void readFor(TemporaryHome& home) const {
    home.services.documents = std::make_shared<HelperDocumentText>(*readers);
  }

  std::shared_ptr<platformtest::CountingLauncher> launcher;
  std::unique_ptr<DocumentReaders> readers;
};

fs::path script(const fs::path& folder, const std::string& body) {
  const fs::path program = folder / "reader";
  std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

// The greeting of the helper, in this program's version.
constexpr const char* kGreeting = "printf '\\005\\000\\000\\000H\\002\\000\\000\\000'";

void expectFoundByNameOnly(TemporaryHome& home) {
  for (int document = 0; document < kDocuments; ++document) {
    const std::string path = home.path(documentPath(document));
    EXPECT_TRUE(home.store->record(path)) << path;
    EXPECT_EQ(home.store->content(path).value_or(""), "") << path;
    EXPECT_FALSE(home.store->failedRead(path)) << path;
  }
}

void expectReadByTheirWords(TemporaryHome& home) {
  for (int document = 0; document < kDocuments; ++document) {
    const std::string path = home.path(documentPath(document));
    EXPECT_NE(home.store->content(path).value_or("").find(words(document)), std::string::npos)
        << path;
  }
}

TEST(FileIndexerUnreadDocuments, documentsCrawledWhileNoReaderCouldStartAreReadOnceOneStarts) {
  struct Case {
    const char* name;
    std::optional<std::string> body;  // none: there is no program
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"ends at once", "exit 1"},
      {"never greets", "exec sleep 600"},
      {"of another version", "printf '\\005\\000\\000\\000H\\077\\000\\000\\000'; exec cat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryHome home;
    writeDocuments(home);
    const testenv::FailureLines log;
    const fs::path program =
        c.body ? script(home.folder, *c.body) : home.folder / "no-such-reader";
    const Readers broken(program);
    broken.readFor(home);
    // Each crawl tries one start at most, however many documents it meets.
    EXPECT_EQ(home.crawl().written, kDocuments + 1);
    EXPECT_EQ(broken.launcher->asked(), 1);
    expectFoundByNameOnly(home);
    EXPECT_EQ(home.crawl().written, 0) << "left as they were while no reader starts";
    EXPECT_EQ(broken.launcher->asked(), 1);
    EXPECT_EQ(log.lines().size(), 1u);

    // The next start of the program has a reader that works: unchanged, they are read.
    const Readers working;
    working.readFor(home);
    EXPECT_EQ(home.crawl().written, kDocuments);
    expectReadByTheirWords(home);
    EXPECT_EQ(home.crawl().written, 0) << "read, they are unchanged again";
  }
}

TEST(FileIndexerUnreadDocuments, aReaderEndedOrStoppedFromOutsideLeavesItsDocumentForTheNextCrawl) {
  for (const char* signal : {"KILL", "TERM", "STOP"}) {
    SCOPED_TRACE(signal);
    TemporaryHome home;
    writeDocuments(home);
    // Every reader started is signalled as the request for a document comes.
    const Readers signalled(script(home.folder, std::string(kGreeting) +
                                                    "\nhead -c 9 >/dev/null; kill -" + signal +
                                                    " $$; exec sleep 600"));
    signalled.readFor(home);
    home.crawl();
    expectFoundByNameOnly(home);
    EXPECT_EQ(signalled.readers->documentsFailed(), 0);

    const Readers working;
    working.readFor(home);
    home.crawl();
    expectReadByTheirWords(home);
  }
}

// A document on storage that stopped answering (a FUSE folder whose reads never return) costs
// the first crawl one wait, of its own look at the file's first bytes, which no reader is
// handed; the index remembers it as waiting on its storage, and the storage as waiting, so
// later crawls, of this process or another, start no reader for it and leave no reader stuck,
// and it is found by its name meanwhile.
TEST(FileIndexerUnreadDocuments, aDocumentOnStorageThatStoppedAnsweringCostsOneWaitNotOnePerCrawl) {
  TemporaryHome home;
  writeDocuments(home);
  std::string whyNot;
  const auto hung =
      platformtest::HungStorage::mount(home.home / "Remote", {"report.pdf"}, whyNot);
  if (!hung) GTEST_SKIP() << whyNot;
  const testenv::FailureLines log;
  const Readers first;
  first.readFor(home);
  const FileIndexer::Result crawled = home.crawl();
  EXPECT_EQ(crawled.leftUnread, 0) << "it waits on its storage, not on a reader";
  EXPECT_EQ(crawled.waitingOnStorage, 1);
  expectReadByTheirWords(home);
  EXPECT_EQ(first.readers->helpersLeftStuck(), 0);
  const std::string report = home.path("Remote/report.pdf");
  EXPECT_TRUE(home.store->record(report));
  const std::optional<WaitingRead> waiting = home.store->waitingRead(report);
  ASSERT_TRUE(waiting);
  EXPECT_TRUE(waiting->modified);
  EXPECT_EQ(log.lines().size(), 1u);

  for (int crawl = 0; crawl < 2; ++crawl) {
    SCOPED_TRACE(crawl);
    home.services = home.servicesOfItsOwn();  // a later start of the program
    const Readers later;
    later.readFor(home);
    EXPECT_EQ(home.crawl().written, 0);
    EXPECT_EQ(later.launcher->asked(), 0);
    EXPECT_TRUE(home.store->readableUnreadDocuments(10).empty());
  }
  EXPECT_EQ(log.lines().size(), 1u) << "said once";
}

}  // namespace
}  // namespace mivora
